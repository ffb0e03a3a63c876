// `ddhost menu` end to end against the embedded simulator: the user's lines
// on standard input, the screens on standard output.
#include <gtest/gtest.h>

#include "support/ddhost.hpp"

namespace {

bool shows(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

TEST(DdhostMenu, OpensTheOnlineRootAndSubmenusWithDeviceValues) {
    const auto shown = support::runDdhost({"menu"}, "1\n1\nq\n");
    ASSERT_EQ(shown.status, 0) << shown.err;
    for (const auto* text : {"Online\n------\n", "  1  Matrix group sel. >\n", "  2  Device data >\n",
                             "Setup 1\n-------\n", "  1  Meas.value: ", " pH  [read-only]\n"}) {
        EXPECT_TRUE(shows(shown.out, text)) << text << " in\n" << shown.out;
    }
    EXPECT_FALSE(shows(shown.out, "(no value)")) << shown.out;
}

TEST(DdhostMenu, TextsInTheChosenLanguage) {
    struct Case {
        const char* language;
        const char* deviceData;
        const char* help;
    };
    for (const auto& c : {Case{"en", "Device data", "q: quit"}, Case{"fr", "Device data", "q : quitter"},
                          Case{"de", "Geraetedaten", "q: beenden"}, Case{"kt", "Device data", "q: syuuryou"}}) {
        const auto shown = support::runDdhost({"menu", "--lang", c.language}, "");
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_TRUE(shows(shown.out, std::string("  2  ") + c.deviceData + " >\n")) << shown.out;
        EXPECT_TRUE(shows(shown.out, c.help)) << shown.out;
    }
    const auto unknown = support::runDdhost({"menu", "--lang", "it"}, "");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("--lang"), std::string::npos) << unknown.err;
}

TEST(DdhostMenu, StartsFromAMenuTheRootDoesNotLeadTo) {
    const auto hotKey = support::runDdhost({"menu", "hot_key", "--lang", "fr"}, "");
    ASSERT_EQ(hotKey.status, 0) << hotKey.err;
    EXPECT_TRUE(shows(hotKey.out, "Touche rapide\n-------------\n")) << hotKey.out;
    // The access code shows that it has a value, never which.
    EXPECT_TRUE(shows(hotKey.out, ": ****")) << hotKey.out;
    const auto unknown = support::runDdhost({"menu", "no_such_menu"}, "");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "ddhost: unknown menu no_such_menu\n");
}

}  // namespace
