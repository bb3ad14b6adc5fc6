/*
 * Tells from its headers whether an ELF file is as long as it claims to be. The identification
 * bytes select the 32-bit or 64-bit structures, and one template then compares the program header
 * table, the loadable segments and the section header table with the file size. The first check
 * that fails ends the work and leaves its reason in *why, which must not be null.
 */
#include "platform/com/ElfExtents.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

bool Inside(uint64_t offset, uint64_t size, uint64_t fileSize) {
    // Subtracts instead of adding, since offset + size could wrap around. In a 100-byte file,
    // offset 90 with size 20 fails because 20 > 10; the first test keeps the subtraction from
    // going below zero.
    return offset <= fileSize && size <= fileSize - offset;
}

template <class Header, class ProgramHeader>
bool CheckExtents(std::ifstream& in, uint64_t fileSize, std::string* why) {
    Header header;
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) {
        *why = "the ELF header is cut short";
        return false;
    }
    const uint64_t programTable = uint64_t{header.e_phnum} * header.e_phentsize;
    // The entry size must match the structure, because the loop below steps through the table by
    // sizeof ph.
    if (header.e_phnum != 0 && (header.e_phentsize != sizeof(ProgramHeader) ||
                                !Inside(header.e_phoff, programTable, fileSize))) {
        *why = "the program headers lie outside the file";
        return false;
    }
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        ProgramHeader ph;
        in.seekg(static_cast<std::streamoff>(header.e_phoff + uint64_t{i} * sizeof ph));
        if (!in.read(reinterpret_cast<char*>(&ph), sizeof ph)) {
            *why = "the program headers are cut short";
            return false;
        }
        // Compares p_filesz and not p_memsz: a segment may be larger in memory than in the file,
        // and the rest is filled with zeros.
        if (ph.p_type == PT_LOAD && !Inside(ph.p_offset, ph.p_filesz, fileSize)) {
            *why = "a loadable segment reaches past the end of the file (is it cut short?)";
            return false;
        }
    }
    const uint64_t sectionTable = uint64_t{header.e_shnum} * header.e_shentsize;
    if (header.e_shoff != 0 && !Inside(header.e_shoff, sectionTable, fileSize)) {
        *why = "the section headers lie outside the file";
        return false;
    }
    return true;
}

}  // namespace

bool ElfExtentsInsideFile(const std::filesystem::path& path, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = std::string("cannot read it: ") + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    const auto fileSize = static_cast<uint64_t>(in.tellg());
    in.seekg(0);
    unsigned char ident[EI_NIDENT];
    // Big-endian files are refused too, since the headers are read straight into structures
    // without swapping bytes.
    if (!in.read(reinterpret_cast<char*>(ident), sizeof ident) ||
        std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) {
        *why = "not an ELF file";
        return false;
    }
    if (ident[EI_CLASS] == ELFCLASS64)
        return CheckExtents<Elf64_Ehdr, Elf64_Phdr>(in, fileSize, why);
    if (ident[EI_CLASS] == ELFCLASS32)
        return CheckExtents<Elf32_Ehdr, Elf32_Phdr>(in, fileSize, why);
    *why = "not an ELF file of a known class";
    return false;
}
