// The one condition evaluator: numeric comparison of current values, every
// term read anew through a fresh variable reference, in the order written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "access/access_codes.hpp"
#include "core/evaluate.hpp"
#include "support/device.hpp"
#include "variables/recording_kernel.hpp"

namespace {

using core::all;
using core::any;
using core::Condition;
using core::eq;
using core::ne;
using core::oneOf;

using Values = std::vector<std::pair<std::string, host::Variant>>;

// `values` are set on the device before evaluation, `holds` is the expected result, and `reads`
// lists the variable names the recording kernel must see, in order and with repeats.
struct ConditionCase {
    const char* what;
    Condition condition;
    Values values;
    bool holds;
    std::vector<std::string> reads;
};

// One device and one recording kernel are shared by all evaluate() calls of a test, so values and
// recorded references carry over from one call to the next.
class Conditions : public ::testing::Test {
protected:
    bool evaluate(const Condition& condition, const Values& values) {
        for (const auto& [name, value] : values) {
            device.session.setValue(name, value);
        }
        return core::holds(condition, core::Values(kernel, device.session.model));
    }

    support::LoadedDevice device;
    // `kernel` is built from device.session.kernel, so `device` has to stay declared before it for
    // the member to be constructed first.
    support::RecordingKernel kernel{device.session.kernel};
};

TEST(ConditionTable, CompareCurrentValuesAndReadEveryTermInOrder) {
    const auto unlock = static_cast<std::int16_t>(core::accessCodes().unlock);
    const auto lock = core::accessCodes().lock;
    // A variable with no value compares as 0. A text compares unequal to every number. all and any
    // read every term even after the result is settled, which is why "any reads past a held term"
    // records manu_relay_function twice. oneOf reads its variable once. unlocked() and notLocked()
    // both read manu_alarm_enable_code, and with no value notLocked() holds.
    const std::vector<ConditionCase> cases{
        {"equal", eq("manu_mode", 1), {{"manu_mode", std::int16_t{1}}}, true, {"manu_mode"}},
        {"not equal", eq("manu_mode", 1), {{"manu_mode", std::uint8_t{2}}}, false, {"manu_mode"}},
        {"empty is 0", eq("manu_mode", 0), {}, true, {"manu_mode"}},
        {"empty is not other", ne("manu_relay_number", 0), {}, false, {"manu_relay_number"}},
        {"a float compares numerically", eq("manu_mode", 2), {{"manu_mode", 2.0}}, true, {"manu_mode"}},
        {"a text equals no number", eq("tag", 0), {{"tag", "PH-101"}}, false, {"tag"}},
        {"a text differs from every number", ne("tag", 0), {{"tag", "PH-101"}}, true, {"tag"}},
        {"one of, read once",
         oneOf("manu_alarm_error_code_select", {8, 10, 152}),
         {{"manu_alarm_error_code_select", std::int32_t{152}}},
         true,
         {"manu_alarm_error_code_select"}},
        {"none of",
         oneOf("manu_alarm_error_code_select", {8, 10, 152}),
         {{"manu_alarm_error_code_select", std::int32_t{9}}},
         false,
         {"manu_alarm_error_code_select"}},
        {"all reads past a failed term",
         all({eq("manu_relay_number", 1), eq("manu_relay_function", 3)}),
         {{"manu_relay_function", std::int16_t{3}}},
         false,
         {"manu_relay_number", "manu_relay_function"}},
        {"any reads past a held term",
         any({eq("manu_relay_function", 1), eq("manu_relay_function", 2)}),
         {{"manu_relay_function", std::int16_t{1}}},
         true,
         {"manu_relay_function", "manu_relay_function"}},
        {"nested, inner any holds",
         all({eq("manu_output_select_type", 0),
              any({ne("manu_contact_number", 1), eq("manu_output_select_output", 0)})}),
         {{"manu_contact_number", std::int16_t{0}}, {"manu_output_select_output", std::int16_t{1}}},
         true,
         {"manu_output_select_type", "manu_contact_number", "manu_output_select_output"}},
        {"nested, inner any fails",
         all({eq("manu_output_select_type", 0),
              any({ne("manu_contact_number", 1), eq("manu_output_select_output", 0)})}),
         {{"manu_contact_number", std::int16_t{1}}, {"manu_output_select_output", std::int16_t{1}}},
         false,
         {"manu_output_select_type", "manu_contact_number", "manu_output_select_output"}},
        {"unlocked", core::unlocked(), {{"manu_alarm_enable_code", unlock}}, true, {"manu_alarm_enable_code"}},
        {"locked is not unlocked",
         core::unlocked(),
         {{"manu_alarm_enable_code", lock}},
         false,
         {"manu_alarm_enable_code"}},
        {"not locked", core::notLocked(), {}, true, {"manu_alarm_enable_code"}},
        {"locked", core::notLocked(), {{"manu_alarm_enable_code", lock}}, false, {"manu_alarm_enable_code"}},
        {"always reads nothing", core::always, {}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new device and a new recording, so neither values nor reads leak from
        // one case into the next.
        support::LoadedDevice fresh;
        support::RecordingKernel recording{fresh.session.kernel};
        for (const auto& [name, value] : c.values) {
            fresh.session.setValue(name, value);
        }
        EXPECT_EQ(core::holds(c.condition, core::Values(recording, fresh.session.model)), c.holds);
        // The reads are compared as an ordered vector, so the order of evaluation and each
        // repeated read count.
        EXPECT_EQ(recording.reads, c.reads);
    }
}

// The condition has three terms and is evaluated twice, which gives six references. Six distinct
// pointers show that no reference is reused across terms or across evaluations.
TEST_F(Conditions, EveryTermUsesAFreshVariableReference) {
    const auto condition =
        all({ne("manu_relay_number", 0), any({eq("manu_relay_function", 1), eq("manu_relay_function", 2)})});
    EXPECT_FALSE(evaluate(condition, {}));
    EXPECT_FALSE(evaluate(condition, {}));
    // ASSERT stops the test here, so the loop below runs only when the count is right.
    ASSERT_EQ(kernel.refs.size(), 6U);
    const std::set<const host::IDDItemRef*> distinct = [&] {
        std::set<const host::IDDItemRef*> set;
        for (const auto& ref : kernel.refs) {
            set.insert(ref.get());
            EXPECT_EQ(ref->Kind(), host::kindVariable);
        }
        return set;
    }();
    EXPECT_EQ(distinct.size(), 6U);
}

TEST_F(Conditions, NothingIsCachedBetweenEvaluations) {
    const auto condition = eq("manu_mode", 1);
    // The same variable set to 0, 1 and 2 on the shared device gives false, true and false. The
    // result follows each new value, so no earlier one is kept.
    EXPECT_FALSE(evaluate(condition, {{"manu_mode", std::int16_t{0}}}));
    EXPECT_TRUE(evaluate(condition, {{"manu_mode", std::int16_t{1}}}));
    EXPECT_FALSE(evaluate(condition, {{"manu_mode", std::int16_t{2}}}));
}

TEST_F(Conditions, AnUnresolvableVariableIsAHostFailureAndNothingIsReported) {
    // A name in `hidden` cannot be resolved through the recording kernel. The second term then
    // throws host::Failure, after the first term has been read.
    kernel.hidden.insert("manu_relay_function");
    const auto condition = all({ne("manu_relay_number", 0), eq("manu_relay_function", 3)});
    EXPECT_THROW((void)evaluate(condition, {}), host::Failure);
    // The failure only propagates and leaves no entry in the model's reports.
    EXPECT_TRUE(device.session.model.reports().empty());
}

}  // namespace
