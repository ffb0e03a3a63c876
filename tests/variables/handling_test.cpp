// HANDLING: the fixed permissions of the catalogue and the ones that follow
// the access code held in manu_alarm_enable_code.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "access/access_codes.hpp"
#include "refhost/objects.hpp"
#include "support/device.hpp"
#include "variables/registry.hpp"
#include "variables/rule_tables.hpp"

namespace {

using Values = std::vector<std::pair<std::string, host::Variant>>;

// Read and write flags of one variable; std::nullopt means the host object never got that flag,
// which is not the same as a flag written as false. PrintTo lets gtest show "unwritten" in failure
// messages.
struct Access {
    std::optional<bool> read;
    std::optional<bool> write;
    friend bool operator==(const Access&, const Access&) = default;
    friend void PrintTo(const Access& access, std::ostream* out) {
        const auto text = [](const std::optional<bool>& flag) {
            return flag ? (*flag ? "true" : "false") : "unwritten";
        };
        *out << "{read " << text(access.read) << ", write " << text(access.write) << "}";
    }
};

// Looks up each flag in the object's handling map by host::handlingRead and host::handlingWrite; a
// missing key gives std::nullopt, and any stored value other than host::False counts as true.
Access accessOf(const refhost::Variable& variable) {
    const auto flag = [&](std::int32_t f) -> std::optional<bool> {
        const auto it = variable.handling.find(f);
        return it == variable.handling.end() ? std::nullopt : std::optional(it->second != host::False);
    };
    return {flag(host::handlingRead), flag(host::handlingWrite)};
}

// Every variable's handling in one loaded device holding `values`.
std::vector<std::pair<std::string, Access>> everyHandling(const Values& values) {
    // A fresh device per call, so values set for one scenario never reach another.
    support::LoadedDevice device;
    for (const auto& [name, value] : values) {
        device.session.setValue(name, value);
    }
    std::vector<std::pair<std::string, Access>> result;
    // Results follow the order of variables::variableNames(), so separate calls give lists aligned
    // by index, which the access-code test relies on when it compares entry i of three calls.
    for (const auto name : variables::variableNames()) {
        // A new host object per variable, so a flag written for an earlier variable cannot appear
        // as written for this one.
        auto obj = device.session.model.Objects().newVariable();
        device.dataModel().ComputeVarAttrs(device.session.kernel, device.session.model, std::string(name), obj);
        // The reference dynamic_cast throws std::bad_cast if the object is not a
        // refhost::Variable.
        result.emplace_back(name, accessOf(dynamic_cast<const refhost::Variable&>(*obj)));
    }
    return result;
}

// Wraps the code as a std::int32_t Variant, whereas the other selectors below are set as
// std::int16_t.
host::Variant code(std::int32_t value) { return value; }

// Values under which every table-lock and calibration condition except the access code holds.
Values openedWith(std::int32_t accessCode) {
    return {
        {"manu_alarm_enable_code", code(accessCode)},
        {"manu_s_version_enabled", std::int16_t{1}},
        {"manu_output_select_type", std::int16_t{2}},
        {"manu_output_tab_option", std::int16_t{1}},
        {"manu_mode", std::int16_t{0}},
        {"manu_temp_compensation", std::int16_t{1}},
    };
}

bool contains(const auto& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(Handling, TheAccessCodeOpensExactlyTheLockedVariables) {
    const auto codes = core::accessCodes();
    // Three scenarios differ only in the code: the unlock code, 0, which the test expects to act
    // as neither code, and the lock code.
    const auto unlocked = everyHandling(openedWith(codes.unlock));
    const auto other = everyHandling(openedWith(0));
    const auto locked = everyHandling(openedWith(codes.lock));
    // Guards the index loop below: every catalogue variable must have been described.
    ASSERT_EQ(unlocked.size(), variables::variableCount);
    int lockDependent = 0;
    for (std::size_t i = 0; i < unlocked.size(); ++i) {
        const auto& name = unlocked[i].first;
        SCOPED_TRACE(name);
        // manu_output_tab_pair_select is RW with lock in its row, beside the 98 of the lock table.
        const bool byCode = contains(support::lockedWithAccessCode, name) || contains(support::lockedWithTable, name) ||
                            name == "manu_temp_compensation_calib" || name == "manu_output_tab_pair_select";
        // Variables that follow the code are writable only under the unlock code; under 0 or the
        // lock code they stay readable but not writable.
        if (byCode) {
            ++lockDependent;
            EXPECT_EQ(unlocked[i].second, (Access{true, true}));
            EXPECT_EQ(other[i].second, (Access{true, false}));
            EXPECT_EQ(locked[i].second, (Access{true, false}));
        } else if (name == "manu_alarm_enable_code") {
            EXPECT_EQ(unlocked[i].second, (Access{true, true}));
            EXPECT_EQ(other[i].second, (Access{true, true}));
            EXPECT_EQ(locked[i].second, (Access{true, false}));
        } else {
            // Every other variable must get the same access, written or unwritten, whatever the
            // code holds.
            EXPECT_EQ(unlocked[i].second, other[i].second);
            EXPECT_EQ(unlocked[i].second, locked[i].second);
        }
    }
    // The expected count is the sum of the groups tested in byCode; a name present in both support
    // lists would be counted once and the sum would no longer match.
    EXPECT_EQ(lockDependent, 98 + 1 + 4 + 1);
}

// One scenario: the variable to describe, the values set before describing it, and whether it must
// come out writable.
struct ConditionCase {
    const char* variable;
    Values values;
    bool writable;
};

TEST(Handling, TheTableAndCalibrationNeedMoreThanTheCode) {
    const auto unlock = code(core::accessCodes().unlock);
    const auto opened = openedWith(core::accessCodes().unlock);
    // Appends a second value for a name already in opened; setValue runs in list order, so the
    // appended value replaces the earlier one.
    const auto with = [&](const char* name, host::Variant value) {
        auto values = opened;
        values.emplace_back(name, std::move(value));
        return values;
    };
    // Each false case breaks one condition of a case that holds, pinning which selector each
    // variable depends on; manu_output_tab_pair_select gets only the code and the other selectors
    // keep their loaded values.
    const std::vector<ConditionCase> cases{
        {"manu_output_tab_val_meas", opened, true},
        {"manu_output_tab_val_meas", with("manu_s_version_enabled", std::int16_t{0}), false},
        {"manu_output_tab_val_meas", with("manu_output_select_type", std::int16_t{1}), false},
        {"manu_output_tab_val_meas", with("manu_output_tab_option", std::int16_t{0}), false},
        {"manu_output_tab_pair_count", with("manu_alarm_enable_code", code(0)), false},
        {"manu_temp_compensation_calib", opened, true},
        {"manu_temp_compensation_calib", with("manu_mode", std::int16_t{1}), false},
        {"manu_temp_compensation_calib", with("manu_temp_compensation", std::int16_t{0}), false},
        {"manu_output_tab_pair_select", {{"manu_alarm_enable_code", unlock}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        support::LoadedDevice device;
        for (const auto& [name, value] : c.values) {
            device.session.setValue(name, value);
        }
        auto obj = device.session.model.Objects().newVariable();
        device.dataModel().ComputeVarAttrs(device.session.kernel, device.session.model, c.variable, obj);
        // Read must be written as true in every case; only write follows the conditions.
        EXPECT_EQ(accessOf(dynamic_cast<const refhost::Variable&>(*obj)), (Access{true, c.writable}));
    }
}

TEST(Handling, FixedPermissionsOfTheUniversalVariables) {
    // Rows under the loaded defaults: the first four are write-only, the identifiers read-only,
    // and the last five get no handling at all, so both flags stay unwritten.
    const std::vector<std::pair<std::string, Access>> expected{
        {"polling_address", {false, true}},
        {"response_preambles", {false, true}},
        {"burst_command_number", {false, true}},
        {"burst_mode_select", {false, true}},
        {"device_id", {true, false}},
        {"manufacturer_id", {true, false}},
        {"units_code", {std::nullopt, std::nullopt}},
        {"comm_status", {std::nullopt, std::nullopt}},
        {"meas_upper_range_value", {std::nullopt, std::nullopt}},
        {"meas_lower_range_value", {std::nullopt, std::nullopt}},
        {"meas_damping_value", {std::nullopt, std::nullopt}},
    };
    const auto all = everyHandling({});
    for (const auto& [name, access] : expected) {
        SCOPED_TRACE(name);
        const auto it = std::find_if(all.begin(), all.end(), [&](const auto& entry) { return entry.first == name; });
        // ASSERT_NE returns from the test body, so a missing name stops all remaining checks.
        ASSERT_NE(it, all.end());
        EXPECT_EQ(it->second, access);
    }
}

TEST(Handling, IsClearedBeforeItIsSetAndReadComesFirst) {
    // Call log handed to the device; it records nothing until enabled.
    auto log = std::make_shared<refhost::CallLog>();
    support::LoadedDevice device(log);
    device.session.setValue("manu_alarm_enable_code", code(core::accessCodes().unlock));
    // Enabled only after the code is set, so the log holds just the calls made while describing
    // tag.
    log->enabled = true;
    auto obj = device.session.model.Objects().newVariable();
    device.dataModel().ComputeVarAttrs(device.session.kernel, device.session.model, "tag", obj);
    std::vector<std::string> handling;
    // Keeps calls starting with "Variable.Handling"; rfind from position 0 only matches a prefix.
    std::copy_if(log->calls.begin(), log->calls.end(), std::back_inserter(handling),
                 [](const std::string& call) { return call.rfind("Variable.Handling", 0) == 0; });
    // Both flags are first written 0, index 0 then 1, and only then set to -1, index 1 before
    // index 0.
    EXPECT_EQ(handling, (std::vector<std::string>{"Variable.Handling(0)=0", "Variable.Handling(1)=0",
                                                  "Variable.Handling(1)=-1", "Variable.Handling(0)=-1"}));
}

}  // namespace
