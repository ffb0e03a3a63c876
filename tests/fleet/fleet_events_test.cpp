/*
 * Checks that a device key prints as a 4-digit and a 6-digit upper-case hex field joined by a
 * colon, and that parseKey reads back exactly that form in either case.
 */
#include "fleet/fleet_events.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(DeviceKeyText, IsTheTypeAndIdInHexAndReadsBack) {
    const fleet::DeviceKey key{0xE1B4, 0x3A5F21};
    EXPECT_EQ(fleet::keyText(key), "E1B4:3A5F21");
    EXPECT_EQ(fleet::parseKey("E1B4:3A5F21"), key);
    EXPECT_EQ(fleet::parseKey("e1b4:3a5f21"), key);
    EXPECT_EQ(fleet::keyText({0x0001, 0x000002}), "0001:000002");
}

// Wrong digit counts, a wrong separator, a non-hex digit, a sign or a trailing space each give
// nullopt.
TEST(DeviceKeyText, RefusesEveryOtherForm) {
    for (const std::string text : {"", "E1B4", "E1B4:", ":3A5F21", "E1B4-3A5F21", "E1B4:3A5F2", "E1B4:3A5F210",
                                   "E1B:3A5F21", "E1B4:3A5F2G", "+1B4:3A5F21", "E1B4:3A5F21 "}) {
        EXPECT_EQ(fleet::parseKey(text), std::nullopt) << text;
    }
}

}  // namespace
