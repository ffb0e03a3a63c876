/*
 * Checks a file before it is handed to the dynamic loader. sharedObjectProblem rules out missing,
 * non-regular and non-ELF files, then reads the identification bytes to pick the 32- or 64-bit
 * layout. layoutProblem reads the header and the program header table in that width. Every range
 * is tested against the file size with insideFile, so a truncated copy comes back as a text
 * instead of reaching the loader.
 */
#include "refhost/module_file.hpp"

#include <elf.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace refhost {
namespace {

struct Elf32 {
    using Header = Elf32_Ehdr;
    using ProgramHeader = Elf32_Phdr;
};
struct Elf64 {
    using Header = Elf64_Ehdr;
    using ProgramHeader = Elf64_Phdr;
};

// Whether [offset, offset + size) lies inside a file of `fileSize` bytes, without overflow.
bool insideFile(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Subtracting avoids the wrap that offset + size could cause: for a 100-byte file, offset 90
    // and size 20 give 20 <= 10, which is false. The first test keeps fileSize - offset from
    // underflowing.
    return offset <= fileSize && size <= fileSize - offset;
}

template <class Elf>
std::optional<std::string> layoutProblem(std::ifstream& in, std::uint64_t fileSize) {
    typename Elf::Header header{};
    if (fileSize < sizeof header || !in.seekg(0).read(reinterpret_cast<char*>(&header), sizeof header)) {
        return "the ELF header is cut off";
    }
    if (header.e_type != ET_DYN) {
        return "it is no shared object";
    }
    // A zero count, or an entry size that differs from this class's struct, would make the table
    // read below misread the bytes.
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(typename Elf::ProgramHeader)) {
        return "it has no valid program headers";
    }
    std::vector<typename Elf::ProgramHeader> programHeaders(header.e_phnum);
    const auto tableSize = std::uint64_t{header.e_phnum} * sizeof(typename Elf::ProgramHeader);
    if (!insideFile(header.e_phoff, tableSize, fileSize) ||
        !in.seekg(static_cast<std::streamoff>(header.e_phoff))
             .read(reinterpret_cast<char*>(programHeaders.data()), static_cast<std::streamsize>(tableSize))) {
        return "its program headers lie beyond the end of the file (is it truncated?)";
    }
    for (const auto& segment : programHeaders) {
        // Non-loadable segments are not checked against the file size.
        if (segment.p_type == PT_LOAD && !insideFile(segment.p_offset, segment.p_filesz, fileSize)) {
            return "a loadable segment ends beyond the end of the file (is it truncated?)";
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> sharedObjectProblem(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error) {
        return error.message();
    }
    if (std::filesystem::is_directory(status)) {
        return "it is a directory";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "it is no regular file";
    }
    const auto fileSize = std::filesystem::file_size(path, error);
    if (error) {
        return error.message();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::strerror(errno);
    }
    std::array<unsigned char, EI_NIDENT> ident{};
    // The size test comes first, so a file shorter than the identification bytes is rejected
    // without relying on the short read.
    if (fileSize < EI_NIDENT || !in.read(reinterpret_cast<char*>(ident.data()), EI_NIDENT) ||
        std::memcmp(ident.data(), ELFMAG, SELFMAG) != 0) {
        return "it is no ELF file";
    }
    if (ident[EI_CLASS] == ELFCLASS64) {
        return layoutProblem<Elf64>(in, fileSize);
    }
    if (ident[EI_CLASS] == ELFCLASS32) {
        return layoutProblem<Elf32>(in, fileSize);
    }
    return "its ELF class is unknown";
}

}  // namespace refhost
