// The menus on a dataset, driven through the browser's streams: the values
// are the dataset's, edits are checked as writes are, and the file changes
// only with "w".
#include "console/dataset_menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "access/access_codes.hpp"
#include "refhost/uploaded_dataset.hpp"
#include "support/device.hpp"
#include "support/scratch.hpp"

namespace {

using refhost::Variant;
using Values = std::map<std::string, Variant>;

bool shows(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// A dataset file of the uploaded values (with changes) and the browser on it,
// each run in a fresh host as ddhost starts one.
struct OfflineBench {
    explicit OfflineBench(const Values& changes = {}, const std::vector<std::string>& dropped = {}) {
        auto dataset = support::uploadedDataset();
        for (auto& [name, value] : dataset.values) {
            if (const auto changed = changes.find(name); changed != changes.end()) {
                value = changed->second;
            }
        }
        // What an upload does not store (the access code), as an older dataset holds it.
        for (const auto& [name, value] : changes) {
            if (std::none_of(dataset.values.begin(), dataset.values.end(),
                             [&](const auto& held) { return held.first == name; })) {
                dataset.values.emplace_back(name, value);
            }
        }
        std::erase_if(dataset.values, [&](const auto& value) {
            return std::find(dropped.begin(), dropped.end(), value.first) != dropped.end();
        });
        path = (files / "plant.json").string();
        refhost::writeDataset(path, dataset);
        original = support::readWholeFile(path);
    }

    std::string browse(const std::string& menu, const std::string& input, const std::string& language = "en") const {
        support::LoadedDevice host;
        refhost::DatasetMenuServices services(host.session, path);
        std::istringstream in(input);
        std::ostringstream out;
        refhost::MenuBrowser browser(host.session, {.reader = services, .writer = &services, .store = &services},
                                     language, in, out, [](std::int32_t) {});
        browser.run(menu);
        return out.str();
    }

    // The file as a fresh host reads it, with its values by name.
    [[nodiscard]] refhost::Dataset reread() const {
        support::LoadedDevice host;
        return refhost::readDataset(path, host.session);
    }

    support::ScratchDirectory files;
    std::string path;
    std::string original;
};

Values valuesOf(const refhost::Dataset& dataset) { return {dataset.values.begin(), dataset.values.end()}; }

TEST(DatasetMenu, EditsAnEnumerationANumberAndTextsThenWritesTheFile) {
    const OfflineBench bench;
    const auto before = valuesOf(support::uploadedDataset());
    ASSERT_EQ(before.at("manu_connect_type"), Variant(std::int32_t{1}));
    // Offline root, 1 the group selection, 1 Setup 1: 4 is the wiring (entry 1 Symmetrical), 5 the damping;
    // back up twice, 2 Device data: 1 the tag, 3 the message, 4 the date.
    const auto shown = bench.browse(
        "offline_root_menu", "1\n1\n4\n1\n5\n7\n..\n..\n2\n1\nTANK-7\n3\nCHECKED OFFLINE\n4\n2027-01-31\nw\nq\n");
    for (const auto* text : {"Offline\n-------\n", "Setup 1\n-------\n", "  Wiring: Unsymmetrical -> Symmetrical\n",
                             "New text Tag, at most 8 characters (empty line keeps \"PH-SIM\"): ",
                             "Date, YYYY-MM-DD (empty line keeps 2024-01-15): ", "  Date: 2024-01-15 -> 2027-01-31\n",
                             "w: write the file, q: quit\n", "Written to "}) {
        EXPECT_TRUE(shows(shown, text)) << text << " in\n" << shown;
    }
    EXPECT_FALSE(shows(shown, "failed")) << shown;

    const auto read = bench.reread();
    auto expected = before;
    expected["manu_connect_type"] = std::int32_t{0};
    expected["manu_damping_measure_value"] = std::int32_t{7};
    expected["tag"] = std::string("TANK-7");
    expected["message"] = std::string("CHECKED OFFLINE");
    expected["date"] = std::string("2027-01-31");
    const auto after = valuesOf(read);
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(after.at(name), value) << name;
    }
    EXPECT_EQ(after.size(), expected.size());
    // Nothing else of the file changed: who the values came from, when, what was not read.
    EXPECT_EQ(read.device.tag, "PH-01");
    EXPECT_EQ(read.device.deviceId, support::uploadedDataset().device.deviceId);
    EXPECT_EQ(read.uploadedAt, support::uploadedDataset().uploadedAt);
    EXPECT_EQ(read.notRead, support::uploadedDataset().notRead);
}

// Texts are kept as the device keeps them, so that a download and a comparison with the device find no change
// that is not one.
TEST(DatasetMenu, TextsAreKeptAsTheDeviceKeepsThem) {
    const OfflineBench bench;
    ASSERT_EQ(valuesOf(support::uploadedDataset()).at("tag"), Variant(std::string("PH-SIM")));
    // Device data: 1 the tag, 3 the message (both PACKED_ASCII).
    const auto shown = bench.browse("device_data", "1\ntank-9\n3\nchecked  \nw\nq\n");
    EXPECT_TRUE(shows(shown, "  Tag: \"PH-SIM\" -> \"TANK-9\"\n")) << shown;
    const auto after = valuesOf(bench.reread());
    EXPECT_EQ(after.at("tag"), Variant(std::string("TANK-9")));
    EXPECT_EQ(after.at("message"), Variant(std::string("CHECKED")));

    // The device's own tag in lower case is no edit.
    const OfflineBench same;
    const auto unchanged = same.browse("device_data", "1\nph-sim\nw\nq\n");
    EXPECT_TRUE(shows(unchanged, "no edits to write\n")) << unchanged;
    EXPECT_EQ(support::readWholeFile(same.path), same.original);
}

TEST(DatasetMenu, TheFileChangesOnlyWithW) {
    const OfflineBench bench;
    // An edit, then q: a warning naming it, and the second q leaves it.
    const auto warned = bench.browse("group_setup1_menu_offline", "5\n7\nq\nq\n");
    EXPECT_TRUE(shows(warned, "edits not written: manu_damping_measure_value; w writes them, q again quits")) << warned;
    EXPECT_EQ(support::readWholeFile(bench.path), bench.original);
    // Anything between the warning and the q asks again.
    const auto again = bench.browse("group_setup1_menu_offline", "5\n7\nq\n..\nq\nq\n");
    const auto question = std::string("q again quits without them");
    EXPECT_NE(again.find(question, again.find(question) + 1), std::string::npos) << again;
    // The end of the input says what is lost.
    const auto ended = bench.browse("group_setup1_menu_offline", "5\n7\n");
    EXPECT_TRUE(shows(ended, "edits not written: manu_damping_measure_value\n")) << ended;
    // An edit back to the file's value is no edit; w with nothing to write leaves the file alone.
    const auto undone = bench.browse("group_setup1_menu_offline", "5\n7\n5\n5\nw\nq\n");
    EXPECT_TRUE(shows(undone, "no edits to write\n")) << undone;
    EXPECT_FALSE(shows(undone, "edits not written")) << undone;
    EXPECT_EQ(support::readWholeFile(bench.path), bench.original);
}

TEST(DatasetMenu, InvalidEditsAreRefusedWithTheReason) {
    const OfflineBench bench;
    struct Case {
        const char* input;  // from group_setup1_menu_offline, or device_data when the menu is named
        const char* menu;
        const char* reason;
    };
    for (const auto& c : {
             Case{"5\n100\n\nq\nq\n", "group_setup1_menu_offline", "out of range: 100"},
             Case{"4\n3\n\nq\nq\n", "group_setup1_menu_offline", "not a choice: 3"},
             Case{"5\nslow\n\nq\nq\n", "group_setup1_menu_offline", "not a number: slow"},
             Case{"4\n2027-02-30\n\nq\nq\n", "device_data", "2027-02-30"},
             Case{"1\nMUCH-TOO-LONG-TAG\n\nq\nq\n", "device_data", "at most 8 characters"},
         }) {
        const auto shown = bench.browse(c.menu, c.input);
        EXPECT_TRUE(shows(shown, c.reason)) << c.input << shown;
        EXPECT_FALSE(shows(shown, "edits not written")) << c.input << shown;
    }
    // The device's lock, as the dataset holds it, keeps what it locks read-only.
    const OfflineBench locked({{"manu_alarm_enable_code", core::accessCodes().lock}});
    const auto shown = locked.browse("group_setup1_menu_offline", "5\nq\n");
    EXPECT_TRUE(shows(shown, "Sign.damping is read-only")) << shown;
    EXPECT_EQ(support::readWholeFile(locked.path), locked.original);
}

TEST(DatasetMenu, EditMethodsRunOfflineAndWhatTheyChangeIsWritten) {
    const OfflineBench bench;
    ASSERT_EQ(valuesOf(support::uploadedDataset()).at("meas_value_units"), Variant(std::int32_t{59}));
    // Setup 1: 3 is the operating mode (2 ORP mV); its post-edit method sets the unit of the primary value.
    const auto shown = bench.browse("group_setup1_menu_offline", "3\n2\nw\nq\n");
    for (const auto* change : {"  Oper.mode: pH -> ORP mV\n", "  PV unit: pH -> mV\n"}) {
        EXPECT_TRUE(shows(shown, change)) << change << " in\n" << shown;
    }
    const auto after = valuesOf(bench.reread());
    EXPECT_EQ(after.at("manu_mode"), Variant(std::int32_t{1}));
    EXPECT_EQ(after.at("meas_value_units"), Variant(std::int32_t{36}));
}

TEST(DatasetMenu, WhatTheDatasetLacksIsNotAvailableAndMethodsNeedTheDevice) {
    const OfflineBench bench({}, {"manu_damping_measure_value", "manu_relay_number"});
    const auto setup = bench.browse("group_setup1_menu_offline", "5\nq\n");
    EXPECT_TRUE(shows(setup, "  5  Sign.damping: (not available)  [read-only]\n")) << setup;
    EXPECT_TRUE(shows(setup, "Sign.damping is read-only")) << setup;
    const auto matrix = bench.browse("matrix_menu_offline", "q\n");
    EXPECT_TRUE(shows(matrix, "! entries here depend on manu_relay_number, which is not valid now")) << matrix;

    const auto hotKey = bench.browse("hot_key", "1\nq\n", "de");
    EXPECT_TRUE(shows(hotKey, "(Methode)  [braucht das Gerät]\n")) << hotKey;
    EXPECT_TRUE(shows(hotKey, "Methoden können hier nicht laufen\n")) << hotKey;
}

}  // namespace
