// A module's version information, readable without loading the module: key/value strings
// in the ELF section ".tavlo_version", each entry stored as "key\0value\0".
//
// A module declares its entries at namespace scope:
//   TAVLO_VERSION_INFO("OLESelfRegister", "AM20");
//   TAVLO_VERSION_INFO("ActiveMovie", "Filter dll");
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#define TAVLO_VERSION_CONCAT2(a, b) a##b
#define TAVLO_VERSION_CONCAT(a, b) TAVLO_VERSION_CONCAT2(a, b)
#define TAVLO_VERSION_INFO(key, value)                                                            \
    [[gnu::section(".tavlo_version"), gnu::used, gnu::retain, gnu::aligned(1)]] static const char \
    TAVLO_VERSION_CONCAT(tavloVersionEntry_, __COUNTER__)[] = key "\0" value

struct VersionInfoEntry {
    std::string key;
    std::string value;
};

enum class VersionInfoResult {
    Found,       // the section was there (its entries are returned)
    NoSection,   // a readable ELF file without version information
    NotElf,      // not an ELF file, or a malformed one
    Unreadable,  // the file cannot be opened or read
};

// Parses the file's section headers; the module is not loaded.
VersionInfoResult ReadVersionInfo(const std::filesystem::path& modulePath,
                                  std::vector<VersionInfoEntry>* entries);

// "cannot be read", "is not a loadable module", ...: what a result says about the module.
const char* DescribeVersionInfoResult(VersionInfoResult result);

std::optional<std::string> FindVersionValue(const std::vector<VersionInfoEntry>& entries,
                                            const std::string& key);
