// The transactions the method bodies send by name carry the variables they
// are named for in the variable-array command table.
#include <gtest/gtest.h>

#include <string_view>

#include "commands/record.hpp"
#include "methods/bodies.hpp"

namespace {

// Searches every member of every array command and returns the variable of the first member with
// this transaction. The fallback text matches no variable name, so a transaction missing from the
// table fails with a readable value.
std::string_view variableOf(std::int16_t transaction) {
    for (const auto& command : commands::arrayCommands()) {
        for (const auto& member : command.members) {
            if (member.transaction == transaction) {
                return member.value;
            }
        }
    }
    return "no such transaction";
}

TEST(BodyTransactions, CarryTheVariablesTheyAreNamedFor) {
    const struct {
        std::int16_t transaction;
        std::string_view variable;
    } cases[] = {
        {methods::modeTransaction, "manu_mode"},
        {methods::cachedModeTransaction, "manu_mode_cached"},
        {methods::accessCodeTransaction, "manu_alarm_enable_code"},
        {methods::accessCodeCheckTransaction, "manu_alarm_enable_code_for_check"},
        {methods::resetDeviceTransaction, "manu_reset_device"},
    };
    // Each transaction constant the bodies send must map to the listed variable.
    for (const auto& c : cases) {
        EXPECT_EQ(variableOf(c.transaction), c.variable) << "transaction " << c.transaction;
    }
}

}  // namespace
