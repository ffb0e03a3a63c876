// Menus: registration, labels and entries of every menu, conditional entries,
// qualifiers, the checked dynamic-variable paths with their error texts, and
// the unchecked DTMData entries.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/registration.hpp"
#include "support/device.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One menu entry flattened for comparison. kind stays -1 and name stays empty when the entry has
// no reference. The qualifiers keep the order in which they were set.
struct Shown {
    std::optional<std::string> name;  // nothing for an entry without a reference
    std::int32_t kind = -1;
    std::vector<std::pair<std::int32_t, host::Bool>> qualifiers;
};

// Each test gets a fresh loaded device, so values set, elements erased and reports collected never
// carry over between tests.
class MenusTest : public ::testing::Test {
protected:
    // Builds a new menu object through the session's object factory and lets the data model fill
    // it by name. The cast yields null for any other object type, and callers dereference the
    // result unchecked.
    std::shared_ptr<refhost::Menu> describe(const std::string& name) {
        host::Ref<host::IDDMenu> obj = session().model.Objects().newMenu();
        device.dataModel().ComputeMenuAttrs(session().kernel, session().model, name, obj);
        return std::dynamic_pointer_cast<refhost::Menu>(obj);
    }
    std::vector<Shown> entries(const std::string& name) { return entriesOf(*describe(name)); }
    // Expects the menu to be filled: menuItems must be a MenuItemList and is dereferenced without
    // a check. Each entry must have had its reference written, even when that reference is null.
    static std::vector<Shown> entriesOf(const refhost::Menu& menu) {
        std::vector<Shown> shown;
        for (const auto& entry : std::dynamic_pointer_cast<refhost::MenuItemList>(menu.menuItems)->entries) {
            const auto& item = dynamic_cast<const refhost::MenuItem&>(*entry);
            EXPECT_TRUE(item.itemRefWritten);
            Shown s;
            if (item.itemRef) {
                s.name = item.itemRef->Name();
                s.kind = item.itemRef->Kind();
            }
            s.qualifiers = item.qualifiers;
            shown.push_back(s);
        }
        return shown;
    }
    std::vector<std::string> names(const std::string& menu) {
        std::vector<std::string> result;
        for (const auto& entry : entries(menu)) {
            result.push_back(entry.name.value_or("<none>"));
        }
        return result;
    }
    // Values are stored as 32-bit integers; the conditional entries compare against these.
    void set(const std::string& variable, int value) {
        session().setValue(variable, host::Variant(static_cast<std::int32_t>(value)));
    }
    // Values that make every conditional entry appear: the group table shows that 1 enables input
    // and S version, and that relay counts 1 and 4 also add the contact group.
    void allGroupsPresent() {
        set("current_input_enabled", 1);
        set("manu_s_version_enabled", 1);
        set("manu_relay_number", 2);
    }
    [[nodiscard]] const std::vector<std::string>& reports() const { return device.session.model.reports(); }
    refhost::Session& session() { return device.session; }

    // The described objects the kernel resolves paths through.
    std::vector<host::Ref<host::IDDElement>>& dynamicVariablesElements() {
        const auto item = session().model.items().find("dynamic_variables", host::kindItemArray);
        const auto array = std::dynamic_pointer_cast<refhost::ItemArray>(item->ArrayView());
        // Returns the live element vector, not a copy, so erasing from it changes what later path
        // resolutions find.
        return std::dynamic_pointer_cast<refhost::ElementList>(array->elements)->entries;
    }
    // Also returns the live member list; tests remove members from it to make dynamic paths fail.
    std::vector<host::Ref<host::IDDMember>>& membersOf(const std::string& collection) {
        const auto item = session().model.items().find(collection, host::kindCollection);
        const auto named = std::dynamic_pointer_cast<refhost::NamedCollection>(item->CollectionView());
        return std::dynamic_pointer_cast<refhost::MemberList>(named->members)->entries;
    }
    // Returns a mutable reference so a test can repoint the member's itemRef. Throws when no
    // member has that name.
    refhost::Member& member(const std::string& collection, const std::string& name) {
        for (const auto& entry : membersOf(collection)) {
            auto& m = dynamic_cast<refhost::Member&>(*entry);
            if (m.name == name) {
                return m;
            }
        }
        throw std::invalid_argument("no member " + name);
    }

    // The device is built with this log so calls can be counted;
    // TheErrorReporterIsAskedForOnlyToReport turns it on before counting.
    refhost::CallLogPtr log = std::make_shared<refhost::CallLog>();
    // Declared after log on purpose: members are initialised in declaration order, so log already
    // exists when device receives it.
    support::LoadedDevice device{log};
};

// Expected qualifier pairs. ElementsAre compares them in order, so DV, RO is a different result
// from RO, DV.
constexpr auto DV = std::pair<std::int32_t, host::Bool>{host::qualifierDisplayValue, host::True};
constexpr auto RO = std::pair<std::int32_t, host::Bool>{host::qualifierReadOnly, host::True};

// Loading registers the menus without computing them, so each has no label and a null item list
// until ComputeMenuAttrs runs for it.
TEST_F(MenusTest, RegistersThirtySevenMenusInOrderWithNothingElseSet) {
    std::vector<std::string> registered;
    for (const auto& item : session().model.items().inOrder()) {
        if (item->ItemRef()->Kind() == host::kindMenu) {
            registered.push_back(item->ItemRef()->Name());
            const auto& menu =
                dynamic_cast<const refhost::Menu&>(*std::static_pointer_cast<refhost::Item>(item)->object);
            EXPECT_FALSE(menu.label.has_value());
            EXPECT_EQ(menu.menuItems, nullptr);
        }
    }
    EXPECT_THAT(
        registered,
        ElementsAre("root_menu", "hart_output", "offline_root_menu", "device_data", "menu_status_display",
                    "menu_pv_ranges", "matrix_menu", "matrix_menu_offline", "group_setup1_menu",
                    "group_setup1_menu_offline", "menu_manu_mode", "group_setup2_menu", "group_input_menu",
                    "group_output_menu", "group_output_menu_offline", "group_contact_menu",
                    "group_contact_menu_offline", "group_check_menu", "group_check_menu_offline", "group_alarm_menu",
                    "group_service_menu", "group_service_menu_offline", "menu_reset_device", "group_user_info_menu",
                    "hot_key", "upload_variables", "UPLOAD_MENU_DTM", "DTMUploadDownloadMenu", "__RIR__connection_menu",
                    "menu_Observe", "menu_Diagnosis", "menu_Header", "menu_Print_Online", "menu_Print_Offline",
                    "menu_Reset", "menu_Lock", "menu_Simulation"));
}

// Labels come back as the raw text, language segments included. A null label is distinct from an
// empty string. The online and offline service menus differ by one entry (9 against 8).
TEST_F(MenusTest, EveryMenuHasItsLabelAndEntryCountWhenEveryConditionHolds) {
    allGroupsPresent();
    struct Case {
        std::string name;
        std::optional<std::string> label;
        std::size_t count;
        std::string first;
        std::string last;
    };
    const std::vector<Case> cases = {
        {"root_menu", "Online", 2, "matrix_menu", "device_data"},
        {"hart_output", "HART output|fr|Sortie HART|de|HART Ausgang|kt|.b.HART .e.syuturyoku", 4, "polling_address",
         "burst_command_number"},
        {"offline_root_menu", "Offline", 2, "matrix_menu_offline", "device_data"},
        {"device_data", "Device data|de|Geraetedaten", 9, "tag", "transmitter_revision"},
        {"menu_status_display", "Status|fr|Etat|de|Zustand|kt|sute-tasu", 4, "xmtr_specific_status_0",
         "xmtr_specific_status_3"},
        {"menu_pv_ranges", "Limits|de|Grenzwerte", 3, "meas_upper_range_value", "meas_percent_range"},
        {"matrix_menu", "Matrix group sel.|de|Matixgruppenwahl", 9, "group_setup1_menu", "group_user_info_menu"},
        {"matrix_menu_offline", "Matrix group sel.|de|Matixgruppenwahl", 9, "group_setup1_menu_offline",
         "group_user_info_menu"},
        {"group_setup1_menu", "Setup 1|de|Setup 1", 10, "manu_meas_value_main", "manu_pv_offset"},
        {"group_setup1_menu_offline", "Setup 1|de|Setup 1", 10, "manu_meas_value_main", "manu_pv_offset"},
        {"menu_manu_mode", "Set oper.mode|de|Betriebsart einstellen", 3, "meth_manu_mode_pH",
         "meth_manu_mode_ORP_proc"},
        {"group_setup2_menu", "Setup 2|de|Setup 2", 5, "manu_temp_compensation", "manu_temperature_offset"},
        {"group_input_menu", "Current input|de|Stromeingang", 7, "manu_input_control_switch",
         "manu_input_intusion_ampl"},
        {"group_output_menu", "Analog output|de|Stromausgang", 16, "manu_output_select_output",
         "manu_output_tab_status"},
        {"group_output_menu_offline", "Analog output|de|Stromausgang", 16, "manu_output_select_output",
         "manu_output_tab_status"},
        {"group_contact_menu", "Contact|de|Kontakt", 43, "manu_relay_select_relay", "manu_relay_neutra_process_type"},
        {"group_contact_menu_offline", "Contact|de|Kontakt", 43, "manu_relay_select_relay",
         "manu_relay_neutra_process_type"},
        {"group_check_menu", "Check", 12, "manu_check_meas_electr_alarm", "manu_check_target_value"},
        {"group_check_menu_offline", "Check", 12, "manu_check_meas_electr_alarm", "manu_check_target_value"},
        {"group_alarm_menu", "Alarm", 9, "phys_actual_error_code", "manu_alarm_cleaning_trigger"},
        {"group_service_menu", "Service", 9, "manu_hold_configuration", "transmitter_type"},
        {"group_service_menu_offline", "Service", 8, "manu_hold_configuration", "transmitter_type"},
        {"menu_reset_device", "Default values|de|Werkswerte", 2, "meth_sensor_reset", "meth_general_reset"},
        {"group_user_info_menu", "User information|de|Benutzerinformation", 4, "tag", "manu_Serial_No"},
        {"hot_key", "Hot key|fr|Touche rapide|de|Blitztaste|kt|holtutoki-", 7, "meth_access_device",
         "manu_alarm_enable_code"},
        {"upload_variables", "Write variables|de|Variablen", 1, "manu_alarm_enable_code", "manu_alarm_enable_code"},
        {"UPLOAD_MENU_DTM", "Offline", 4, "tag", "date"},
        {"DTMUploadDownloadMenu", std::nullopt, 152, "manu_alarm_enable_code", "meas_damping_value"},
        {"__RIR__connection_menu", "Communication|de|Kommunikation", 5, "tag", "__RIR__RefreshOnConnect"},
        {"menu_Observe", "Observe", 3, "meas_analog_value", "manu_meas_value_temperature"},
        {"menu_Diagnosis", "Diagnosis", 6, "__RIR__ResetCCFMethod", "xmtr_specific_status_3"},
        {"menu_Header", "Header", 7, "device_type", "write_protect"},
        {"menu_Print_Online", std::nullopt, 2, "matrix_menu", "device_data"},
        {"menu_Print_Offline", std::nullopt, 2, "matrix_menu_offline", "device_data"},
        {"menu_Reset", "Reset", 4, "manu_reset_device", "master_reset_method"},
        {"menu_Lock", "|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO", 1,
         "manu_alarm_enable_code", "manu_alarm_enable_code"},
        {"menu_Simulation", "Simulation", 2, "manu_output_select_type", "manu_output_sim_value"},
    };
    // Keeps the table in step with the 37 registered menus.
    ASSERT_EQ(cases.size(), 37U);
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.name);
        const auto menu = describe(expected.name);
        EXPECT_EQ(menu->label, expected.label);
        const auto shown = names(expected.name);
        // Asserting the size first keeps front() and back() off an empty list.
        ASSERT_EQ(shown.size(), expected.count);
        EXPECT_EQ(shown.front(), expected.first);
        EXPECT_EQ(shown.back(), expected.last);
    }
    EXPECT_THAT(reports(), IsEmpty());
}

// An entry's kind is the kind of the item it refers to: a submenu, methods, or a method followed
// by variables.
TEST_F(MenusTest, EntriesCarryTheKindOfWhatTheyShow) {
    const auto root = entries("root_menu");
    EXPECT_EQ(root[0].kind, host::kindMenu);
    for (const auto& entry : entries("menu_manu_mode")) {
        EXPECT_EQ(entry.kind, host::kindMethod);
    }
    const auto diagnosis = entries("menu_Diagnosis");
    EXPECT_EQ(diagnosis[0].kind, host::kindMethod);
    EXPECT_EQ(diagnosis[1].kind, host::kindVariable);
}

// When an entry has both qualifiers, DisplayValue comes before ReadOnly; entries can also carry
// either one alone or neither.
TEST_F(MenusTest, QualifiersAreSetDisplayValueFirst) {
    const auto deviceData = entries("device_data");
    EXPECT_EQ(*deviceData[4].name, "device_id");
    EXPECT_THAT(deviceData[4].qualifiers, ElementsAre(DV, RO));
    EXPECT_EQ(*deviceData[5].name, "final_assembly_number");
    EXPECT_THAT(deviceData[5].qualifiers, ElementsAre(RO));
    EXPECT_THAT(deviceData[0].qualifiers, ElementsAre(DV));
    EXPECT_THAT(deviceData[1].qualifiers, IsEmpty());

    const auto offline = entries("group_output_menu_offline");
    EXPECT_THAT(offline[0].qualifiers, ElementsAre(DV, RO));
    EXPECT_THAT(offline[3].qualifiers, ElementsAre(RO));
}

// Each condition inserts its group at a fixed place: input after setup 2, check after alarm, and
// contact after check. For example 1, 1, 1 gives all nine groups. The offline list swaps in
// _offline variants, except for setup 2, input, alarm and user info.
TEST_F(MenusTest, GroupSelectionFollowsTheThreeConditions) {
    struct Case {
        int input;
        int sVersion;
        int relays;
        std::vector<std::string> online;
        std::vector<std::string> offline;
    };
    const std::vector<Case> cases = {
        {0,
         0,
         0,
         {"group_setup1_menu", "group_setup2_menu", "group_output_menu", "group_alarm_menu", "group_service_menu",
          "group_user_info_menu"},
         {"group_setup1_menu_offline", "group_setup2_menu", "group_output_menu_offline", "group_alarm_menu",
          "group_service_menu_offline", "group_user_info_menu"}},
        {1,
         0,
         0,
         {"group_setup1_menu", "group_setup2_menu", "group_input_menu", "group_output_menu", "group_alarm_menu",
          "group_service_menu", "group_user_info_menu"},
         {"group_setup1_menu_offline", "group_setup2_menu", "group_input_menu", "group_output_menu_offline",
          "group_alarm_menu", "group_service_menu_offline", "group_user_info_menu"}},
        {0,
         1,
         0,
         {"group_setup1_menu", "group_setup2_menu", "group_output_menu", "group_alarm_menu", "group_check_menu",
          "group_service_menu", "group_user_info_menu"},
         {"group_setup1_menu_offline", "group_setup2_menu", "group_output_menu_offline", "group_alarm_menu",
          "group_check_menu_offline", "group_service_menu_offline", "group_user_info_menu"}},
        {0,
         0,
         4,
         {"group_setup1_menu", "group_setup2_menu", "group_output_menu", "group_alarm_menu", "group_contact_menu",
          "group_service_menu", "group_user_info_menu"},
         {"group_setup1_menu_offline", "group_setup2_menu", "group_output_menu_offline", "group_alarm_menu",
          "group_contact_menu_offline", "group_service_menu_offline", "group_user_info_menu"}},
        {1,
         1,
         1,
         {"group_setup1_menu", "group_setup2_menu", "group_input_menu", "group_output_menu", "group_alarm_menu",
          "group_check_menu", "group_contact_menu", "group_service_menu", "group_user_info_menu"},
         {"group_setup1_menu_offline", "group_setup2_menu", "group_input_menu", "group_output_menu_offline",
          "group_alarm_menu", "group_check_menu_offline", "group_contact_menu_offline", "group_service_menu_offline",
          "group_user_info_menu"}},
        // Only the exact values count: 2 is neither 1 nor "enabled".
        {2,
         2,
         0,
         {"group_setup1_menu", "group_setup2_menu", "group_output_menu", "group_alarm_menu", "group_service_menu",
          "group_user_info_menu"},
         {"group_setup1_menu_offline", "group_setup2_menu", "group_output_menu_offline", "group_alarm_menu",
          "group_service_menu_offline", "group_user_info_menu"}},
    };
    // All three values are set in every case, so no case inherits a value from the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "input " << c.input << ", s-version " << c.sVersion << ", relays " << c.relays);
        set("current_input_enabled", c.input);
        set("manu_s_version_enabled", c.sVersion);
        set("manu_relay_number", c.relays);
        EXPECT_EQ(names("matrix_menu"), c.online);
        EXPECT_EQ(names("matrix_menu_offline"), c.offline);
    }
}

TEST_F(MenusTest, EmptyValuesCompareAsZero) {
    // A fresh host holds no values: no current input, no S version, no relays.
    EXPECT_EQ(names("matrix_menu").size(), 6U);
    EXPECT_EQ(names("DTMUploadDownloadMenu").size(), 145U);
}

// With input on, the seven input entries sit at positions 52 to 58, right after
// current_input_enabled at 51. Removing exactly them gives the disabled list (152 - 7 = 145),
// which proves no other upload entry depends on this value.
TEST_F(MenusTest, UploadDownloadMenuHasTheCurrentInputEntriesOnlyWhenEnabled) {
    const std::vector<std::string> inputEntries = {"manu_input_control_switch",  "manu_input_switch_off_delay",
                                                   "manu_input_switch_on_delay", "manu_input_off_limit",
                                                   "manu_input_switch_off_dir",  "manu_input_PID_control",
                                                   "manu_input_intusion_ampl"};
    set("current_input_enabled", 0);
    const auto without = names("DTMUploadDownloadMenu");
    set("current_input_enabled", 1);
    const auto with = names("DTMUploadDownloadMenu");
    ASSERT_EQ(with.size(), 152U);
    ASSERT_EQ(without.size(), 145U);
    EXPECT_EQ(with[51], "current_input_enabled");
    EXPECT_EQ(std::vector<std::string>(with.begin() + 52, with.begin() + 59), inputEntries);
    auto expectedWithout = with;
    expectedWithout.erase(expectedWithout.begin() + 52, expectedWithout.begin() + 59);
    EXPECT_EQ(without, expectedWithout);
    // The upload menu never gets a label, whatever the value.
    EXPECT_EQ(describe("DTMUploadDownloadMenu")->label, std::nullopt);
}

// Counts kernel resolutions around each call. The matrix menu costs 3, one for each condition, and
// repeating a value read is not cached.
TEST_F(MenusTest, EachConditionalEntryReadsItsValueAnew) {
    const auto before = session().kernel.resolutions();
    describe("DTMUploadDownloadMenu");
    EXPECT_EQ(session().kernel.resolutions() - before, 7);  // one read per conditional entry, nothing cached
    const auto middle = session().kernel.resolutions();
    describe("matrix_menu");
    EXPECT_EQ(session().kernel.resolutions() - middle, 3);
}

// These entries reach their variables through the dynamic_variables array and the meas_var
// members, as the next tests show by removing one or the other. Hot key entries 1 to 5 are
// read-only display values and entry 6 has no qualifiers.
TEST_F(MenusTest, DynamicVariablePathsResolveToTheCollectionsMembers) {
    const auto ranges = entries("menu_pv_ranges");
    ASSERT_EQ(ranges.size(), 3U);
    EXPECT_EQ(ranges[0].name, "meas_upper_range_value");
    EXPECT_EQ(ranges[1].name, "meas_lower_range_value");
    EXPECT_EQ(ranges[2].name, "meas_percent_range");
    EXPECT_EQ(ranges[0].kind, host::kindVariable);

    const auto hotKey = entries("hot_key");
    ASSERT_EQ(hotKey.size(), 7U);
    EXPECT_EQ(hotKey[0].name, "meth_access_device");
    EXPECT_EQ(hotKey[1].name, "manu_meas_value_main");
    EXPECT_EQ(hotKey[2].name, "manu_meas_value_temperature");
    EXPECT_EQ(hotKey[3].name, "meas_analog_value");
    EXPECT_EQ(hotKey[4].name, "meas_percent_range");
    for (std::size_t i = 1; i <= 5; ++i) {
        EXPECT_THAT(hotKey[i].qualifiers, ElementsAre(DV, RO)) << i;
    }
    EXPECT_THAT(hotKey[6].qualifiers, IsEmpty());
    EXPECT_THAT(reports(), IsEmpty());
}

// Compared verbatim with the model's reports. The 4527 to 4529 texts come from menu_pv_ranges
// entries and the 4940 and 4942 texts from hot_key entries in the tests below.
const std::string nothing4527 = "2A/4D/0205/Didivudi_VIV2O3:4527, 40: reference evaluates to Nothing";
const std::string nothing4528 = "2A/4D/0205/Didivudi_VIV2O3:4528, 40: reference evaluates to Nothing";
const std::string nothing4529 = "2A/4D/0205/Didivudi_VIV2O3:4529, 40: reference evaluates to Nothing";
const std::string nothing4940 = "2A/4D/0205/Didivudi_VIV2O3:4940, 40: reference evaluates to Nothing";
const std::string nothing4942 = "2A/4D/0205/Didivudi_VIV2O3:4942, 40: reference evaluates to Nothing";
const std::string wrongKind4527 =
    "2A/4D/0205/Didivudi_VIV2O3:4527, 40: reference must evaluate to variables, menus, edit displays, or methods ";

// Without element 2, hot_key entry 2 reports the same text twice. It is still appended with its
// qualifiers but without a reference, so the count stays 7 and its neighbours keep their
// positions.
TEST_F(MenusTest, MissingElementReportsTwiceAndAppendsAnEntryWithoutReference) {
    auto& elements = dynamicVariablesElements();
    elements.erase(elements.begin() + 1);  // no element 2
    const auto hotKey = entries("hot_key");
    EXPECT_THAT(reports(), ElementsAre(nothing4940, nothing4940));
    ASSERT_EQ(hotKey.size(), 7U);
    EXPECT_FALSE(hotKey[2].name.has_value());
    EXPECT_THAT(hotKey[2].qualifiers, ElementsAre(DV, RO));
    EXPECT_EQ(hotKey[1].name, "manu_meas_value_main");
    EXPECT_EQ(hotKey[3].name, "meas_analog_value");
    EXPECT_EQ(hotKey[6].name, "manu_alarm_enable_code");
}

// Every range entry goes through the first element, so all three fail, each reporting twice: 6
// reports.
TEST_F(MenusTest, MissingFirstElementFailsEveryRangeEntry) {
    auto& elements = dynamicVariablesElements();
    elements.erase(elements.begin());
    const auto ranges = entries("menu_pv_ranges");
    EXPECT_THAT(reports(), ElementsAre(nothing4527, nothing4527, nothing4528, nothing4528, nothing4529, nothing4529));
    ASSERT_EQ(ranges.size(), 3U);
    for (const auto& entry : ranges) {
        EXPECT_FALSE(entry.name.has_value());
    }
}

// A missing member gives one report per failing entry, not two. Reports accumulate across calls,
// so the second check still holds the first text.
TEST_F(MenusTest, MissingMemberReportsOnce) {
    auto& members = membersOf("meas_var");
    members.erase(
        std::remove_if(members.begin(), members.end(),
                       [](const auto& m) { return dynamic_cast<refhost::Member&>(*m).name == "PERCENT_RANGE"; }),
        members.end());
    const auto ranges = entries("menu_pv_ranges");
    EXPECT_THAT(reports(), ElementsAre(nothing4529));
    EXPECT_EQ(ranges[1].name, "meas_lower_range_value");
    EXPECT_FALSE(ranges[2].name.has_value());

    const auto hotKey = entries("hot_key");
    EXPECT_THAT(reports(), ElementsAre(nothing4529, nothing4942));
    EXPECT_FALSE(hotKey[4].name.has_value());
}

// The device's model, but the host has no error reporter to give.
class ModelWithoutReporter final : public host::IComponentModel {
public:
    // Holds only a reference, so the wrapped model must outlive this object. Every call except
    // ErrorReporter is forwarded.
    explicit ModelWithoutReporter(host::IComponentModel& model) : model_(model) {}
    host::Ref<host::IDDItemCollection> Items() override { return model_.Items(); }
    host::Ref<host::IDDErrorReporter> ErrorReporter() override { return nullptr; }
    host::Ref<host::IDDMethodContext> MethodContext(host::Ref<host::IDDObject>& run, const std::string& name) override {
        return model_.MethodContext(run, name);
    }
    host::IHostObjects& Objects() override { return model_.Objects(); }

private:
    host::IComponentModel& model_;
};

// Counts how often the reporter is fetched. Paths that resolve never fetch it. With the first
// element gone, it is fetched 6 times, once for each of the 6 reports.
TEST_F(MenusTest, TheErrorReporterIsAskedForOnlyToReport) {
    const auto reporterReads = [&] {
        return std::count(log->calls.begin(), log->calls.end(), "ComponentModel.ErrorReporter");
    };
    log->enabled = true;
    describe("menu_pv_ranges");
    describe("hot_key");
    EXPECT_EQ(reporterReads(), 0);

    auto& elements = dynamicVariablesElements();
    elements.erase(elements.begin());
    describe("menu_pv_ranges");
    EXPECT_EQ(reporterReads(), 6);
    EXPECT_EQ(reports().size(), 6U);
}

// With a null reporter and every path resolving, the call neither throws nor drops entries, and
// the lists match the normal ones.
TEST_F(MenusTest, AHostWithoutErrorReporterGetsTheCheckedEntriesWhenAllResolve) {
    ModelWithoutReporter model(session().model);
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"menu_pv_ranges", {"meas_upper_range_value", "meas_lower_range_value", "meas_percent_range"}},
        {"hot_key",
         {"meth_access_device", "manu_meas_value_main", "manu_meas_value_temperature", "meas_analog_value",
          "meas_percent_range", "write_protect", "manu_alarm_enable_code"}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        host::Ref<host::IDDMenu> obj = session().model.Objects().newMenu();
        ASSERT_NO_THROW(device.dataModel().ComputeMenuAttrs(session().kernel, model, name, obj));
        std::vector<std::string> shown;
        for (const auto& entry : entriesOf(dynamic_cast<const refhost::Menu&>(*obj))) {
            shown.push_back(entry.name.value_or("<none>"));
        }
        EXPECT_EQ(shown, expected);
    }
}

// A command and a method are registered first so that every kind has an item to point at. Only
// menus, methods and variables are accepted.
TEST_F(MenusTest, ResolvedItemsOfOtherKindsReportTheirText) {
    // Items of every kind for a member to point at.
    auto& objects = session().model.Objects();
    core::registerItem(session().model, objects.newHartCommand(), "a_command", host::kindCommand);
    core::registerItem(session().model, objects.newMethod(), "a_method", host::kindMethod);
    struct Case {
        std::string item;
        std::int32_t kind;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"a_command", host::kindCommand, false},
        {"refresh_main", host::kindRefreshRelation, false},
        {"units_meas_value", host::kindUnitRelation, false},
        {"variable_array_main", host::kindItemArray, false},
        {"temp_var", host::kindCollection, false},
        {"device_data", host::kindMenu, true},
        {"a_method", host::kindMethod, true},
        {"meas_upper_range_value", host::kindVariable, true},
    };
    auto& upperRange = member("meas_var", "UPPER_RANGE_VALUE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Repoints the first range member at each case's item; the kind checked is the one given
        // to the reference here.
        upperRange.itemRef = core::newRef(objects, c.item, c.kind);
        const auto reportsBefore = reports().size();
        const auto ranges = entries("menu_pv_ranges");
        ASSERT_EQ(ranges.size(), 3U);
        if (c.accepted) {
            EXPECT_EQ(reports().size(), reportsBefore);
            EXPECT_EQ(ranges[0].name, c.item);
            EXPECT_EQ(ranges[0].kind, c.kind);
        } else {
            // A wrong kind reports once, with its own text, and leaves entry 0 without a
            // reference. Entry 1 is unaffected each time.
            ASSERT_EQ(reports().size(), reportsBefore + 1);
            EXPECT_EQ(reports().back(), wrongKind4527);
            EXPECT_FALSE(ranges[0].name.has_value());
        }
        EXPECT_EQ(ranges[1].name, "meas_lower_range_value");
    }
}

// These entries go through the DTMData collection: the tag carries no qualifiers and the polling
// address is read-only.
TEST_F(MenusTest, ConnectionMenuShowsTheTagAndAddressThroughDtmData) {
    const auto connection = entries("__RIR__connection_menu");
    ASSERT_EQ(connection.size(), 5U);
    EXPECT_EQ(connection[0].name, "tag");
    EXPECT_EQ(connection[0].kind, host::kindVariable);
    EXPECT_THAT(connection[0].qualifiers, IsEmpty());
    EXPECT_EQ(connection[1].name, "polling_address");
    EXPECT_THAT(connection[1].qualifiers, ElementsAre(RO));
    EXPECT_EQ(connection[2].name, "__RIR__DynAvailTime");
}

// A missing DTMData member makes the call throw host::Failure instead of reporting. The label and
// the one entry already written stay, and no report is added.
TEST_F(MenusTest, AMissingDtmDataMemberFailsTheCallAndKeepsTheEntriesBefore) {
    auto& members = membersOf("DTMData");
    members.pop_back();  // no "ADDRESSNr"
    host::Ref<host::IDDMenu> obj = session().model.Objects().newMenu();
    EXPECT_THROW(device.dataModel().ComputeMenuAttrs(session().kernel, session().model, "__RIR__connection_menu", obj),
                 host::Failure);
    const auto& menu = dynamic_cast<const refhost::Menu&>(*obj);
    EXPECT_EQ(menu.label, "Communication|de|Kommunikation");
    const auto shown = entriesOf(menu);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].name, "tag");
    EXPECT_THAT(reports(), IsEmpty());
}

// The second call installs a new list object with 9 entries, not 18, so entries are never appended
// to the previous list.
TEST_F(MenusTest, RepeatedCallsReplaceTheEntryList) {
    host::Ref<host::IDDMenu> obj = session().model.Objects().newMenu();
    device.dataModel().ComputeMenuAttrs(session().kernel, session().model, "device_data", obj);
    const auto first = obj->get_MenuItems();
    device.dataModel().ComputeMenuAttrs(session().kernel, session().model, "device_data", obj);
    EXPECT_NE(obj->get_MenuItems(), first);
    EXPECT_EQ(entriesOf(dynamic_cast<const refhost::Menu&>(*obj)).size(), 9U);
}

// Names are matched exactly: empty, a different case, a trailing space, an unregistered name, and
// "tag", which names no menu. Each leaves the menu unset, with no report and no exception.
TEST_F(MenusTest, UnknownNamesLeaveTheMenuUntouched) {
    for (const std::string name : {"", "Root_menu", "root_menu ", "menu_lock", "__RIR__process_variables", "tag"}) {
        SCOPED_TRACE(name);
        const auto menu = describe(name);
        EXPECT_FALSE(menu->label.has_value());
        EXPECT_EQ(menu->menuItems, nullptr);
    }
    EXPECT_THAT(reports(), IsEmpty());
}

}  // namespace
