// Characteristic rows of the check, alarm, service, index, unit and internal
// variables, described through the reference host on fresh objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/access_codes.hpp"
#include "refhost/objects.hpp"
#include "support/device.hpp"

namespace {

using refhost::Variable;
using refhost::VariableType;

// Each TEST_F builds a new fixture and so a new LoadedDevice, but values set inside one test
// persist across its cases until set again.
class ServiceRows : public ::testing::Test {
protected:
    // Describes the variable on a fresh host object, as a host does.
    std::shared_ptr<Variable> describe(const std::string& name) {
        // A new host object on every call, so attributes written by an earlier description cannot
        // show through.
        host::Ref<host::IDDVariable> obj = session().model.objects().newVariable();
        device.dataModel().ComputeVarAttrs(session().kernel, session().model, name, obj);
        // dynamic_pointer_cast gives null for any other object type; callers dereference the
        // result without a check.
        return std::dynamic_pointer_cast<Variable>(obj);
    }

    static const VariableType& typeOf(const Variable& variable) {
        return dynamic_cast<const VariableType&>(*variable.type);
    }

    // Keeps the values in the order the type stores its entries, which
    // EntriesKeepTheirCatalogueOrder compares against.
    static std::vector<std::int32_t> entryValues(const Variable& variable) {
        std::vector<std::int32_t> values;
        for (const auto& [value, entry] : typeOf(variable).enums) {
            values.push_back(value);
        }
        return values;
    }

    static std::string description(const Variable& variable, std::size_t position) {
        // at() throws std::out_of_range for a position past the last entry; an entry without a
        // description reads as "<not written>".
        const auto& entry = dynamic_cast<const refhost::EnumValue&>(*typeOf(variable).enums.at(position).second);
        return entry.description.value_or("<not written>");
    }

    refhost::Session& session() { return device.session; }
    void set(const std::string& name, std::int32_t value) { session().setValue(name, value); }

    support::LoadedDevice device;
};

struct Access {
    bool read;
    bool write;
    friend bool operator==(const Access&, const Access&) = default;
};

// An empty handling map means no access was written and gives std::nullopt; otherwise both keys
// must exist, read at 1 and write at 0, or at() throws.
std::optional<Access> accessOf(const Variable& variable) {
    if (variable.handling.empty()) {
        return std::nullopt;
    }
    return Access{.read = variable.handling.at(1) != host::False, .write = variable.handling.at(0) != host::False};
}

// Prints R, W, RW or nothing, so a failing comparison shows the access compactly.
std::ostream& operator<<(std::ostream& out, const Access& access) {
    return out << (access.read ? "R" : "") << (access.write ? "W" : "");
}

TEST_F(ServiceRows, AccessCodeOpensTheLockDependentVariablesAndLocksItself) {
    const auto codes = core::accessCodes();
    struct Case {
        std::int32_t code;
        Access enableCode;  // manu_alarm_enable_code itself
        Access locked;      // a variable that is RW with lock
    };
    // unlock + 1 and lock - 1 sit next to the two codes and behave like 0, so only the exact codes
    // change anything; under the lock code even manu_alarm_enable_code turns read-only.
    const std::vector<Case> cases{
        {codes.unlock, {true, true}, {true, true}},
        {codes.lock, {true, false}, {true, false}},
        {0, {true, true}, {true, false}},
        {codes.unlock + 1, {true, true}, {true, false}},
        {codes.lock - 1, {true, true}, {true, false}},
    };
    for (const auto& c : cases) {
        // The case number is the element's offset within cases.
        SCOPED_TRACE("access code case " + std::to_string(&c - cases.data()));
        set("manu_alarm_enable_code", c.code);
        EXPECT_EQ(accessOf(*describe("manu_alarm_enable_code")), c.enableCode);
        // Each of these rows must match the case's locked access, exactly as a lock-dependent
        // variable does.
        for (const char* name : {"manu_check_alarm_limit", "manu_alarm_delay", "manu_hold_time", "phys_tag_desc",
                                 "manu_reset_device", "manu_check_target_value"}) {
            EXPECT_EQ(accessOf(*describe(name)), c.locked) << name;
        }
        // Neither the read-only nor the unlocked-by-nobody rows follow the code.
        EXPECT_EQ(accessOf(*describe("manu_alarm_error_state")), (Access{true, false}));
        EXPECT_EQ(accessOf(*describe("__RIR__FDTLogingLocation")), (Access{true, true}));
        // This row gets no handling, so its map stays empty under every code.
        EXPECT_EQ(accessOf(*describe("manu_alarm_enable_code_for_check")), std::nullopt);
    }
}

TEST_F(ServiceRows, AccessCodeCarriesItsEditMethods) {
    const auto variable = describe("manu_alarm_enable_code");
    // Each ref-list entry is printed as name/kind, so the checks below cover both the method name
    // and its kind.
    const auto names = [](const host::Ref<host::IDDRefList>& list) {
        std::vector<std::string> out;
        for (const auto& ref : dynamic_cast<const refhost::RefList&>(*list).entries) {
            out.push_back(ref->Name() + "/" + std::to_string(ref->Kind()));
        }
        return out;
    };
    ASSERT_TRUE(variable->preEdit && variable->postEdit);
    EXPECT_EQ(names(variable->preEdit), std::vector<std::string>{"manu_alarm_enable_code_pre_edit/4"});
    EXPECT_EQ(names(variable->postEdit), std::vector<std::string>{"manu_alarm_enable_code_post_edit/4"});
    // Only pre- and post-edit methods are attached; no post-write list is written.
    EXPECT_EQ(variable->postWrite, nullptr);
    // The label holds the English text first, then a German section introduced by "|de|".
    EXPECT_EQ(variable->label, "Security locking|de|Zugriffssperre");
}

TEST_F(ServiceRows, MeasuringElectrodeCheckIsLabelledBySensorType) {
    // Only sensor type 0 gets the two-language label; the other tested values 1, 2 and 7 share the
    // single "IsFET" label.
    for (const auto& [sensor, label] : std::vector<std::pair<std::int32_t, std::string>>{
             {0, "SCS PH electrode|de|SCS PH Elektrode"}, {1, "IsFET"}, {2, "IsFET"}, {7, "IsFET"}}) {
        set("manu_sensor_type", sensor);
        EXPECT_EQ(describe("manu_check_meas_electr_alarm")->label, label) << "sensor type " << sensor;
    }
}

TEST_F(ServiceRows, ValidityFollowsTheConfiguration) {
    struct Case {
        const char* variable;
        std::map<std::string, std::int32_t> values;  // every other selector holds 0
        bool valid;
    };
    // Each false case changes one selector of a case that holds; manu_check_IsFET_current needs
    // manu_s_version_enabled 1, manu_sensor_type 2 and manu_check_meas_electr_alarm 1 and fails
    // when any is 0. For manu_alarm_cleaning_trigger, 8, 63 and 152 pass while 9 and 62 fail, so
    // the accepted codes are not a range, and a disabled cleaning function fails even with 152.
    const std::vector<Case> cases{
        {"manu_check_meas_electr_alarm", {{"manu_s_version_enabled", 1}}, true},
        {"manu_check_meas_electr_alarm", {{"manu_s_version_enabled", 1}, {"manu_sensor_type", 2}}, true},
        {"manu_check_meas_electr_alarm", {{"manu_s_version_enabled", 1}, {"manu_sensor_type", 1}}, false},
        {"manu_check_meas_electr_alarm", {{"manu_s_version_enabled", 1}, {"manu_mode", 1}}, false},
        {"manu_check_meas_electr_alarm", {}, false},
        {"manu_check_ref_electr_alarm", {{"manu_s_version_enabled", 1}}, true},
        {"manu_check_ref_electr_alarm", {{"manu_s_version_enabled", 1}, {"manu_connect_type", 1}}, false},
        {"manu_check_ref_electr_alarm", {{"manu_s_version_enabled", 1}, {"manu_sensor_type", 1}}, false},
        {"manu_check_ref_electr_threshold", {{"manu_s_version_enabled", 1}, {"manu_sensor_type", 2}}, true},
        {"manu_check_ref_electr_threshold", {{"manu_s_version_enabled", 1}, {"manu_connect_type", 2}}, false},
        {"manu_check_ref_electr_threshold", {{"manu_s_version_enabled", 1}, {"manu_mode", 2}}, false},
        {"manu_check_IsFET_current",
         {{"manu_s_version_enabled", 1}, {"manu_sensor_type", 2}, {"manu_check_meas_electr_alarm", 1}},
         true},
        {"manu_check_IsFET_current", {{"manu_s_version_enabled", 1}, {"manu_sensor_type", 2}}, false},
        {"manu_check_IsFET_current", {{"manu_s_version_enabled", 1}, {"manu_check_meas_electr_alarm", 1}}, false},
        {"manu_check_IsFET_current",
         {{"manu_sensor_type", 2}, {"manu_check_meas_electr_alarm", 1}, {"manu_mode", 0}},
         false},
        {"manu_alarm_cleaning_trigger",
         {{"manu_cleaning_function_enabled", 1}, {"manu_alarm_error_code_select", 8}},
         true},
        {"manu_alarm_cleaning_trigger",
         {{"manu_cleaning_function_enabled", 1}, {"manu_alarm_error_code_select", 63}},
         true},
        {"manu_alarm_cleaning_trigger",
         {{"manu_cleaning_function_enabled", 1}, {"manu_alarm_error_code_select", 152}},
         true},
        {"manu_alarm_cleaning_trigger",
         {{"manu_cleaning_function_enabled", 1}, {"manu_alarm_error_code_select", 9}},
         false},
        {"manu_alarm_cleaning_trigger",
         {{"manu_cleaning_function_enabled", 1}, {"manu_alarm_error_code_select", 62}},
         false},
        {"manu_alarm_cleaning_trigger",
         {{"manu_cleaning_function_enabled", 0}, {"manu_alarm_error_code_select", 152}},
         false},
    };
    // Every selector any case uses; all are reset to 0 before each case because the fixture's
    // device is shared, so the previous case's values cannot leak in.
    const char* selectors[] = {"manu_mode",
                               "manu_s_version_enabled",
                               "manu_sensor_type",
                               "manu_connect_type",
                               "manu_check_meas_electr_alarm",
                               "manu_cleaning_function_enabled",
                               "manu_alarm_error_code_select"};
    for (const auto& c : cases) {
        for (const char* name : selectors) {
            set(name, 0);
        }
        std::string values;
        // std::map iterates in name order, so values are set and traced alphabetically, not in the
        // order written.
        for (const auto& [name, value] : c.values) {
            set(name, value);
            values += " " + name + "=" + std::to_string(value);
        }
        SCOPED_TRACE(std::string(c.variable) + " with" + values);
        // validity must be written as exactly host::True or host::False.
        EXPECT_EQ(describe(c.variable)->validity, c.valid ? host::True : host::False);

        // The validity operation gives the same answer on an object the host had marked invalid.
        host::Ref<host::IDDVariable> obj = session().model.objects().newVariable();
        // The object starts marked invalid, so the returned answer must come from the computation
        // and not from what the object already holds.
        obj->put_Validity(host::False);
        EXPECT_EQ(device.dataModel().ComputeVarValidity(session().kernel, session().model, c.variable, obj),
                  c.valid ? host::True : host::False);
    }
}

TEST_F(ServiceRows, LogingLocationIsValidAndWritableWithoutReadingAnything) {
    set("manu_alarm_enable_code", core::accessCodes().lock);
    // With the lock code set, RW below cannot come from the code; the kernel's resolution record
    // is taken before and compared after, showing that describing resolved nothing.
    const auto before = session().kernel.resolutions();
    const auto variable = describe("__RIR__FDTLogingLocation");
    EXPECT_EQ(session().kernel.resolutions(), before);
    EXPECT_EQ(variable->validity, host::True);
    EXPECT_EQ(accessOf(*variable), (Access{true, true}));
    // No label is written at all, unlike the empty label of the unit variables.
    EXPECT_EQ(variable->label, std::nullopt);
    EXPECT_EQ(typeOf(*variable).typeCode, 7);
    EXPECT_EQ(typeOf(*variable).size, 32);
    EXPECT_EQ(variable->classes->trueFlags(), std::vector<std::int32_t>{12});
}

TEST_F(ServiceRows, UnitVariablesHoldOneReadOnlyEntryThatIsAlsoTheDefault) {
    struct Case {
        const char* variable;
        std::int32_t code;
        std::string english;  // the description up to its first language section
    };
    // For unit_mV, code 36 is both the only entry and the default, and its description starts with
    // "mV"; unit_none expects an empty English part.
    const std::vector<Case> cases{
        {"unit_none", 251, ""}, {"unit_deg", 32, "degC"}, {"unit_mA", 39, "mA"},
        {"unit_sec", 51, "s"},  {"unit_min", 50, "min"},  {"unit_percent", 57, "%"},
        {"unit_mV", 36, "mV"},  {"unit_pH", 59, "pH"},    {"unit_kOhm", 163, "kOhm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        const auto variable = describe(c.variable);
        const auto& type = typeOf(*variable);
        // The label is written as empty, not left unwritten.
        EXPECT_EQ(variable->label, "");
        EXPECT_EQ(variable->classes->trueFlags(), std::vector<std::int32_t>{3});
        EXPECT_EQ(accessOf(*variable), (Access{true, false}));
        EXPECT_EQ(type.typeCode, 4);
        EXPECT_EQ(type.defaultValue, c.code);
        // ASSERT stops the test here if the entry list differs, since description() below reads
        // position 0.
        ASSERT_EQ(entryValues(*variable), std::vector<std::int32_t>{c.code});
        // find('|') yields npos when there is no separator, and substr(0, npos) then keeps the
        // whole text.
        EXPECT_EQ(description(*variable, 0).substr(0, description(*variable, 0).find('|')), c.english);
    }
    // The millivolt unit reads exactly as the unit code table does.
    const auto units = describe("units_code");
    const auto& table = typeOf(*units).enums;
    // The units_code table is searched by value 36 rather than by position.
    const auto entry36 = std::find_if(table.begin(), table.end(), [](const auto& e) { return e.first == 36; });
    ASSERT_NE(entry36, table.end());
    // Both descriptions come from the same loaded device and must be equal, language sections
    // included.
    EXPECT_EQ(description(*describe("unit_mV"), 0),
              dynamic_cast<const refhost::EnumValue&>(*entry36->second).description);
}

TEST_F(ServiceRows, EntriesKeepTheirCatalogueOrder) {
    // Orders are as listed in the catalogue, not sorted: 1 before 0, and 252 before 0 and 1.
    EXPECT_EQ(entryValues(*describe("__RIR__RefreshOnConnect")), (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(entryValues(*describe("__RIR__InterfaceVersion")), (std::vector<std::int32_t>{252, 0, 1}));
    EXPECT_EQ(entryValues(*describe("__RIR__StaticAvailTime")),
              (std::vector<std::int32_t>{0, 120, 300, 600, 1200, 1800, 3600}));
    EXPECT_EQ(typeOf(*describe("__RIR__StaticAvailTime")).size, 2);
}

TEST_F(ServiceRows, MeasuredValueLimitsFollowTheMeasuringMode) {
    struct Case {
        std::int32_t mode;
        std::string display;
        double min;
        double max;
    };
    // The mode sets display format and limits; mode 1 gives ".0f" with -1500 to 1500, mode 3 gives
    // 1 for both limits, and the edit format stays "%G" in every mode.
    for (const auto& c :
         std::vector<Case>{{0, ".2f", -2, 16}, {1, ".0f", -1500, 1500}, {2, ".1f", 0, 100}, {3, ".2f", 1, 1}}) {
        set("manu_mode", c.mode);
        for (const char* name :
             {"manu_check_lower_alarm_limit", "manu_check_upper_alarm_limit", "manu_check_target_value"}) {
            SCOPED_TRACE(std::string(name) + " in mode " + std::to_string(c.mode));
            const auto variable = describe(name);
            const auto& type = typeOf(*variable);
            EXPECT_EQ(type.displayFormat, c.display);
            EXPECT_EQ(type.editFormat, "%G");
            // at(0) throws if limit 0 was not written.
            EXPECT_EQ(type.minValues.at(0).number(), c.min);
            EXPECT_EQ(type.maxValues.at(0).number(), c.max);
        }
    }
}

// Indexes in the order of the array's element list.
std::vector<std::int16_t> indexesOf(const host::IDDItemArray& array) {
    std::vector<std::int16_t> indexes;
    for (const auto& element : dynamic_cast<const refhost::ElementList&>(*array.get_Elements()).entries) {
        indexes.push_back(element->get_Index());
    }
    return indexes;
}

// Each index value is read back as std::int16_t.
std::vector<std::int16_t> indexValuesOf(const VariableType& type) {
    std::vector<std::int16_t> values;
    for (const auto& value : dynamic_cast<const refhost::IndexValueList&>(*type.indexValues).entries) {
        values.push_back(value.get<std::int16_t>());
    }
    return values;
}

TEST_F(ServiceRows, IndexVariablesOfferTheElementIndexesOfTheirArrays) {
    const std::vector<std::pair<const char*, const char*>> indexes{
        {"variable_array_main_index", "variable_array_main"},
        {"variable_array_index_manu_mode", "variable_array_manu_mode"},
        {"variable_array_index_manu_mode_1", "variable_array_manu_mode_1"},
        {"variable_array_index_2_lin", "variable_array_2_lin"},
        {"variable_array_index_2_sim", "variable_array_2_sim"},
        {"variable_array_index_2_tab", "variable_array_2_tab"},
        {"variable_array_index_4_pvtemp", "variable_array_4_pvtemp"},
        {"variable_array_index_4_PID", "variable_array_4_PID"},
        {"variable_array_index_4_timer", "variable_array_4_timer"},
        {"variable_array_index_4_clean", "variable_array_4_clean"},
        {"variable_array_index_4_neutral", "variable_array_4_neutral"},
    };
    // Each index variable must point at its array's view and offer exactly that array's element
    // indexes, in the same order.
    for (const auto& [variableName, arrayName] : indexes) {
        SCOPED_TRACE(variableName);
        const auto variable = describe(variableName);
        const auto& type = typeOf(*variable);
        const auto array = session().model.items().find(arrayName, host::kindItemArray);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(type.typeCode, 6);
        EXPECT_EQ(type.size, 1);
        EXPECT_EQ(type.indexedArray, array->ArrayView());
        EXPECT_EQ(indexValuesOf(type), indexesOf(*array->ArrayView()));
        // Guards against both sides being empty, which would let the comparison above pass without
        // checking anything.
        EXPECT_FALSE(indexValuesOf(type).empty());
        EXPECT_EQ(variable->label, "");
        EXPECT_EQ(variable->classes->trueFlags(), std::vector<std::int32_t>{12});
        // No handling is written for index variables.
        EXPECT_TRUE(variable->handling.empty());
    }
}

TEST_F(ServiceRows, IndexValuesAreReadFromTheArrayAtEachRequest) {
    // Reaches the concrete refhost::ItemArray behind the model's array so the test can swap its
    // elements directly.
    auto& array = dynamic_cast<refhost::ItemArray&>(
        *session().model.items().find("variable_array_2_sim", host::kindItemArray)->ArrayView());
    const auto elementsWith = [&](std::vector<std::int16_t> indexes) {
        auto list = std::make_shared<refhost::ElementList>();
        for (const auto index : indexes) {
            auto element = std::make_shared<refhost::Element>();
            element->put_Index(index);
            list->entries.push_back(element);
        }
        return list;
    };
    // The empty middle list shows the values are recomputed even down to nothing, and the last,
    // unsorted list shows they keep element order.
    for (const auto& indexes : std::vector<std::vector<std::int16_t>>{{1, 2, 3}, {}, {7, 40, 9}}) {
        array.elements = elementsWith(indexes);
        EXPECT_EQ(indexValuesOf(typeOf(*describe("variable_array_index_2_sim"))), indexes);
    }
}

}  // namespace
