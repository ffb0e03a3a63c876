// The look at a module file before loading it: only a complete ELF shared
// object passes, everything else gets a reason.
#include "refhost/module_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/paths.hpp"
#include "support/scratch.hpp"

namespace {

// Each case pairs a path with the reason sharedObjectProblem is expected to return, std::nullopt
// meaning the file passes; only the untouched component has no reason.
TEST(ModuleFile, OnlyACompleteSharedObjectPasses) {
    const support::ScratchDirectory files;
    // Copies of the real component shortened with resize_file keep a genuine ELF start and lose
    // only their tail, so half the size still holds the headers but not a whole loadable segment,
    // 100 bytes loses the program headers and 20 bytes cuts the ELF header itself.
    const auto copyOfComponent = [&](const char* name, std::uintmax_t size) {
        const auto path = files / name;
        std::filesystem::copy_file(support::componentPath, path);
        std::filesystem::resize_file(path, size);
        return path.string();
    };
    const auto fullSize = std::filesystem::file_size(support::componentPath);
    const struct {
        std::string path;
        std::optional<std::string> problem;
    } cases[] = {
        {support::componentPath, std::nullopt},
        {copyOfComponent("truncated.so", fullSize / 2),
         "a loadable segment ends beyond the end of the file (is it truncated?)"},
        {copyOfComponent("headers_cut.so", 100),
         "its program headers lie beyond the end of the file (is it truncated?)"},
        {copyOfComponent("header_cut.so", 20), "the ELF header is cut off"},
        {files.write("text.so", "not a module, just text"), "it is no ELF file"},
        {files.write("empty.so", ""), "it is no ELF file"},
        {files.path().string(), "it is a directory"},
        {(files / "missing.so").string(), "No such file or directory"},
        {"/dev/null", "it is no regular file"},
    };
    for (const auto& test : cases) {
        // The path is traced so that a failed comparison names its case.
        SCOPED_TRACE(test.path);
        EXPECT_EQ(refhost::sharedObjectProblem(test.path), test.problem);
    }
}

}  // namespace
