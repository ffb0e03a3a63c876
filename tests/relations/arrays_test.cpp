// Item arrays and collections: registration, the contents of every array and
// collection, fresh lists per call, and resolution through the host kernel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "refhost/model.hpp"
#include "relations/relations.hpp"
#include "support/device.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// An item reduced to its registered name and kind. The defaulted equality lets whole vectors be
// compared with EXPECT_EQ.
struct Registered {
    std::string name;
    std::int32_t kind;
    bool operator==(const Registered&) const = default;
};

// Reads model.items().inOrder() directly, so a comparison with an expected vector checks
// registration order as well as membership.
std::vector<Registered> registeredItems(const refhost::ComponentModel& model) {
    std::vector<Registered> items;
    for (const auto& item : model.items().inOrder()) {
        items.push_back({item->ItemRef()->Name(), item->ItemRef()->Kind()});
    }
    return items;
}

// The fixture holds a bare ComponentModel and a Kernel over its items, with no device loaded. The
// relations functions are called directly on them, not through a session.
class ArraysTest : public ::testing::Test {
protected:
    // A new item array is created in the model's object store and filled by name through
    // relations::describeArray. It is then cast back to refhost::ItemArray. An unknown name leaves
    // the object as it was created.
    std::shared_ptr<refhost::ItemArray> describeArray(const std::string& name) {
        auto obj = model.Objects().newItemArray();
        relations::describeArray(kernel, model, name, obj);
        return std::dynamic_pointer_cast<refhost::ItemArray>(obj);
    }
    // The same pattern for collections: create, let relations::describeCollection fill it by name,
    // then cast to refhost::NamedCollection.
    std::shared_ptr<refhost::NamedCollection> describeCollection(const std::string& name) {
        auto obj = model.Objects().newNamedCollection();
        relations::describeCollection(kernel, model, name, obj);
        return std::dynamic_pointer_cast<refhost::NamedCollection>(obj);
    }
    // Only valid on an array that describeArray has filled. It casts elements to
    // refhost::ElementList and returns that list's entries by reference.
    static const std::vector<host::Ref<host::IDDElement>>& elementsOf(const refhost::ItemArray& array) {
        return std::dynamic_pointer_cast<refhost::ElementList>(array.elements)->entries;
    }
    // Each member list entry is cast to refhost::Member and copied into a new vector, so callers
    // can index members directly.
    static std::vector<std::shared_ptr<refhost::Member>> membersOf(const refhost::NamedCollection& collection) {
        std::vector<std::shared_ptr<refhost::Member>> members;
        for (const auto& member : std::dynamic_pointer_cast<refhost::MemberList>(collection.members)->entries) {
            members.push_back(std::dynamic_pointer_cast<refhost::Member>(member));
        }
        return members;
    }

    // model is declared before kernel, so it is constructed first. The kernel is built from
    // model.items(), and members are initialized in declaration order.
    refhost::ComponentModel model;
    refhost::Kernel kernel{model.items()};
};

// Registration is checked on its own, without describing anything.
TEST_F(ArraysTest, RegistersTheArraysAndCollectionsInOrderWithNothingElseSet) {
    relations::registerArrays(model);
    relations::registerCollections(model);
    const auto items = registeredItems(model);
    // The 22 arrays are registered first, all with kind 8. The three collections follow, with kind
    // 9. The exact sequence is compared, so adding, dropping or reordering any item fails the
    // test.
    const std::vector<Registered> expected = {
        {"variable_array_main", 8},
        {"unit_array_main", 8},
        {"variable_array_manu_mode", 8},
        {"variable_array_manu_mode_1", 8},
        {"variable_array_2_lin", 8},
        {"unit_array_2_lin", 8},
        {"variable_array_2_sim", 8},
        {"unit_array_2_sim", 8},
        {"variable_array_2_tab", 8},
        {"unit_array_2_tab", 8},
        {"variable_array_4_pvtemp", 8},
        {"unit_array_4_pvtemp", 8},
        {"variable_array_4_PID", 8},
        {"unit_array_4_PID", 8},
        {"variable_array_4_timer", 8},
        {"unit_array_4_timer", 8},
        {"variable_array_4_clean", 8},
        {"unit_array_4_clean", 8},
        {"variable_array_4_neutral", 8},
        {"unit_array_4_neutral", 8},
        {"loop_warning_variables", 8},
        {"dynamic_variables", 8},
        {"meas_var", 9},
        {"temp_var", 9},
        {"DTMData", 9},
    };
    EXPECT_EQ(items, expected);
    // Registration must leave every object blank: arrays without help or elements, and collections
    // without a label or members. Those are filled only by describing. Any item that is not an
    // array must be a collection, and the ASSERT stops on anything else.
    for (const auto& item : model.items().inOrder()) {
        if (const auto array = std::dynamic_pointer_cast<refhost::ItemArray>(item->ArrayView())) {
            EXPECT_FALSE(array->help.has_value());
            EXPECT_EQ(array->elements, nullptr);
        } else {
            const auto collection = std::dynamic_pointer_cast<refhost::NamedCollection>(item->CollectionView());
            ASSERT_NE(collection, nullptr);
            EXPECT_FALSE(collection->label.has_value());
            EXPECT_EQ(collection->members, nullptr);
        }
    }
}

// One array's expectation: the index of each element and the name it refers to, kept as parallel
// lists.
struct ArrayCase {
    std::string name;
    std::vector<std::int16_t> indexes;
    std::vector<std::string> items;
};

// Every array: its index list and the names its elements refer to, in list order.
const std::vector<ArrayCase> arrayCases = {
    {"variable_array_main",
     {1,   2,   3,   4,   5,   6,   7,   16,  17,  18,  23,  24,  25,  32,  33,  34,  48,  49,  50,  80,
      81,  82,  83,  84,  85,  86,  96,  97,  98,  99,  113, 114, 115, 116, 117, 118, 119, 120, 128, 129,
      130, 131, 132, 133, 134, 135, 136, 137, 144, 145, 146, 147, 148, 160, 161, 162, 163, 166, 168, 169},
     {"manu_meas_value_temperature",
      "manu_mode",
      "manu_connect_type",
      "manu_temp_sensor",
      "manu_sensor_type",
      "manu_damping_measure_value",
      "manu_frequency",
      "manu_temp_compensation",
      "manu_temperature_MTC_entry",
      "manu_temp_compensation_calib",
      "manu_analog_value",
      "manu_temperature_process_entry",
      "manu_temperature_offset",
      "manu_output_select_output",
      "manu_output2_select_unit",
      "manu_output_select_type",
      "manu_relay_select_relay",
      "manu_relay_function",
      "manu_relay_enabled",
      "manu_input_control_switch",
      "manu_input_switch_off_delay",
      "manu_input_switch_on_delay",
      "manu_input_off_limit",
      "manu_input_switch_off_dir",
      "manu_input_PID_control",
      "manu_input_intusion_ampl",
      "manu_check_meas_electr_alarm",
      "manu_check_ref_electr_alarm",
      "manu_check_ref_electr_threshold",
      "manu_check_IsFET_current",
      "manu_check_alarm_limit",
      "manu_check_alarm_delay",
      "manu_check_lower_alarm_limit",
      "manu_check_upper_alarm_limit",
      "manu_check_proc_monitoring",
      "manu_check_time_alarm_low",
      "manu_check_time_alarm_top",
      "manu_check_target_value",
      "phys_actual_error_code",
      "manu_alarm_contact_type",
      "manu_alarm_delay_unit",
      "manu_alarm_delay",
      "manu_alarm_error_code_select",
      "manu_alarm_error_state",
      "manu_alarm_contact_enabled",
      "manu_alarm_current_enabled",
      "manu_alarm_cleaning_trigger",
      "manu_alarm_enable_code",
      "manu_hold_configuration",
      "manu_hold_time",
      "manu_s_version_enabled",
      "manu_cleaning_function_enabled",
      "manu_reset_device",
      "phys_tag_desc",
      "phys_device_bus_address",
      "manu_SW_version",
      "manu_Serial_No",
      "current_input_enabled",
      "manu_contact_number",
      "manu_relay_number"}},
    {"unit_array_main",
     {1,   2,   3,   4,   5,   6,   7,   16,  17,  18,  23,  24,  25,  32,  33,  34,  48,  49,  50,  80,
      81,  82,  83,  84,  85,  86,  96,  97,  98,  99,  113, 114, 115, 116, 117, 118, 119, 120, 128, 129,
      130, 131, 132, 133, 134, 135, 136, 137, 144, 145, 146, 147, 148, 160, 161, 162, 163, 166, 168, 169},
     {"unit_deg",     "unit_none",
      "unit_none",    "unit_none",
      "unit_none",    "unit_none",
      "unit_none",    "unit_none",
      "unit_deg",     "unit_none",
      "unit_mV",      "unit_deg",
      "unit_deg",     "unit_none",
      "unit_none",    "unit_none",
      "unit_none",    "unit_none",
      "unit_none",    "unit_none",
      "unit_sec",     "unit_sec",
      "unit_percent", "unit_none",
      "unit_none",    "unit_percent",
      "unit_none",    "unit_none",
      "unit_kOhm",    "unit_mA",
      "unit_none",    "unit_manu_alarm_delay",
      "unit_pH",      "unit_pH",
      "unit_none",    "unit_min",
      "unit_min",     "unit_pH",
      "unit_none",    "unit_none",
      "unit_none",    "unit_manu_alarm_delay",
      "unit_none",    "unit_none",
      "unit_none",    "unit_none",
      "unit_none",    "unit_none",
      "unit_none",    "unit_sec",
      "unit_none",    "unit_none",
      "unit_none",    "unit_none",
      "unit_none",    "unit_none",
      "unit_none",    "unit_none",
      "unit_none",    "unit_none"}},
    {"variable_array_manu_mode",
     {0, 8, 9, 36, 37, 38, 64, 65, 68},
     {"manu_meas_value_main", "manu_pv_process_entry", "manu_pv_offset", "manu_output_lin_low_meas",
      "manu_output_lin_high_meas", "manu_output_tab_val_meas", "manu_relay_pv_switch_on", "manu_relay_pv_switch_off",
      "manu_relay_pv_alarm_threshold"}},
    {"variable_array_manu_mode_1", {64}, {"manu_relay_PID_nominal_value"}},
    {"variable_array_2_lin",
     {35, 36, 37},
     {"manu_output_lin_current_range", "manu_output_lin_low_temp", "manu_output_lin_high_temp"}},
    {"unit_array_2_lin", {35, 36, 37}, {"unit_none", "unit_deg", "unit_deg"}},
    {"variable_array_2_sim", {35}, {"manu_output_sim_value"}},
    {"unit_array_2_sim", {35}, {"unit_mA"}},
    {"variable_array_2_tab",
     {35, 36, 37, 38, 39, 40},
     {"manu_output_tab_option", "manu_output_tab_pair_count", "manu_output_tab_pair_select", "manu_output_tab_val_temp",
      "manu_output_tab_val_current", "manu_output_tab_status"}},
    {"unit_array_2_tab",
     {35, 36, 37, 38, 39, 40},
     {"unit_none", "unit_none", "unit_none", "unit_deg", "unit_mA", "unit_none"}},
    {"variable_array_4_pvtemp",
     {64, 65, 68, 69},
     {"manu_relay_temp_switch_on", "manu_relay_temp_switch_off", "manu_relay_temp_alarm_threshold",
      "manu_relay_min_max"}},
    {"unit_array_4_pvtemp", {64, 65, 68, 69}, {"unit_deg", "unit_deg", "unit_deg", "unit_none"}},
    {"variable_array_4_PID",
     {65, 66, 67, 68, 69, 70, 71, 72, 73, 89},
     {"manu_relay_PID_Kp", "manu_relay_PID_Tn", "manu_relay_PID_Tv", "manu_relay_PID_charac", "manu_relay_PID_mode",
      "manu_relay_PID_pulse_period", "manu_relay_PID_pulse_freq", "manu_relay_PID_switch_on_min",
      "manu_relay_PID_basic_load", "manu_relay_PID_process_type"}},
    {"unit_array_4_PID",
     {65, 66, 67, 68, 69, 70, 71, 72, 73, 89},
     {"unit_none", "unit_min", "unit_min", "unit_none", "unit_none", "unit_sec", "unit_none", "unit_sec",
      "unit_percent", "unit_none"}},
    {"variable_array_4_timer",
     {64, 65, 66},
     {"manu_relay_timer_clean_time", "manu_relay_timer_pause_time", "manu_relay_timer_pause_time_min"}},
    {"unit_array_4_timer", {64, 65, 66}, {"unit_sec", "unit_min", "unit_min"}},
    {"variable_array_4_clean",
     {64, 65, 66, 67, 68, 69, 70, 71},
     {"manu_relay_clean_start_pulse", "manu_relay_clean_start_time", "manu_relay_clean_time",
      "manu_relay_clean_after_time", "manu_relay_clean_cycles", "manu_relay_clean_time_pause",
      "manu_relay_clean_time_pause_min", "manu_relay_clean_economy"}},
    {"unit_array_4_clean",
     {64, 65, 66, 67, 68, 69, 70, 71},
     {"unit_none", "unit_sec", "unit_sec", "unit_sec", "unit_none", "unit_min", "unit_min", "unit_none"}},
    {"variable_array_4_neutral",
     {64, 65, 66, 67, 68, 69, 70, 71, 72},
     {"manu_relay_neutra_nominal_value", "manu_relay_neutra_Kp", "manu_relay_neutra_Tn", "manu_relay_neutra_Tv",
      "manu_relay_neutra_mode", "manu_relay_neutra_pulse_period", "manu_relay_neutra_pulse_freq",
      "manu_relay_neutra_switch_on_min", "manu_relay_neutra_process_type"}},
    {"unit_array_4_neutral",
     {64, 65, 66, 67, 68, 69, 70, 71, 72},
     {"unit_pH", "unit_none", "unit_min", "unit_min", "unit_pH", "unit_sec", "unit_none", "unit_sec", "unit_none"}},
    {"loop_warning_variables",
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
     {"meas_upper_range_value", "meas_lower_range_value", "meas_damping_value", "manu_output_select_type",
      "manu_output_lin_current_range", "manu_output_lin_low_meas", "manu_output_lin_low_temp",
      "manu_output_lin_high_meas", "manu_output_lin_high_temp", "manu_output_sim_value"}},
    {"dynamic_variables", {1, 2}, {"meas_var", "temp_var"}},
};

TEST_F(ArraysTest, EveryArrayHasItsIndexesAndItemsInAscendingOrder) {
    // The count keeps this table in step with the 22 arrays the registration test expects.
    ASSERT_EQ(arrayCases.size(), 22U);
    for (const auto& expected : arrayCases) {
        SCOPED_TRACE(expected.name);
        // Index i pairs with item i, so the two lists must be the same length before they are
        // compared.
        ASSERT_EQ(expected.indexes.size(), expected.items.size());
        const auto array = describeArray(expected.name);
        std::vector<std::int16_t> indexes;
        std::vector<std::string> items;
        // Indexes and names are read in the array's own list order. Comparing them with the
        // ascending expected lists checks both the order and the pairing of each index with its
        // item.
        for (const auto& entry : elementsOf(*array)) {
            const auto& element = dynamic_cast<const refhost::Element&>(*entry);
            indexes.push_back(element.get_Index());
            items.push_back(element.itemRef->Name());
            // dynamic_variables is the only array whose elements refer to collections and carry
            // texts. Every other array points at variables, and each element's description and
            // help are empty.
            const bool dynamic = expected.name == "dynamic_variables";
            EXPECT_EQ(element.itemRef->Kind(), dynamic ? host::kindCollection : host::kindVariable);
            if (!dynamic) {
                EXPECT_EQ(element.description, "");
                EXPECT_EQ(element.help, "");
            }
        }
        EXPECT_EQ(indexes, expected.indexes);
        EXPECT_EQ(items, expected.items);
        // Help is set on exactly one array, dynamic_variables, and left unset on all the others.
        EXPECT_EQ(array->help.has_value(), expected.name == "dynamic_variables");
    }
}

// The texts are multilingual strings: an English opening followed by sections introduced by the
// markers "|fr|", "|de|" and "|kt|". The checks fix the English opening and look for the markers.
TEST_F(ArraysTest, DynamicVariablesCarryHelpAndElementTexts) {
    const auto array = describeArray("dynamic_variables");
    EXPECT_THAT(*array->help, StartsWith("Dynamic Variable- Digital measurement that changes with respect to time "
                                         "without user intervention.|fr|"));
    EXPECT_THAT(*array->help, HasSubstr("|de|"));
    EXPECT_THAT(*array->help, HasSubstr("|kt|"));
    const auto& elements = elementsOf(*array);
    ASSERT_EQ(elements.size(), 2U);
    const auto& pv = dynamic_cast<const refhost::Element&>(*elements[0]);
    const auto& sv = dynamic_cast<const refhost::Element&>(*elements[1]);
    // Element descriptions are compared whole. The PV element's text is the same string as
    // meas_var's label, and the SV element's is the same as temp_var's.
    EXPECT_EQ(pv.description, "PV|fr|VP|de|PV|kt|.b.PV.e.");
    EXPECT_EQ(sv.description, "SV|fr|SV|de|SV|kt|.b.SV.e.");
    EXPECT_THAT(*pv.help, StartsWith("Primary Variable- Digital representation that tracks the Analog Output(if it "
                                     "exists) Number 1, under normal operating modes.|fr|"));
    EXPECT_THAT(*sv.help, StartsWith("Secondary Variable- Digital representation that tracks the Analog Output(if it "
                                     "exists) Number 2, under normal operating modes.|fr|"));
}

// The order of the sections in a multilingual text, as markers found in it.
std::vector<std::string> sectionsOf(const std::string& text) {
    // Markers are reported in the fixed order fr, de, kt and only by whether they are present. The
    // result shows which sections a text has, not where each one sits in it.
    std::vector<std::string> sections;
    for (const char* marker : {"|fr|", "|de|", "|kt|"}) {
        if (const auto at = text.find(marker); at != std::string::npos) {
            sections.push_back(marker);
        }
    }
    return sections;
}

TEST_F(ArraysTest, MeasVarHasItsFifteenMembersWithTexts) {
    // meas_var's label is exactly the description of the PV element that refers to it.
    const auto collection = describeCollection("meas_var");
    EXPECT_EQ(collection->label, "PV|fr|VP|de|PV|kt|.b.PV.e.");
    // The fifteen members in list order, each with the variable it refers to. DIGITAL_UNITS and
    // RANGE_UNITS both refer to meas_value_units.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DIGITAL_UNITS", "meas_value_units"},
        {"DIGITAL_VALUE", "manu_meas_value_main"},
        {"ANALOG_VALUE", "meas_analog_value"},
        {"PERCENT_RANGE", "meas_percent_range"},
        {"SENSOR_UNITS", "meas_sensor_units"},
        {"UPPER_SENSOR_LIMIT", "meas_upper_sensor_limit"},
        {"LOWER_SENSOR_LIMIT", "meas_lower_sensor_limit"},
        {"MINIMUM_SPAN", "meas_minimum_span"},
        {"SENSOR_SERIAL_NUMBER", "meas_sensor_serial_number"},
        {"ALARM_CODE", "meas_alarm_select"},
        {"TRANSFER_FUNCTION", "meas_transfer_function"},
        {"RANGE_UNITS", "meas_value_units"},
        {"UPPER_RANGE_VALUE", "meas_upper_range_value"},
        {"LOWER_RANGE_VALUE", "meas_lower_range_value"},
        {"DAMPING_VALUE", "meas_damping_value"},
    };
    // The expected English opening of each member's description, in member order. DIGITAL_VALUE's
    // entry is empty, and that member's description must then be the empty text.
    const std::vector<std::string> descriptions = {"Unit",       "",          "AO",       "% rnge",   "Snsr unit",
                                                   "USL",        "LSL",       "Min span", "Snsr s/n", "AO Alrm typ",
                                                   "Xfer fnctn", "Rnge unit", "URV",      "LRV",      "Damp"};
    const auto members = membersOf(*collection);
    ASSERT_EQ(members.size(), expected.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& member = *members[i];
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(member.name, expected[i].first);
        EXPECT_EQ(member.itemRef->Name(), expected[i].second);
        EXPECT_EQ(member.itemRef->Kind(), host::kindVariable);
        // A non-empty opening must be followed directly by "|fr|", and the description must
        // contain all three section markers.
        if (descriptions[i].empty()) {
            EXPECT_EQ(member.description, "");
        } else {
            EXPECT_THAT(*member.description, StartsWith(descriptions[i] + "|fr|"));
            EXPECT_THAT(sectionsOf(*member.description), ElementsAre("|fr|", "|de|", "|kt|"));
        }
        // SENSOR_SERIAL_NUMBER's help has only the fr and de sections. Every other member's help
        // must have all three.
        const auto helpSections = expected[i].first == "SENSOR_SERIAL_NUMBER"
                                      ? std::vector<std::string>{"|fr|", "|de|"}
                                      : std::vector<std::string>{"|fr|", "|de|", "|kt|"};
        EXPECT_THAT(sectionsOf(*member.help), ElementsAreArray(helpSections));
    }
    // The first member's help is checked up to its first marker, so its whole English opening is
    // fixed.
    EXPECT_THAT(*members[0]->help, StartsWith("Field Device Variable Unit- Engineering unit to be displayed with the "
                                              "Digital Value representation, Minimum Span, Upper Range Value, Lower "
                                              "Range Value, Lower Sensor Limit, and Upper Sensor Limit.|fr|"));
    // The range values' default text is the known opening alone, its sections right after it.
    EXPECT_THAT(*members[12]->help, StartsWith("Upper Range Value- Defines the operational endpoint from which the "
                                               "Analog Value, and the 100% point of the Percent Range are "
                                               "derived.|fr|"));
    // The Lower Range Value text differs from the Upper Range Value one only in naming the 0%
    // point instead of the 100% point.
    EXPECT_THAT(*members[13]->help, StartsWith("Lower Range Value- Defines the operational endpoint from which the "
                                               "Analog Value, and the 0% point of the Percent Range are "
                                               "derived.|fr|"));
    // Damping Value's English opening runs over three sentences and is checked in full up to
    // "|fr|".
    EXPECT_THAT(*members[14]->help, StartsWith("Damping Value- Damping time constant applied to both the Digital "
                                               "Value representation and Analog Value of the respective Analog "
                                               "Output. The units of this variable are always in seconds.|fr|"));
}

// temp_var has only the two digital members, pointing at unit_deg and manu_meas_value_temperature.
// Their description and help texts are the same as those of meas_var's first two members.
TEST_F(ArraysTest, TempVarSharesTheDigitalTextsOfMeasVar) {
    const auto temp = describeCollection("temp_var");
    const auto meas = describeCollection("meas_var");
    EXPECT_EQ(temp->label, "SV|fr|SV|de|SV|kt|.b.SV.e.");
    const auto tempMembers = membersOf(*temp);
    const auto measMembers = membersOf(*meas);
    ASSERT_EQ(tempMembers.size(), 2U);
    EXPECT_EQ(tempMembers[0]->name, "DIGITAL_UNITS");
    EXPECT_EQ(tempMembers[0]->itemRef->Name(), "unit_deg");
    EXPECT_EQ(tempMembers[1]->name, "DIGITAL_VALUE");
    EXPECT_EQ(tempMembers[1]->itemRef->Name(), "manu_meas_value_temperature");
    // Index i matches because both collections list DIGITAL_UNITS first and DIGITAL_VALUE second.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(tempMembers[i]->description, measMembers[i]->description);
        EXPECT_EQ(tempMembers[i]->help, measMembers[i]->help);
    }
}

// DTMData has no label, and each of its two members has empty texts. TAG refers to tag, and
// ADDRESSNr refers to polling_address.
TEST_F(ArraysTest, DtmDataHasNoLabelAndTwoBareMembers) {
    const auto collection = describeCollection("DTMData");
    EXPECT_FALSE(collection->label.has_value());
    const auto members = membersOf(*collection);
    ASSERT_EQ(members.size(), 2U);
    EXPECT_EQ(members[0]->name, "TAG");
    EXPECT_EQ(members[0]->itemRef->Name(), "tag");
    EXPECT_EQ(members[1]->name, "ADDRESSNr");
    EXPECT_EQ(members[1]->itemRef->Name(), "polling_address");
    for (const auto& member : members) {
        EXPECT_EQ(member->description, "");
        EXPECT_EQ(member->help, "");
    }
}

// Describing the same object twice installs a new list each time. The pointer changes, and the new
// list has 3 elements, not 6. The first list still holds its 3, so it was neither cleared nor
// reused.
TEST_F(ArraysTest, RepeatedCallsReplaceTheListsInsteadOfAppending) {
    auto array = model.Objects().newItemArray();
    relations::describeArray(kernel, model, "variable_array_2_lin", array);
    const auto first = array->get_Elements();
    relations::describeArray(kernel, model, "variable_array_2_lin", array);
    EXPECT_NE(array->get_Elements(), first);
    EXPECT_EQ(array->get_Elements()->Count(), 3);
    EXPECT_EQ(first->Count(), 3);

    auto collection = model.Objects().newNamedCollection();
    relations::describeCollection(kernel, model, "meas_var", collection);
    const auto firstMembers = collection->get_Members();
    relations::describeCollection(kernel, model, "meas_var", collection);
    EXPECT_NE(collection->get_Members(), firstMembers);
    // The second description of meas_var still yields 15 members, not 30.
    EXPECT_EQ(std::dynamic_pointer_cast<refhost::MemberList>(collection->get_Members())->entries.size(), 15U);
}

TEST_F(ArraysTest, UnknownNamesLeaveTheObjectUntouched) {
    // Names are matched exactly. A different case, a trailing space, the empty name, or the name
    // of a collection given as an array, and the reverse, all leave the object as it was created.
    for (const std::string name : {"", "Variable_array_main", "variable_array_main ", "meas_var", "DTMDATA"}) {
        SCOPED_TRACE(name);
        const auto array = describeArray(name);
        EXPECT_FALSE(array->help.has_value());
        EXPECT_EQ(array->elements, nullptr);
    }
    for (const std::string name : {"", "Meas_var", "dynamic_variables", "dtmdata"}) {
        SCOPED_TRACE(name);
        const auto collection = describeCollection(name);
        EXPECT_FALSE(collection->label.has_value());
        EXPECT_EQ(collection->members, nullptr);
    }
}

// The host kernel resolves paths through what the component described.
TEST(ArraysThroughTheHost, ElementsAndMembersResolveThroughTheKernel) {
    // A fully loaded device, so lookups go through the session's kernel rather than through
    // relations directly.
    support::LoadedDevice device;
    auto& session = device.session;
    auto& objects = session.model.Objects();
    // The reference names dynamic_variables with the item-array kind. The kernel resolves it to
    // the array, whose item then gives the array view.
    const auto ref = objects.newItemRef();
    ref->SetRef("dynamic_variables", host::kindItemArray);
    const auto array = session.kernel.ItemArray(ref);
    ASSERT_NE(array, nullptr);
    const auto view = array->get_Item()->ArrayView();

    // Elements are looked up by index value. dynamic_variables has indexes 1 and 2, so index 2
    // resolves to temp_var.
    const auto second = session.kernel.Element(view, std::int16_t{2});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ItemRef()->Name(), "temp_var");
    // The member is looked up by name within the element's collection view. DIGITAL_VALUE of
    // temp_var resolves to manu_meas_value_temperature, which has a variable view.
    const auto value = session.kernel.Member(second->CollectionView(), "DIGITAL_VALUE");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->ItemRef()->Name(), "manu_meas_value_temperature");
    EXPECT_NE(value->VariableView(), nullptr);

    // An index not in the list, and a member that only meas_var has, both give null rather than an
    // error.
    EXPECT_EQ(session.kernel.Element(view, std::int16_t{3}), nullptr);
    EXPECT_EQ(session.kernel.Member(second->CollectionView(), "PERCENT_RANGE"), nullptr);

    // variable_array_main's indexes have gaps. Index 137 is the 48th entry, and it resolves to the
    // 48th name, manu_alarm_enable_code, so lookup is by index value and not by position.
    const auto mainRef = objects.newItemRef();
    mainRef->SetRef("variable_array_main", host::kindItemArray);
    const auto main = session.kernel.ItemArray(mainRef)->get_Item()->ArrayView();
    EXPECT_EQ(session.kernel.Element(main, std::int16_t{137})->ItemRef()->Name(), "manu_alarm_enable_code");
}

}  // namespace
