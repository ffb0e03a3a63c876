// Every menu of the online tree (against the simulated transmitter) and of
// the offline tree (on an uploaded dataset), in every language, opens with a
// label and without a note where an entry should be.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <sstream>

#include "access/access_codes.hpp"
#include "console/dataset_menu.hpp"
#include "device/connected_device.hpp"
#include "refhost/uploaded_dataset.hpp"
#include "sim/simulator_transport.hpp"

namespace {

using refhost::ScreenEntry;

// The conditional entries of both trees all hold.
const nlohmann::json everythingShown = {
    {"current_input_enabled", 1}, {"manu_s_version_enabled", 1}, {"manu_relay_number", 4}};

// What a sweep found: every menu it opened, which the tests compare with the expected tree, and
// each problem as text, so a failing test lists all of them at once rather than stopping at the
// first.
struct Sweep {
    std::set<std::string> menus;
    std::vector<std::string> faults;  // "menu: what is wrong"
};

struct Language {
    const char* code;
    // Compared exactly with an entry's value text, so it must match what the browser prints in
    // that language.
    const char* notAvailable;  // how a value the host cannot get shows
};
constexpr Language languages[] = {
    {"en", "(not available)"}, {"fr", "(non disponible)"}, {"de", "(nicht verfügbar)"}, {"kt", "(riyou dekimasen)"}};

// Opens `root` and every menu below it once.
Sweep sweep(refhost::MenuBrowser& browser, const std::string& root, const Language& language) {
    Sweep found;
    // Breadth-first walk from the root; submenus join the back of the queue as their parent's
    // screen is drawn.
    std::deque<std::string> waiting{root};
    while (!waiting.empty()) {
        const auto menu = waiting.front();
        waiting.pop_front();
        // A menu reached again, from a second parent or through a cycle, is skipped because the
        // set already holds it, so each menu is drawn once and the walk ends.
        if (!found.menus.insert(menu).second) {
            continue;
        }
        const auto screen = browser.screen(menu);
        if (screen.label.empty()) {
            found.faults.push_back(menu + ": no label");
        }
        for (const auto& entry : screen.entries) {
            // A note stands where an entry could not be shown, so any note counts as a fault.
            if (entry.kind == ScreenEntry::Kind::note) {
                found.faults.push_back(menu + ": " + entry.note);
            } else if (entry.kind == ScreenEntry::Kind::menu) {
                waiting.push_back(entry.name);
            } else if (entry.kind == ScreenEntry::Kind::variable && entry.value == language.notAvailable &&
                       !core::isSecret(entry.name)) {  // a dataset never holds a secret
                found.faults.push_back(menu + ": " + entry.name + " " + entry.value);
            }
        }
    }
    return found;
}

// Menus that both trees hold under the same name, with no suffix.
const std::set<std::string> sharedGroups{"device_data", "group_setup2_menu", "group_input_menu", "group_alarm_menu",
                                         "group_user_info_menu"};

// The menus a sweep from `root` should open: the shared groups, the root and six menus of each
// tree's own; with suffix "_offline", "matrix_menu" becomes "matrix_menu_offline".
std::set<std::string> tree(const std::string& root, const std::string& suffix) {
    auto menus = sharedGroups;
    menus.insert(root);
    for (const auto* own : {"matrix_menu", "group_setup1_menu", "group_output_menu", "group_check_menu",
                            "group_contact_menu", "group_service_menu"}) {
        menus.insert(own + suffix);
    }
    return menus;
}

TEST(MenuSweep, EveryOnlineMenuInEveryLanguage) {
    const support::ScratchDirectory files;
    support::LoadedDevice host;
    sim::Options options;
    options.frozen = true;
    // The device starts from a state file with the three values, so every conditional entry is
    // shown.
    options.stateFile = files.write("state.json", nlohmann::json{{"format", 1}, {"values", everythingShown}}.dump());
    sim::Transmitter device(host.component, options);
    devicelink::SimulatorTransport line{device, "sim"};
    refhost::DeviceSession session{host.session, line, 0};
    refhost::ConnectedDevice connected{session, [](const std::string&) {}};
    refhost::DeviceMenuServices services{session, connected};
    for (const auto& language : languages) {
        std::istringstream in;
        std::ostringstream out;
        // A browser for each language on the one device session; its input stays empty because the
        // sweep only draws screens.
        refhost::MenuBrowser browser(host.session, {services, &services, &services}, language.code, in, out,
                                     [](std::int32_t) {});
        const auto found = sweep(browser, "root_menu", language);
        EXPECT_EQ(found.menus, tree("root_menu", "")) << language.code;
        EXPECT_EQ(found.faults, std::vector<std::string>{}) << language.code;
    }
}

TEST(MenuSweep, EveryOfflineMenuInEveryLanguage) {
    const support::ScratchDirectory files;
    const auto path = (files / "plant.json").string();
    // The dataset is written once from the simulator's upload with the same values; each language
    // then reads it in a fresh host.
    refhost::writeDataset(path, support::uploadFromSimulator(everythingShown));
    for (const auto& language : languages) {
        support::LoadedDevice host;
        refhost::DatasetMenuServices services(host.session, path);
        std::istringstream in;
        std::ostringstream out;
        refhost::MenuBrowser browser(host.session, {.reader = services, .writer = &services, .store = &services},
                                     language.code, in, out, [](std::int32_t) {});
        const auto found = sweep(browser, "offline_root_menu", language);
        EXPECT_EQ(found.menus, tree("offline_root_menu", "_offline")) << language.code;
        EXPECT_EQ(found.faults, std::vector<std::string>{}) << language.code;
    }
}

}  // namespace
