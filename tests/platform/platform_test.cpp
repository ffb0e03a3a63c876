/*
 * Unit tests for three platform helpers: the Guid text and byte layouts, the folder part of a
 * module path, and how the icon-resource parser handles malformed input.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/guid.hpp"
#include "platform/module.hpp"
#include "platform/picture.hpp"

namespace {

TEST(Guid, TextAndBytesFollowTheRegistryLayout) {
    constexpr platform::Guid id{0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};
    EXPECT_EQ(id.toString(), "{01020304-0506-0708-090A-0B0C0D0E0F10}");
    // bytes() stores the first three fields little-endian, so 0x01020304 becomes 4,3,2,1. The last
    // eight bytes keep their order, while toString prints every field most significant first.
    const std::array<std::uint8_t, 16> expected{4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(id.bytes(), expected);
}

TEST(ModuleFolder, DropsTheFileAndKeepsTheRoot) {
    // A path with no slash gives ".", and a file directly under the root keeps "/" instead of an
    // empty string.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/opt/dd/VEREVI_D52046337.so", "/opt/dd"},
        {"/VEREVI_D52046337.so", "/"},
        {"relative/x.so", "relative"},
        {"x.so", "."},
    };
    for (const auto& [path, folder] : cases) {
        EXPECT_EQ(platform::folderOf(path), folder) << path;
    }
}

TEST(IconPicture, RejectsMalformedIconResources) {
    const std::vector<std::vector<std::uint8_t>> broken{
        {},
        {0, 0, 1, 0},                                      // truncated directory
        {0, 0, 2, 0, 1, 0},                                // not an icon
        {0, 0, 1, 0, 2, 0},                                // two images
        {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 24, 0, 0},  // entry cut short
    };
    // Every malformed input, including the empty one, must throw runtime_error and not read past
    // the buffer.
    for (const auto& bytes : broken) {
        EXPECT_THROW(platform::loadIconPicture(bytes), std::runtime_error);
    }
}

// The input is a 6-byte header plus one 16-byte entry, 22 bytes in all. 0xFFFFFFFC plus 4 is
// 4294967296, which is past the 32-bit range. The message reports that full sum, not a position
// wrapped back to 0.
TEST(IconPicture, AnImageOffsetBeyondTheFileIsTruncationNotAWrappedRead) {
    // The directory entry's image offset is 0xFFFFFFFC: the header read 4 bytes on lies past the end.
    const std::vector<std::uint8_t> bytes{0, 0,  1, 0, 1, 0, 32, 32,   0,    0,    1,
                                          0, 24, 0, 0, 0, 0, 0,  0xFC, 0xFF, 0xFF, 0xFF};
    try {
        platform::loadIconPicture(bytes);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "icon resource is truncated at byte 4294967296");
    }
}

}  // namespace
