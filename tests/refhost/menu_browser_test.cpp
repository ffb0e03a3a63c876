// The menu browser driven through its streams, against the simulated
// transmitter: values come from the device's store as the screens need them,
// methods run against the device, edits arrive at the backend.
#include "refhost/menu_browser.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "core/access_codes.hpp"
#include "refhost/bad_input.hpp"
#include "sim/method_device.hpp"
#include "sim/sim_bench.hpp"

namespace {

using refhost::Language;
using refhost::ScreenEntry;
using refhost::Variant;

// The transmitter as the browser's device: a read copies the device's values
// into the host (and checks that each was valid when it was asked for), a
// write is recorded and kept by the host, methods run against the device.
// A test may let device values change and make variables unreadable.
class SimulatorBackend final : public refhost::MenuReader,
                               public refhost::MenuWriter,
                               public refhost::MenuMethodRunner {
public:
    SimulatorBackend(refhost::Session& host, sim::Transmitter& device) : host_(host), device_(device) {}

    std::set<std::string> read(const std::set<std::string>& names) override {
        reads.push_back(names);
        std::set<std::string> missing;
        for (const auto& name : names) {
            auto object = host_.variable(name).get_Item()->VariableView();
            if (host_.dataModel().ComputeVarValidity(host_.kernel, host_.model, name, object) == host::False) {
                invalidReads.push_back(name);
            }
            if (unreadable.contains(name)) {
                missing.insert(name);
            } else if (const auto changed = changes.find(name); changed != changes.end()) {
                host_.setValue(name, changed->second);
            } else {
                host_.setValue(name, device_.value(name));
            }
        }
        return missing;
    }
    void write(const std::string& name, const Variant& value) override {
        writes.emplace_back(name, value);
        host_.setValue(name, value);
    }
    void runMethod(const std::string& name, refhost::Dialog& dialog) override {
        sim::MethodDevice link(host_, device_);
        refhost::runMethod(host_, name, dialog, link);
    }

    std::vector<std::set<std::string>> reads;
    std::vector<std::string> invalidReads;
    std::vector<std::pair<std::string, Variant>> writes;
    std::set<std::string> unreadable;
    std::map<std::string, Variant> changes;  // the device's values that changed behind the host's back

private:
    refhost::Session& host_;
    sim::Transmitter& device_;
};

// A transmitter that starts from its defaults, and a host that holds no value yet.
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

    refhost::MenuBrowser browser(std::istream& in, std::ostream& out, Language language = Language::en) {
        return {host.session, {backend, &backend, &backend},
                language,     in,
                out,          [this](std::int32_t seconds) {
                    time.now += std::chrono::seconds(seconds); }};
    }
    refhost::Screen screen(const std::string& menu, Language language = Language::en) {
        std::istringstream in;
        std::ostringstream out;
        return browser(in, out, language).screen(menu);
    }
    // What the user sees when typing `input` from `menu` on.
    std::string browse(const std::string& menu, const std::string& input, Language language = Language::en) {
        std::istringstream in(input);
        std::ostringstream out;
        browser(in, out, language).run(menu);
        return out.str();
    }
    // The response code of a transaction sent with these values, from a host of its own.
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
    SimulatorBackend backend{host.session, device};
};

std::vector<std::string> namesOf(const refhost::Screen& screen) {
    std::vector<std::string> names;
    for (const auto& entry : screen.entries) {
        names.push_back(entry.kind == ScreenEntry::Kind::note ? "! " + entry.note : entry.name);
    }
    return names;
}

TEST(MenuTexts, SectionOfTheLanguageWithEnglishWhereThereIsNone) {
    struct Case {
        const char* text;
        Language language;
        const char* shown;
    };
    const Case cases[] = {
        {"Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-", Language::en, "Hot key"},
        {"Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-", Language::fr, "Touche rapide"},
        {"Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-", Language::de, "Blitztaste"},
        {"Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-", Language::kt, "holtutoki-"},
        {"Device data|de|Geraetedaten", Language::fr, "Device data"},
        {"Device data|de|Geraetedaten", Language::kt, "Device data"},
        {"HART output|fr|Sortie HART|de|HART Ausgang|kt|.b.HART .e.syuturyoku", Language::kt, "HART syuturyoku"},
        {"|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO", Language::en, "UN-/LOCKING"},
        {"|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO", Language::fr, "VER/DEVEROUIL."},
        {"|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO", Language::kt, "UN-/LOCKING"},
        {"", Language::de, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refhost::textIn(c.text, c.language), c.shown) << c.text;
    }
    EXPECT_EQ(refhost::parseLanguage("kt"), Language::kt);
    try {
        static_cast<void>(refhost::parseLanguage("it"));
        FAIL() << "it is no language of the menus";
    } catch (const refhost::BadInput& error) {
        EXPECT_STREQ(error.what(), "unknown language it: choose en, fr, de or kt");
    }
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
    EXPECT_TRUE(bench.backend.invalidReads.empty()) << bench.backend.invalidReads.front();
    // Drawn again, the screen needs nothing new from the device.
    const auto reads = bench.backend.reads.size();
    browser.screen("group_setup1_menu");
    EXPECT_EQ(bench.backend.reads.size(), reads);
}

TEST(MenuBrowser, ScreensInEveryLanguage) {
    MenuBench bench;
    struct Case {
        Language language;
        const char* hotKey;
        const char* deviceData;
    };
    for (const auto& c :
         {Case{Language::en, "Hot key", "Device data"}, Case{Language::fr, "Touche rapide", "Device data"},
          Case{Language::de, "Blitztaste", "Geraetedaten"}, Case{Language::kt, "holtutoki-", "Device data"}}) {
        EXPECT_EQ(bench.screen("hot_key", c.language).label, c.hotKey);
        const auto root = bench.browse("offline_root_menu", "q\n", c.language);
        EXPECT_NE(root.find(std::string("2  ") + c.deviceData + " >\n"), std::string::npos) << root;
    }
}

TEST(MenuBrowser, ConditionsAreEvaluatedEachTimeTheScreenIsDrawn) {
    MenuBench bench;
    const auto before = namesOf(bench.screen("matrix_menu"));
    bench.backend.changes["manu_relay_number"] = std::int32_t{0};
    bench.backend.changes["current_input_enabled"] = std::int32_t{0};
    // "r" reads the values again, and the screen drawn next follows them.
    const auto shown = bench.browse("matrix_menu", "r\nq\n");
    const auto after = namesOf(bench.screen("matrix_menu"));
    EXPECT_NE(before, after);
    EXPECT_EQ(std::count(after.begin(), after.end(), "group_contact_menu"), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "group_input_menu"), 0);
    const auto lastScreen = shown.substr(shown.rfind("Matrix group sel."));
    EXPECT_EQ(lastScreen.find("Contact"), std::string::npos) << shown;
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
    // group_setup1_menu: 3 is the operating mode, 5 the damping.
    const auto shown = bench.browse("group_setup1_menu", "3\n2\n5\n100\n7\nq\n");
    ASSERT_EQ(bench.backend.writes.size(), 2U) << shown;
    EXPECT_EQ(bench.backend.writes[0].first, "manu_mode");
    EXPECT_EQ(bench.backend.writes[1], std::pair(std::string("manu_damping_measure_value"), Variant(std::int32_t{7})));
    EXPECT_NE(shown.find("out of range: 100"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Changed:\n"), std::string::npos) << shown;
}

TEST(MenuBrowser, ReadOnlyVariablesAreShownButNotEdited) {
    MenuBench bench;
    // device_data: 5 is device_id, read-only in the menu.
    const auto shown = bench.browse("device_data", "5\nq\n");
    EXPECT_TRUE(bench.backend.writes.empty());
    EXPECT_NE(shown.find("is read-only"), std::string::npos) << shown;
}

TEST(MenuBrowser, MethodRunsAgainstTheDeviceWithTheTerminalDialog) {
    MenuBench bench;
    ASSERT_EQ(bench.send(145, 393, {{"manu_alarm_enable_code", std::int32_t{12}}}), 0);
    ASSERT_FALSE(bench.configurationOpen());
    // The code's write also carries unit_none, which no screen shows: a host that uploaded holds it.
    bench.host.session.setValue("unit_none", bench.device.value("unit_none"));
    // hot_key: 1 is meth_access_device, which asks for the code.
    const auto shown = bench.browse("hot_key", "1\n" + std::to_string(core::accessCodes().unlock) + "\nq\n");
    EXPECT_TRUE(bench.configurationOpen()) << shown;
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
        bench.backend.unreadable.insert("current_input_enabled");
        const auto names = namesOf(bench.screen("matrix_menu"));
        EXPECT_EQ(std::count(names.begin(), names.end(),
                             "! entries here depend on current_input_enabled, which is not valid now"),
                  1);
    }
}

}  // namespace
