/*
 * Reads key/value strings from a named ELF section by parsing the file as plain data.
 * ReadVersionInfo checks the identification bytes, loads the section headers for the file's class,
 * fetches the section name table and looks the section up by name; ParseEntries then splits its
 * bytes into pairs. Both ELF classes are reduced to one Section form, so the code after the header
 * pass does not depend on the class. Offsets and sizes come from the file and are checked against
 * its length before bytes are fetched.
 */
#include "platform/com/VersionInfo.h"

#include <elf.h>

#include <cstring>
#include <fstream>

namespace {

constexpr const char* kSectionName = ".tavlo_version";

// The fields of a section header that the reader needs, from either ELF class.
struct Section {
    // An offset into the section name table, not the name itself.
    uint32_t name;
    uint32_t type;
    uint64_t offset;
    uint64_t size;
};

template <class Header, class SectionHeader>
bool ReadSections(std::ifstream& in, std::vector<Section>* sections, uint16_t* stringsIndex) {
    Header header;
    // The identification bytes were already consumed from this stream, and they are part of the
    // full header too.
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
    // The loop below steps by sizeof sh, so a table with another entry size would be misread. An
    // e_shoff of zero means that the file has no section table.
    if (header.e_shentsize != sizeof(SectionHeader) || header.e_shoff == 0) return false;
    *stringsIndex = header.e_shstrndx;
    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        SectionHeader sh;
        in.seekg(static_cast<std::streamoff>(header.e_shoff + uint64_t{i} * sizeof sh));
        if (!in.read(reinterpret_cast<char*>(&sh), sizeof sh)) return false;
        sections->push_back({sh.sh_name, sh.sh_type, sh.sh_offset, sh.sh_size});
    }
    return true;
}

bool ReadBytes(std::ifstream& in, uint64_t offset, uint64_t size, std::string* bytes) {
    // A malformed header must not make the reader allocate more than the file holds.
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<uint64_t>(in.tellg());
    // Compared by subtraction because offset + size could wrap around. With a file of 100 bytes,
    // offset 90 and size 20, 20 > 10 rejects the range.
    if (offset > fileSize || size > fileSize - offset) return false;
    bytes->assign(size, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in.read(bytes->data(), static_cast<std::streamsize>(size)));
}

// "key\0value\0key\0value\0..."; zero bytes before a key are padding.
std::vector<VersionInfoEntry> ParseEntries(const std::string& bytes) {
    std::vector<VersionInfoEntry> entries;
    size_t pos = 0;
    while (true) {
        while (pos < bytes.size() && bytes[pos] == '\0') ++pos;
        // In "a\0b\0\0c\0d\0" the first pair ends at 3, the zero at 4 is skipped and the next key
        // starts at 5. A key or value without its terminator ends the parse, keeping the pairs
        // before it. An empty value is kept, since padding is skipped only before a key.
        if (pos >= bytes.size()) break;
        const size_t keyEnd = bytes.find('\0', pos);
        if (keyEnd == std::string::npos) break;
        const size_t valueEnd = bytes.find('\0', keyEnd + 1);
        if (valueEnd == std::string::npos) break;
        entries.push_back(
            {bytes.substr(pos, keyEnd - pos), bytes.substr(keyEnd + 1, valueEnd - keyEnd - 1)});
        pos = valueEnd + 1;
    }
    return entries;
}

}  // namespace

VersionInfoResult ReadVersionInfo(const std::filesystem::path& modulePath,
                                  std::vector<VersionInfoEntry>* entries) {
    entries->clear();
    std::ifstream in(modulePath, std::ios::binary);
    if (!in) return VersionInfoResult::Unreadable;
    unsigned char ident[EI_NIDENT];
    if (!in.read(reinterpret_cast<char*>(ident), sizeof ident)) return VersionInfoResult::NotElf;
    // Header fields are copied into structures without byte swapping, so only little-endian files
    // are accepted.
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) {
        return VersionInfoResult::NotElf;
    }
    std::vector<Section> sections;
    uint16_t stringsIndex = 0;
    // Stays false for an unknown class, which is then reported as NotElf.
    bool read = false;
    if (ident[EI_CLASS] == ELFCLASS64) {
        read = ReadSections<Elf64_Ehdr, Elf64_Shdr>(in, &sections, &stringsIndex);
    } else if (ident[EI_CLASS] == ELFCLASS32) {
        read = ReadSections<Elf32_Ehdr, Elf32_Shdr>(in, &sections, &stringsIndex);
    }
    // Also covers a file with no sections, where index 0 is already out of range.
    if (!read || stringsIndex >= sections.size()) return VersionInfoResult::NotElf;

    std::string names;
    const Section& strings = sections[stringsIndex];
    if (!ReadBytes(in, strings.offset, strings.size, &names)) return VersionInfoResult::NotElf;
    for (const Section& section : sections) {
        // A SHT_NOBITS section occupies no bytes in the file, so there is nothing to read. The
        // name offset is checked before it is used as a pointer; a last name without a terminator
        // still ends at the string's own.
        if (section.name >= names.size() || section.type == SHT_NOBITS) continue;
        if (std::strcmp(names.c_str() + section.name, kSectionName) != 0) continue;
        std::string bytes;
        if (!ReadBytes(in, section.offset, section.size, &bytes)) return VersionInfoResult::NotElf;
        *entries = ParseEntries(bytes);
        // The first section with the name decides; later ones are not looked at.
        return VersionInfoResult::Found;
    }
    return VersionInfoResult::NoSection;
}

std::optional<std::string> FindVersionValue(const std::vector<VersionInfoEntry>& entries,
                                            const std::string& key) {
    for (const VersionInfoEntry& entry : entries) {
        // Keys match exactly, including case, and the first of several duplicates wins.
        if (entry.key == key) return entry.value;
    }
    return std::nullopt;
}

const char* DescribeVersionInfoResult(VersionInfoResult result) {
    switch (result) {
        case VersionInfoResult::Unreadable:
            return "cannot be read";
        case VersionInfoResult::NotElf:
            return "is not a loadable module";
        case VersionInfoResult::NoSection:
            return "has no version information";
        // Leaves the switch for the text below, which suits a caller that found the section but
        // not its key.
        case VersionInfoResult::Found:
            break;
    }
    return "has version information without that entry";
}
