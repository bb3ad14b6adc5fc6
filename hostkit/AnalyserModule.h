// The analyser's module, found and loaded the way a host finds an in-process server, and
// its class factory, which creates one analyser object per song.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ComPtr.h"
#include "platform/com/Com.h"
#include "platform/dshow/FilterInterfaces.h"

class ModuleError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A module to load, and whether it was found in the host's own installation (beside the
// host or where an installation puts it), which is trusted as the host itself is. A module
// named by a registry record or by the user is checked before it is loaded.
struct FoundModule {
    std::filesystem::path path;
    bool inHostLayout = false;
};

class AnalyserModule {
  public:
    // Loads a module named by the user (--module) or by a registry record. Its code runs, so
    // it is refused unless nobody but its owner and root can have written it or its directory
    // and its version information says "OLESelfRegister" (CheckNamedModule). Throws
    // ModuleError when it is refused, cannot be loaded or has no analyser class.
    explicit AnalyserModule(const std::filesystem::path& path);
    // Loads what Find() found; a module of the host's own layout is loaded as it is.
    explicit AnalyserModule(const FoundModule& found);
    ~AnalyserModule();
    AnalyserModule(const AnalyserModule&) = delete;
    AnalyserModule& operator=(const AnalyserModule&) = delete;

    // Where the host's own layout has the module, in order: beside `hostDir`, then where an
    // installation puts it as seen from `hostDir` (each of `installRelativeDirs`; by default
    // from a program's or a GStreamer plugin's directory there).
    static std::vector<std::filesystem::path> Candidates(
        const std::filesystem::path& hostDir, const std::vector<std::string>& installRelativeDirs);
    static std::vector<std::filesystem::path> Candidates(const std::filesystem::path& hostDir);
    // The first candidate that exists. Only when there is none is the filter registry looked
    // at: its record's module then. Throws ModuleError naming the places tried and why a
    // record was refused.
    static FoundModule Find(const std::filesystem::path& hostDir,
                            const std::vector<std::string>& installRelativeDirs);
    static FoundModule Find(const std::filesystem::path& hostDir);
    // Find() from the directory of the program or shared object this library is part of,
    // so that a plugin or extension module finds the module as the program does.
    static FoundModule Find();

    // A new analyser object, as its filter interface. Thread-safe.
    HRESULT CreateAnalyser(ComPtr<IBaseFilter>& filter) const;
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
    std::unique_ptr<ComModule> m_module;
    ComPtr<IClassFactory> m_factory;
};

// The reason in words with the code after it, "permission denied (0x80070005)", or only the
// code ("0x8004022A") where no words are known.
std::string DescribeHresult(HRESULT hr);
