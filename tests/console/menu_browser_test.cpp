// The menu browser driven through its streams, against the simulated
// transmitter: values come from the device's store as the screens need them,
// methods run against the device, edits arrive at the backend.
#include "console/menu_browser.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "access/access_codes.hpp"
#include "device/connected_device.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/display.hpp"
#include "refhost/interruption.hpp"
#include "sim/sim_bench.hpp"
#include "sim/simulator_transport.hpp"
#include "support/interruption.hpp"

namespace {

using refhost::ScreenEntry;
using refhost::Variant;

// The device services of the menus on the simulated transmitter, watched:
// each read is recorded and checked to ask only for valid variables, each
// write recorded; a test may make variables unreadable.
class WatchedServices final : public refhost::MenuReader, public refhost::MenuWriter, public refhost::MenuMethodRunner {
public:
    WatchedServices(refhost::Session& host, refhost::DeviceMenuServices& device) : host_(host), device_(device) {}

    std::set<std::string> read(const std::set<std::string>& names) override {
        reads.push_back(names);
        std::set<std::string> readable;
        for (const auto& name : names) {
            host::Ref<host::IDDVariable> object = host_.model.objects().newVariable();
            if (host_.dataModel().ComputeVarValidity(host_.kernel, host_.model, name, object) == host::False) {
                invalidReads.push_back(name);
            }
            if (!unreadable.contains(name)) {
                readable.insert(name);
            }
        }
        auto missing = device_.read(readable);
        missing.insert(unreadable.begin(), unreadable.end());
        return missing;
    }
    std::vector<std::string> write(const std::string& name, const refhost::UserValue& value,
                                   refhost::Dialog& dialog) override {
        writes.push_back(name);
        return device_.write(name, value, dialog);
    }
    void runMethod(const std::string& name, refhost::Dialog& dialog) override { device_.runMethod(name, dialog); }

    std::vector<std::set<std::string>> reads;
    std::vector<std::string> invalidReads;
    std::vector<std::string> writes;
    std::set<std::string> unreadable;

private:
    refhost::Session& host_;
    refhost::DeviceMenuServices& device_;
};

// A transmitter that starts from its defaults, a host that holds no value
// yet, and a second host that sends what a test makes the device change.
struct MenuBench {
    MenuBench() : device(host.component, frozen(time)) {
        for (const auto& item : prober.session.model.items().inOrder()) {
            if (item->VariableView()) {
                prober.session.setValue(item->ItemRef()->Name(), device.value(item->ItemRef()->Name()));
            }
        }
    }
    static sim::Options frozen(support::ManualClock& time) {
        sim::Options options;
        options.frozen = true;
        options.clock = time.clock();
        return options;
    }

    refhost::MenuBrowser browser(std::istream& in, std::ostream& out, const std::string& language = "en") {
        return {host.session, {watched, &watched, &watched},
                language,     in,
                out,          [this](std::int32_t seconds) {
                    time.now += std::chrono::seconds(seconds); }};
    }
    refhost::Screen screen(const std::string& menu, const std::string& language = "en") {
        std::istringstream in;
        std::ostringstream out;
        return browser(in, out, language).screen(menu);
    }
    // What the user sees when typing `input` from `menu` on.
    std::string browse(const std::string& menu, const std::string& input, const std::string& language = "en") {
        std::istringstream in(input);
        std::ostringstream out;
        browser(in, out, language).run(menu);
        return out.str();
    }
    // The response code of a transaction sent with these values by the second host.
    int send(int command, int transaction, const std::map<std::string, Variant>& values) {
        for (const auto& [name, value] : values) {
            prober.session.setValue(name, value);
        }
        refhost::CommandCodec codec(prober.session);
        const auto request = codec.requestFrame(codec.transaction(command, transaction), device.address());
        const auto reply = device.answer(hart::encodeFrame(request), hart::Medium::ip);
        return reply ? hart::decodeFrame(reply->bytes, hart::Medium::ip).responseCode : -1;
    }
    bool configurationOpen() { return send(145, 262, {{"manu_damping_measure_value", std::int32_t{6}}}) == 0; }

    support::ManualClock time;
    support::LoadedDevice host;
    support::LoadedDevice prober;
    sim::Transmitter device;
    devicelink::SimulatorTransport line{device, "sim"};
    refhost::DeviceSession session{host.session, line, 0, {}, time.hostClock()};
    refhost::ConnectedDevice connected{session, [](const std::string&) {}};
    refhost::DeviceMenuServices services{session, connected};
    WatchedServices watched{host.session, services};
};

std::vector<std::string> namesOf(const refhost::Screen& screen) {
    std::vector<std::string> names;
    for (const auto& entry : screen.entries) {
        names.push_back(entry.kind == ScreenEntry::Kind::note ? "! " + entry.note : entry.name);
    }
    return names;
}

TEST(MenuBrowser, ScreenShowsLabelsValuesAndUnitsReadOnlyWhileValid) {
    MenuBench bench;
    std::istringstream in;
    std::ostringstream out;
    auto browser = bench.browser(in, out);
    const auto screen = browser.screen("group_setup1_menu");
    EXPECT_EQ(screen.label, "Setup 1");
    ASSERT_FALSE(screen.entries.empty());
    for (const auto& entry : screen.entries) {
        ASSERT_EQ(entry.kind, ScreenEntry::Kind::variable) << entry.name << entry.note;
        EXPECT_NE(entry.value, "(no value)") << entry.name;
    }
    const auto damping = std::find_if(screen.entries.begin(), screen.entries.end(),
                                      [](const auto& entry) { return entry.name == "manu_damping_measure_value"; });
    ASSERT_NE(damping, screen.entries.end());
    EXPECT_EQ(damping->value, refhost::valueText(bench.device.value("manu_damping_measure_value")));
    EXPECT_EQ(screen.entries.front().unit, "pH");
    EXPECT_TRUE(bench.watched.invalidReads.empty()) << bench.watched.invalidReads.front();
    // Drawn again, the screen needs nothing new from the device.
    const auto reads = bench.watched.reads.size();
    browser.screen("group_setup1_menu");
    EXPECT_EQ(bench.watched.reads.size(), reads);
}

TEST(MenuBrowser, ScreensInEveryLanguage) {
    MenuBench bench;
    struct Case {
        const char* language;
        const char* hotKey;
        const char* deviceData;
    };
    for (const auto& c : {Case{"en", "Hot key", "Device data"}, Case{"fr", "Touche rapide", "Device data"},
                          Case{"de", "Blitztaste", "Geraetedaten"}, Case{"kt", "holtutoki-", "Device data"}}) {
        EXPECT_EQ(bench.screen("hot_key", c.language).label, c.hotKey);
        const auto root = bench.browse("offline_root_menu", "q\n", c.language);
        EXPECT_NE(root.find(std::string("2  ") + c.deviceData + " >\n"), std::string::npos) << root;
    }
}

TEST(MenuBrowser, ConditionsAreEvaluatedEachTimeTheScreenIsDrawn) {
    MenuBench bench;
    std::istringstream none;
    std::ostringstream ignored;
    auto browser = bench.browser(none, ignored);
    const auto before = namesOf(browser.screen("matrix_menu"));
    ASSERT_EQ(std::count(before.begin(), before.end(), "group_contact_menu"), 1);
    // A value the host changed (as a method's assignment does) decides the next drawing.
    bench.host.session.setValue("manu_relay_number", std::int32_t{0});
    const auto after = namesOf(browser.screen("matrix_menu"));
    EXPECT_EQ(std::count(after.begin(), after.end(), "group_contact_menu"), 0);
    EXPECT_EQ(after.size() + 1, before.size());
}

TEST(MenuBrowser, NavigationUpDownAndQuit) {
    MenuBench bench;
    // Open the first submenu and its first, go up twice, quit.
    const auto shown = bench.browse("root_menu", "1\n1\n..\n..\n..\n7\nq\nnever read\n");
    // Each screen's label is underlined.
    std::vector<std::string> labels;
    std::istringstream lines(shown);
    std::string previous;
    for (std::string line; std::getline(lines, line); previous = line) {
        if (!line.empty() && line.find_first_not_of('-') == std::string::npos) {
            labels.push_back(previous);
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Online", "Matrix group sel.", "Setup 1", "Matrix group sel.", "Online",
                                                "Online", "Online"}));
    EXPECT_NE(shown.find("not a choice: 7"), std::string::npos);
    // The end of the input quits as cleanly as q.
    EXPECT_NO_THROW(bench.browse("root_menu", "1\n"));
}

TEST(MenuBrowser, EditsAnEnumerationAndANumberWithinItsRange) {
    MenuBench bench;
    const auto wiring = bench.device.value("manu_connect_type");
    // group_setup1_menu: 4 is the wiring, 5 the damping.
    const auto shown = bench.browse("group_setup1_menu", "4\n1\n5\n100\n7\nq\n");
    EXPECT_EQ(bench.watched.writes, (std::vector<std::string>{"manu_connect_type", "manu_damping_measure_value"}))
        << shown;
    EXPECT_NE(bench.device.value("manu_connect_type"), wiring) << shown;
    EXPECT_EQ(bench.device.value("manu_damping_measure_value").number(), 7.0) << shown;
    EXPECT_NE(shown.find("out of range: 100"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Changed:\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("  Sign.damping: 5 -> 7\n"), std::string::npos) << shown;
}

// A new operating mode restarts the device with another unit and value of the measurement: the screen
// drawn after the edit shows the device's new value in the new unit, not the old value under it.
TEST(MenuBrowser, AfterAModeChangeTheScreenShowsTheDevicesNewValues) {
    MenuBench bench;
    const auto before = bench.device.value("manu_meas_value_main");
    // group_setup1_menu: 3 is the operating mode, whose second entry is ORP mV.
    const auto shown = bench.browse("group_setup1_menu", "3\n2\nq\n");
    ASSERT_EQ(bench.device.value("manu_mode"), Variant(std::int32_t{1})) << shown;
    const auto now = bench.device.value("manu_meas_value_main");
    ASSERT_NE(now, before) << "the mode change left the measurement as it was";
    const auto redrawn = shown.substr(shown.rfind("\nSetup 1\n"));
    const auto line = "\n  1  Meas.value: " +
                      refhost::displayedValue(*bench.host.session.describeVariable("manu_meas_value_main"), now) +
                      " mV";
    EXPECT_NE(redrawn.find(line), std::string::npos) << line << " in\n" << redrawn;
}

TEST(MenuBrowser, ReadOnlyVariablesAreShownButNotEdited) {
    MenuBench bench;
    // device_data: 5 is device_id, read-only in the menu.
    const auto shown = bench.browse("device_data", "5\nq\n");
    EXPECT_TRUE(bench.watched.writes.empty());
    EXPECT_NE(shown.find("is read-only"), std::string::npos) << shown;
}

TEST(MenuBrowser, MethodRunsAgainstTheDeviceWithTheTerminalDialog) {
    MenuBench bench;
    ASSERT_EQ(bench.send(145, 393, {{"manu_alarm_enable_code", std::int32_t{12}}}), 0);
    ASSERT_FALSE(bench.configurationOpen());
    // hot_key: 1 is meth_access_device, which asks for the code.
    const auto shown = bench.browse("hot_key", "1\n" + std::to_string(core::accessCodes().unlock) + "\nq\n");
    EXPECT_TRUE(bench.configurationOpen()) << shown;
}

// Ctrl-C while the menus wait for a line ends the session as interrupted, not as a failed method or the end of the
// input: at the code a method asks for (nothing is sent) and at the menu's own prompt.
TEST(MenuBrowser, CtrlCAtAPromptEndsTheSessionAsInterrupted) {
    const support::StopRequestCleared cleared;
    const struct {
        const char* name;
        std::string typed;
    } cases[] = {
        {"at meth_access_device's question for the code", "1\n"},  // hot_key: 1 is meth_access_device
        {"at the menu's prompt", ""},
    };
    for (const auto& c : cases) {
        refhost::clearStopRequest();
        MenuBench bench;
        ASSERT_EQ(bench.send(145, 393, {{"manu_alarm_enable_code", std::int32_t{12}}}), 0);
        support::InterruptedInput typed(c.typed);
        std::istream in(&typed);
        std::ostringstream out;
        EXPECT_THROW(bench.browser(in, out).run("hot_key"), refhost::Interrupted) << c.name << ": " << out.str();
        EXPECT_EQ(out.str().find("failed"), std::string::npos) << c.name << ": " << out.str();
        EXPECT_FALSE(bench.configurationOpen()) << c.name;
    }
}

// The edit's pre-edit method copies the code: the copy is as secret as the code.
TEST(MenuBrowser, AnEditOfTheCodeShowsNoCode) {
    MenuBench bench;
    const auto names = namesOf(bench.screen("hot_key"));
    const auto entry = std::find(names.begin(), names.end(), "manu_alarm_enable_code") - names.begin();
    ASSERT_LT(entry, static_cast<long>(names.size()));
    const auto shown = bench.browse("hot_key", std::to_string(entry + 1) + "\n8642\nq\n");
    EXPECT_EQ(bench.device.value("manu_alarm_enable_code"), Variant(std::int32_t{8642})) << shown;
    EXPECT_NE(shown.find("  manu_alarm_enable_code_backup: (no value) -> ****\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(": **** -> ****\n"), std::string::npos) << shown;
    for (const auto& code : {std::string("8642"), std::to_string(core::accessCodes().unlock)}) {
        EXPECT_EQ(shown.find(code), std::string::npos) << code << " in\n" << shown;
    }
}

// menu_Reset end to end: choosing a reset for Default values writes it and the device resets (and
// closes); the sensor and general reset methods ask for the code and reset the device; the session goes
// on through all of it, and the device ends open.
TEST(MenuBrowser, ResetsTheDeviceFromTheResetMenu) {
    MenuBench bench;
    const auto code = std::to_string(core::accessCodes().unlock) + "\n";
    ASSERT_TRUE(bench.configurationOpen());
    ASSERT_EQ(bench.send(145, 521, {{"manu_pv_offset", 1.0F}}), 0);
    // 1: Default values, choice 2: Sensor reset.
    auto shown = bench.browse("menu_Reset", "1\n2\nq\n");
    EXPECT_EQ(bench.device.value("manu_pv_offset"), Variant(0.0F)) << shown;
    EXPECT_FALSE(bench.configurationOpen()) << "a reset closes the device";
    EXPECT_EQ(shown.find("failed"), std::string::npos) << shown;

    bench.time.now += std::chrono::hours(1);
    ASSERT_EQ(bench.send(145, 393, {{"manu_alarm_enable_code", core::accessCodes().unlock}}), 0);
    ASSERT_EQ(bench.send(145, 521, {{"manu_pv_offset", 1.0F}}), 0);
    ASSERT_EQ(bench.send(145, 262, {{"manu_damping_measure_value", std::int32_t{30}}}), 0);
    // 2: the sensor reset method; it asks for the code.
    shown = bench.browse("menu_Reset", "1\n2\n2\n" + code + "q\n");
    EXPECT_EQ(bench.device.value("manu_pv_offset"), Variant(0.0F)) << shown;
    EXPECT_EQ(bench.device.value("manu_damping_measure_value"), Variant(std::int32_t{30})) << shown;
    EXPECT_TRUE(bench.configurationOpen()) << shown;
    EXPECT_EQ(shown.find("failed"), std::string::npos) << shown;

    // 1: Default values, choice 3: General reset, then 3: the general reset method.
    bench.time.now += std::chrono::hours(1);
    shown = bench.browse("menu_Reset", "1\n3\n3\n" + code + "q\n");
    EXPECT_EQ(bench.device.value("manu_damping_measure_value"), Variant(std::int32_t{5})) << shown;
    EXPECT_TRUE(bench.configurationOpen()) << shown;
    EXPECT_EQ(shown.find("failed"), std::string::npos) << shown;
}

TEST(MenuBrowser, WhatTheComponentReadsOfAnInvalidVariableIsNotAskedOfTheDevice) {
    MenuBench bench;
    // The entries of Sel.type read the unit of the second output, which is invalid (and which the device
    // refuses to read) while the first output is selected: the screen shows with what the host holds.
    ASSERT_EQ(bench.device.value("manu_output_select_output"), Variant(std::int32_t{0}));
    const auto shown = bench.browse("matrix_menu", "4\nq\n");
    EXPECT_NE(shown.find("  2  Sel.type: Linear\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("refused"), std::string::npos) << shown;
}

TEST(MenuBrowser, NotesInsteadOfFailedScreens) {
    {
        // dynamic_variables without elements: the ranges resolve to nothing.
        MenuBench bench;
        auto array = bench.host.session.model.items().find("dynamic_variables", host::kindItemArray)->ArrayView();
        array->put_Elements(std::make_shared<refhost::ElementList>());
        EXPECT_EQ(namesOf(bench.screen("menu_pv_ranges")),
                  std::vector<std::string>(3, "! this entry names nothing the description resolves"));
    }
    {
        // A condition's variable the device cannot give.
        MenuBench bench;
        bench.watched.unreadable.insert("current_input_enabled");
        const auto names = namesOf(bench.screen("matrix_menu"));
        EXPECT_EQ(std::count(names.begin(), names.end(),
                             "! entries here depend on current_input_enabled, which is not valid now"),
                  1);
    }
}

}  // namespace
