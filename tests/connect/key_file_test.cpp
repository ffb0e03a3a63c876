// Key files: only the owner may read them, they hold 16 to 64 bytes in hex,
// and no refusal shows what the file holds.
#include "connect/key_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "refhost/bad_input.hpp"
#include "support/scratch.hpp"

namespace {

// 32 hex digits make 16 bytes, the shortest key allowed.
const std::string goodKey = "00112233445566778899aabbccddeeff";

TEST(PresharedKey, ReadsTheKeyOfAFileOnlyItsOwnerReads) {
    const support::ScratchDirectory files;
    // The spaces around the key and the newline are tolerated.
    const auto path = files.write("key", "  " + goodKey + "\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const auto key = devicelink::readPresharedKey("HART-IPClient", path);
    EXPECT_EQ(key.identity(), "HART-IPClient");
    ASSERT_EQ(key.key().size(), 16U);
    // The first and last bytes come from the "00" at the start and the "ff" at the end.
    EXPECT_EQ(key.key().front(), 0x00);
    EXPECT_EQ(key.key().back(), 0xFF);
}

TEST(PresharedKey, RefusesWithoutShowingTheKey) {
    struct Case {
        const char* what;
        std::string content;
        mode_t mode;
        std::string identity;
        std::string message;  // after "key file PATH"
    };
    const std::string secretLooking = "5ec2e75ec2e75ec2e75ec2e75ec2e75e";
    const std::vector<Case> cases{
        {"group may read", secretLooking, 0640, "id",
         " may be read or written by others (mode 0640); make it the owner's alone: chmod 600 "},
        {"others may read", secretLooking, 0604, "id", " may be read or written by others (mode 0604)"},
        {"no hex", secretLooking + "zz", 0600, "id", " must hold the key as hexadecimal digits, two per byte"},
        {"odd digits", secretLooking + "5", 0600, "id", " must hold the key as hexadecimal digits, two per byte"},
        {"too short", secretLooking.substr(0, 30), 0600, "id",
         " holds a key of 15 bytes; a key has 16 to 64 bytes (32 to 128 hex digits)"},
        {"too long", std::string(130, 'a'), 0600, "id", " holds a key of 65 bytes"},
        {"empty", "\n", 0600, "id", " holds a key of 0 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const support::ScratchDirectory files;
        const auto path = files.write("key", c.content);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        try {
            static_cast<void>(devicelink::readPresharedKey(c.identity, path));
            ADD_FAILURE() << "taken";
        } catch (const refhost::BadInput& error) {
            const std::string message = error.what();
            // The message must begin with the file path and the case's text.
            EXPECT_EQ(message.rfind("key file " + path + c.message, 0), 0U) << message;
            EXPECT_EQ(message.find("5ec2e7"), std::string::npos) << message;
        }
    }
    const support::ScratchDirectory files;
    const auto path = files.write("key", goodKey);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // An empty identity is refused, and so is a missing file, both as BadInput.
    EXPECT_THROW(static_cast<void>(devicelink::readPresharedKey("", path)), refhost::BadInput);
    EXPECT_THROW(static_cast<void>(devicelink::readPresharedKey("id", (files / "missing").string())),
                 refhost::BadInput);
}

}  // namespace
