// `ddhost menu` end to end against the embedded simulator: the user's lines
// on standard input, the screens on standard output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/ddhost.hpp"
#include "support/scratch.hpp"
#include "support/trace.hpp"

namespace {

// True when `text` occurs anywhere in `out`; an empty `text` would always match, so each caller
// passes a non-empty fragment.
bool shows(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

TEST(DdhostMenu, OpensTheOnlineRootAndSubmenusWithDeviceValues) {
    // Standard input picks the first entry, then the first entry of the screen that follows, then
    // `q` quits; every screen printed on the way stays in `out`.
    const auto shown = support::runDdhost({"menu"}, "1\n1\nq\n");
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Each heading is underlined with as many dashes as it has characters ("Online" has six).
    // Entries are indented with their number, and " >" marks a submenu. The Meas.value fragment
    // stops after ": " so that the reading itself may vary.
    for (const auto* text : {"Online\n------\n", "  1  Matrix group sel. >\n", "  2  Device data >\n",
                             "Setup 1\n-------\n", "  1  Meas.value: ", " pH  [read-only]\n"}) {
        EXPECT_TRUE(shows(shown.out, text)) << text << " in\n" << shown.out;
    }
    // No variable on the shown screens went without a device value.
    EXPECT_FALSE(shows(shown.out, "(no value)")) << shown.out;
}

TEST(DdhostMenu, TextsInTheChosenLanguage) {
    struct Case {
        const char* language;
        const char* deviceData;
        const char* help;
    };
    // Each case pairs a language with the expected label of the second root entry and the quit
    // help. For "fr" and "kt" the label stays in English, so only the help text proves which
    // language was chosen.
    for (const auto& c : {Case{"en", "Device data", "q: quit"}, Case{"fr", "Device data", "q : quitter"},
                          Case{"de", "Geraetedaten", "q: beenden"}, Case{"kt", "Device data", "q: syuuryou"}}) {
        // With empty standard input the menu shows the root and still ends with status 0.
        const auto shown = support::runDdhost({"menu", "--lang", c.language}, "");
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_TRUE(shows(shown.out, std::string("  2  ") + c.deviceData + " >\n")) << shown.out;
        EXPECT_TRUE(shows(shown.out, c.help)) << shown.out;
    }
    // A language outside the known set is a usage error: status 2, and the message names the
    // option.
    const auto unknown = support::runDdhost({"menu", "--lang", "it"}, "");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("--lang"), std::string::npos) << unknown.err;
}

TEST(DdhostMenu, StartsFromAMenuTheRootDoesNotLeadTo) {
    // The start menu is given as a positional name after `menu`.
    const auto hotKey = support::runDdhost({"menu", "hot_key", "--lang", "fr"}, "");
    ASSERT_EQ(hotKey.status, 0) << hotKey.err;
    EXPECT_TRUE(shows(hotKey.out, "Touche rapide\n-------------\n")) << hotKey.out;
    // The access code shows that it has a value, never which.
    EXPECT_TRUE(shows(hotKey.out, ": ****")) << hotKey.out;
    // An unknown menu name is refused with status 2 and this exact line on standard error.
    const auto unknown = support::runDdhost({"menu", "no_such_menu"}, "");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "ddhost: unknown menu: no_such_menu\n");
}

TEST(DdhostMenu, TracesTheFramesOfTheScreensOnStandardError) {
    // `q` quits at the first screen, so the trace holds only the frames needed to show the
    // device_data menu.
    const auto traced = support::runDdhost({"menu", "device_data", "--device", "sim", "--trace"}, "q\n");
    ASSERT_EQ(traced.status, 0) << traced.err;
    // Frame 0 is the request, checked in full. Frame 1 is the reply, checked only by prefix,
    // because the rest carries device data.
    const auto frames = support::traceOf(traced.err).frames;
    ASSERT_GE(frames.size(), 2U) << traced.err;
    EXPECT_EQ(frames[0], "-> poll 0 P cmd 0 bc 0");
    EXPECT_EQ(frames[1].rfind("<- poll 0 P cmd 0 ", 0), 0U) << traced.err;
    // The trace also shows decoded values, such as the simulator's tag.
    EXPECT_TRUE(shows(traced.err, "tag=\"PH-SIM\"")) << traced.err;
    // Without --trace standard error stays empty.
    EXPECT_EQ(support::runDdhost({"menu", "device_data", "--device", "sim"}, "q\n").err, "");
}

TEST(DdhostMenu, EditsAnUploadedDatasetOffline) {
    const support::ScratchDirectory files;
    const auto path = (files / "plant.json").string();
    // The dataset is uploaded first, and its text is kept for comparing the number of values
    // afterwards.
    ASSERT_EQ(support::runDdhost({"upload", "-o", path}).status, 0);
    const auto uploaded = support::readWholeFile(path);
    // Setup 1 of the offline tree: 5 is the damping.
    const auto edited = support::runDdhost({"menu", "--dataset", path, "--lang", "de"}, "1\n1\n5\n7\nw\nq\n");
    ASSERT_EQ(edited.status, 0) << edited.err;
    for (const auto* text : {"Offline\n-------\n", "Geschrieben nach ", "w: Datei schreiben"}) {
        EXPECT_TRUE(shows(edited.out, text)) << text << " in\n" << edited.out;
    }
    // The file is read again after the session, so the check sees what `w` wrote.
    const auto values = nlohmann::json::parse(support::readWholeFile(path))["values"];
    EXPECT_EQ(values["manu_damping_measure_value"], 7);
    // The edit replaces one value; no entry is added to or lost from "values".
    EXPECT_EQ(values.size(), nlohmann::json::parse(uploaded)["values"].size());

    // A dataset and a device cannot be used together, and the conflict is a usage error.
    const auto both = support::runDdhost({"menu", "--dataset", path, "--device", "sim"}, "q\n");
    EXPECT_EQ(both.status, 2);
    EXPECT_TRUE(shows(both.err, "--device excludes --dataset")) << both.err;
    // Both a missing file and an empty path are refused. The empty path appears in the message as
    // "" so that it stays visible.
    for (const auto& file : {(files / "none.json").string(), std::string()}) {
        const auto missing = support::runDdhost({"menu", "--dataset", file}, "q\n");
        EXPECT_EQ(missing.status, 2) << file;
        EXPECT_TRUE(shows(missing.err, "cannot read " + (file.empty() ? "\"\"" : file))) << missing.err;
    }
}

}  // namespace
