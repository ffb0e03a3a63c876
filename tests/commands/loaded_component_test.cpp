// The command records through the loaded component, with the device's own
// variables, item arrays and collections registered by the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "commands/hand_built_host.hpp"
#include "support/device.hpp"

namespace {

using commands_test::show;
using commands_test::transaction;
using Lines = std::vector<std::string>;

// Describes commands through the loaded component's ComputeCmdAttrs, using the session's model and
// kernel rather than a hand-built host.
class LoadedCommands : public testing::Test {
protected:
    std::shared_ptr<refhost::HartCommand> describe(const std::string& name) {
        host::Ref<host::IDDHartCommand> obj = device_.session.model.Objects().newHartCommand();
        device_.dataModel().ComputeCmdAttrs(device_.session.kernel, device_.session.model, name, obj);
        return std::dynamic_pointer_cast<refhost::HartCommand>(obj);
    }
    support::LoadedDevice device_;
};

// Each transaction is whole (number, request and reply with their items)
// before the command's list is asked for and the transaction appended.
TEST(CommandCallOrder, EachTransactionIsBuiltBeforeTheCommandsListIsReadAndAppendedTo) {
    // The log is shared with the device so that recording can be switched on only around each
    // ComputeCmdAttrs call.
    auto log = std::make_shared<refhost::CallLog>();
    support::LoadedDevice device(log);
    // Only transaction, data item and command-list calls are compared. All other calls the
    // component makes are filtered out.
    const auto isTransactionCall = [](const std::string& call) {
        return call.starts_with("Transaction") || call.starts_with("DataItems.") || call.starts_with("Command.");
    };
    const auto itemsIn = [](const host::Ref<host::IDDDataItemList>& list) {
        return dynamic_cast<const refhost::DataItemList&>(*list).entries.size();
    };
    std::size_t commandsSeen = 0;
    // Walks the model's items in registration order and keeps only those registered as commands.
    for (const auto& item : device.session.model.items().inOrder()) {
        if (item->ItemRef()->Kind() != host::kindCommand) {
            continue;
        }
        const auto name = item->ItemRef()->Name();
        ++commandsSeen;
        host::Ref<host::IDDHartCommand> obj = device.session.model.Objects().newHartCommand();
        // Clearing before enabling leaves only this command's calls in the log.
        log->calls.clear();
        log->enabled = true;
        device.dataModel().ComputeCmdAttrs(device.session.kernel, device.session.model, name, obj);
        log->enabled = false;

        // The expected calls are rebuilt from the finished command. A transaction with no request
        // items and two reply items needs Number, Request, Reply, two Adds, Transactions and Add:
        // seven calls.
        Lines expected;
        for (const auto& entry : dynamic_cast<const refhost::HartCommand&>(*obj).transactions->entries) {
            expected.emplace_back("Transaction.Number");
            expected.emplace_back("Transaction.Request");
            expected.insert(expected.end(), itemsIn(transaction(entry).request), "DataItems.Add");
            expected.emplace_back("Transaction.Reply");
            expected.insert(expected.end(), itemsIn(transaction(entry).reply), "DataItems.Add");
            expected.emplace_back("Command.Transactions");
            expected.emplace_back("Transactions.Add");
        }
        Lines calls;
        std::copy_if(log->calls.begin(), log->calls.end(), std::back_inserter(calls), isTransactionCall);
        ASSERT_EQ(calls, expected) << name;
    }
    // Confirms that all 29 commands were reached, so the loop did not pass vacuously.
    EXPECT_EQ(commandsSeen, 29U);
}

TEST_F(LoadedCommands, EveryReferenceNamesARegisteredVariableAndNothingIsReported) {
    const auto& session = device_.session;
    const auto reportsBefore = session.model.reports().size();
    std::size_t commandsSeen = 0;
    std::size_t transactionsSeen = 0;
    for (const auto& item : session.model.items().inOrder()) {
        if (item->ItemRef()->Kind() != host::kindCommand) {
            continue;
        }
        const auto name = item->ItemRef()->Name();
        ++commandsSeen;
        const auto command = describe(name);
        ASSERT_TRUE(command->number.has_value()) << name;
        for (const auto& entry : command->transactions->entries) {
            ++transactionsSeen;
            for (const auto& list : {transaction(entry).request, transaction(entry).reply}) {
                for (const auto& line : show(list)) {
                    // Constants start with '='. For any other line, the variable name is the text
                    // before the first space, which drops a mask or info suffix.
                    if (line.front() == '=') {
                        continue;
                    }
                    const auto variable = line.substr(0, line.find(' '));
                    EXPECT_NE(session.model.items().find(variable, host::kindVariable), nullptr)
                        << name << " transaction " << transaction(entry).number.value_or(-1) << ": " << line;
                }
            }
        }
    }
    EXPECT_EQ(commandsSeen, 29U);
    // The 23 standard commands have one transaction each, plus 62, 26 and 30 reads and 61, 26 and
    // 30 writes, for 258 in all.
    EXPECT_EQ(transactionsSeen, 23U + 62U + 26U + 30U + 61U + 26U + 30U);
    EXPECT_EQ(session.commandList.Count(), 29);
    // Comparing with the earlier count allows reports from loading but none from describing.
    EXPECT_EQ(session.model.reports().size(), reportsBefore);
}

TEST_F(LoadedCommands, PathFieldsReachTheDynamicVariablesOfTheDevice) {
    // Reply data after response_code and device_status, for commands whose items come from the
    // device's own item arrays and collections.
    const std::map<std::string, Lines> replies = {
        {"read_pv_current_and_percent_range", {"meas_analog_value", "meas_percent_range"}},
        {"read_dynamic_variables_and_pv_current",
         {"meas_analog_value", "meas_value_units", "manu_meas_value_main", "unit_deg", "manu_meas_value_temperature"}},
        {"read_pv_sensor_info",
         {"meas_sensor_serial_number", "meas_sensor_units", "meas_upper_sensor_limit", "meas_lower_sensor_limit",
          "meas_minimum_span"}},
        {"read_pv_output_info",
         {"meas_alarm_select", "meas_transfer_function", "meas_value_units", "meas_upper_range_value",
          "meas_lower_range_value", "meas_damping_value", "write_protect", "private_label_distributor"}},
        {"write_pv_damping_value", {"meas_damping_value"}},
        {"enter_exit_fixed_pv_current_mode", {"meas_analog_value"}},
    };
    const auto reportsBefore = device_.session.model.reports().size();
    for (const auto& [name, data] : replies) {
        // at(0) throws if a command has no transaction. Only the first transaction's reply is
        // checked.
        const auto reply = show(transaction(describe(name)->transactions->entries.at(0)).reply);
        EXPECT_EQ(Lines(reply.begin() + 2, reply.end()), data) << name;
    }
    EXPECT_EQ(device_.session.model.reports().size(), reportsBefore);
}

}  // namespace
