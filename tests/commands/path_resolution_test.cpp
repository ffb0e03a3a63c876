// Fields that reach their variable through element i of dynamic_variables and
// member M of the collection there: resolved at each description, and every
// failure reported with the field's own source position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/hand_built_host.hpp"

namespace {

using commands_test::HandBuiltHost;
using commands_test::measVarMembers;
using commands_test::MemberSpec;
using commands_test::show;
using commands_test::tempVarMembers;
using commands_test::transaction;
using Lines = std::vector<std::string>;

// Each expected report line is a source name and a position, followed by one of these two endings.
const std::string nothing = ": reference evaluates to Nothing";
const std::string notVariable = ": reference must evaluate to variable";

// Uses the first transaction only. entries.at(0) throws when a command has no transaction, which
// fails the test instead of reading past the end.
Lines replyOf(const refhost::HartCommand& command) {
    return show(transaction(command.transactions->entries.at(0)).reply);
}
Lines requestOf(const refhost::HartCommand& command) {
    return show(transaction(command.transactions->entries.at(0)).request);
}

// Takes the list by value, so the caller's list, usually a fresh one from measVarMembers(), stays
// untouched. If no member has the name, the list comes back unchanged.
std::vector<MemberSpec> replaced(std::vector<MemberSpec> members, const std::string& name, MemberSpec by) {
    for (auto& member : members) {
        if (member.name == name) {
            member = std::move(by);
        }
    }
    return members;
}

// Removes every member with the name, using C++20 std::erase_if. The result is passed as measVar
// to leave that member out of the collection.
std::vector<MemberSpec> dropped(std::vector<MemberSpec> members, const std::string& name) {
    std::erase_if(members, [&](const MemberSpec& member) { return member.name == name; });
    return members;
}

TEST(CommandPathResolution, ReachesTheVariablesOfTheCollectionsAndHandsOverTheirOwnReference) {
    HandBuiltHost host;
    const auto command = host.describe("read_pv");
    EXPECT_EQ(replyOf(*command), (Lines{"response_code", "device_status", "meas_value_units", "manu_meas_value_main"}));
    // A dynamic_cast to a reference throws std::bad_cast on a wrong type, so an unexpected reply
    // shape fails the test without undefined behaviour.
    const auto& reply =
        dynamic_cast<const refhost::DataItemList&>(*transaction(command->transactions->entries[0]).reply);
    // Index 3 is the fourth field, whose name was checked above as manu_meas_value_main.
    const auto& value = dynamic_cast<const refhost::DataItem&>(*reply.entries[3]);
    EXPECT_EQ(value.itemRef, host.model.items().find("manu_meas_value_main", host::kindVariable)->ItemRef());
    EXPECT_TRUE(host.model.reports().empty());
}

// The three descriptions of the same command show three different last fields, so nothing resolved
// by an earlier description is reused.
TEST(CommandPathResolution, IsDoneAnewAtEachDescription) {
    HandBuiltHost host;
    EXPECT_EQ(replyOf(*host.describe("read_pv")).back(), "manu_meas_value_main");
    // The variable is added before the member names it. A member naming an unknown variable
    // evaluates to Nothing, as the failure cases show.
    host.addVariable("another_value");
    host.setMeasVarMembers(replaced(measVarMembers(), "DIGITAL_VALUE", {"DIGITAL_VALUE", "another_value"}));
    EXPECT_EQ(replyOf(*host.describe("read_pv")).back(), "another_value");
    // Drops the member from the default list, not from the replaced one, so DIGITAL_VALUE
    // disappears from the collection altogether.
    host.setMeasVarMembers(dropped(measVarMembers(), "DIGITAL_VALUE"));
    EXPECT_EQ(replyOf(*host.describe("read_pv")).back(), "(none)");
}

// ---- failures ----------------------------------------------------------------------

struct FailureCase {
    std::string label;
    std::vector<MemberSpec> measVar;
    // Pairs of element index in dynamic_variables and the collection name held there. An index
    // absent from this list is an element that does not exist.
    std::vector<std::pair<std::int16_t, std::string>> elements;
    std::string command;
    Lines request;
    Lines reply;
    // The reports expected, in the order they are made.
    Lines reports;
};

const std::string univ5 = R"(00\\02\\0501\\UNIV5)";
const std::string common7 = R"(00\\03\\0701\\COMMON7)";
const std::string device = "2A/4D/0205/Didivudi_VIV2O3";

// Without element 1, read_pv's two path fields become "(none)" and each reports twice, the later
// column first. A missing member reports once per field, once in the request and once in the
// reply. A member that is a collection reports a single "must evaluate to variable". Dropping two
// members fails only the two fields that use them: the other fields of read_pv_output_info keep
// their variables.
const std::vector<FailureCase> failureCases = {
    {"MissingElementReportsTwicePerField",
     measVarMembers(),
     {{2, "temp_var"}},
     "read_pv",
     {},
     {"response_code", "device_status", "(none)", "(none)"},
     {univ5 + ": 668,132" + nothing, univ5 + ": 668,132" + nothing, univ5 + ": 668, 94" + nothing,
      univ5 + ": 668, 94" + nothing}},
    {"MissingSecondElementUsesTheDeviceSourceName",
     measVarMembers(),
     {{1, "meas_var"}},
     "read_dynamic_variables_and_pv_current",
     {},
     {"response_code", "device_status", "meas_analog_value", "meas_value_units", "manu_meas_value_main", "(none)",
      "(none)"},
     {device + ": 326,102" + nothing, device + ": 326,102" + nothing, device + ": 326, 64" + nothing,
      device + ": 326, 64" + nothing}},
    {"MissingMemberReportsOnceInRequestAndReply",
     dropped(measVarMembers(), "RANGE_UNITS"),
     {{1, "meas_var"}, {2, "temp_var"}},
     "write_pv_range_values",
     {"(none) info", "meas_upper_range_value", "meas_lower_range_value"},
     {"response_code", "device_status", "(none) info", "meas_upper_range_value", "meas_lower_range_value"},
     {common7 + ": 162, 48" + nothing, common7 + ": 168, 48" + nothing}},
    {"MemberThatIsACollectionIsNotAVariable",
     replaced(measVarMembers(), "DIGITAL_VALUE", {"DIGITAL_VALUE", "temp_var", host::kindCollection}),
     {{1, "meas_var"}, {2, "temp_var"}},
     "read_pv",
     {},
     {"response_code", "device_status", "meas_value_units", "(none)"},
     {univ5 + ": 668,132" + notVariable}},
    {"MemberNamingAnUnknownVariableEvaluatesToNothing",
     replaced(measVarMembers(), "DAMPING_VALUE", {"DAMPING_VALUE", "no_such_variable", host::kindVariable, false}),
     {{1, "meas_var"}, {2, "temp_var"}},
     "write_pv_damping_value",
     {"(none)"},
     {"response_code", "device_status", "(none)"},
     {common7 + ": 130, 48" + nothing, common7 + ": 135, 78" + nothing}},
    {"OnlyTheFailingFieldsReport",
     dropped(dropped(measVarMembers(), "TRANSFER_FUNCTION"), "DAMPING_VALUE"),
     {{1, "meas_var"}, {2, "temp_var"}},
     "read_pv_output_info",
     {},
     {"response_code", "device_status", "meas_alarm_select", "(none)", "meas_value_units", "meas_upper_range_value",
      "meas_lower_range_value", "(none)", "write_protect", "private_label_distributor"},
     {univ5 + ": 999, 64" + nothing, univ5 + ": 997, 99" + nothing}},
};

// Lets gtest print a failing case by its label instead of the struct's raw bytes.
void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.label; }

class CommandPathFailure : public testing::TestWithParam<FailureCase> {};

// Each case checks the request, the reply and the reports exactly. It then checks the response
// codes to show that the description ran to the end despite the failed fields.
TEST_P(CommandPathFailure, IsReportedAndTheFieldIsAddedWithoutAReference) {
    const auto& expected = GetParam();
    // The host is built from the case's meas_var members and elements, while temp_var keeps its
    // default members.
    HandBuiltHost host(expected.measVar, tempVarMembers(), expected.elements);
    const auto command = host.describe(expected.command);
    EXPECT_EQ(requestOf(*command), expected.request);
    EXPECT_EQ(replyOf(*command), expected.reply);
    EXPECT_EQ(host.model.reports(), expected.reports);
    EXPECT_FALSE(commands_test::responseCodes(*command).empty()) << "the description goes on to the end";
}

// The generated test names are the labels, so each label must be unique and use only characters
// gtest accepts in a name.
INSTANTIATE_TEST_SUITE_P(Commands, CommandPathFailure, testing::ValuesIn(failureCases),
                         [](const auto& suite) { return suite.param.label; });

// With an empty dynamic_variables every path field of every standard command
// fails at its element: each reports its own position twice, last field first.
TEST(CommandPathResolution, EveryPathFieldHasItsOwnSourcePosition) {
    // For each command, the report prefixes in the order they are made. Each prefix is expected
    // twice, as the inner loop below builds.
    const std::vector<std::pair<std::string, Lines>> positions = {
        {"read_pv", {univ5 + ": 668,132", univ5 + ": 668, 94"}},
        {"read_pv_current_and_percent_range", {univ5 + ": 694,131", univ5 + ": 694, 94"}},
        {"read_dynamic_variables_and_pv_current",
         {device + ": 326,102", device + ": 326, 64", device + ": 325,102", device + ": 325, 64",
          device + ": 324, 64"}},
        {"read_pv_sensor_info",
         {univ5 + ": 930, 64", univ5 + ": 929,107", univ5 + ": 929, 64", univ5 + ": 928,109", univ5 + ": 928, 64"}},
        {"read_pv_output_info",
         {univ5 + ": 999, 64", univ5 + ": 998,142", univ5 + ": 998,100", univ5 + ": 998, 64", univ5 + ": 997, 99",
          univ5 + ": 997, 64"}},
        {"write_pv_damping_value", {common7 + ": 130, 48", common7 + ": 135, 78"}},
        {"write_pv_range_values",
         {common7 + ": 162,132", common7 + ": 162, 90", common7 + ": 162, 48", common7 + ": 168,132",
          common7 + ": 168, 90", common7 + ": 168, 48"}},
        {"enter_exit_fixed_pv_current_mode", {common7 + ": 331, 48", common7 + ": 335, 78"}},
    };
    // With no elements at all, every path field fails at its element.
    HandBuiltHost host(measVarMembers(), tempVarMembers(), {});
    std::size_t fields = 0;
    for (const auto& [name, prefixes] : positions) {
        // Reports build up on the one host, so only the slice after `before` belongs to this
        // command.
        const auto before = host.model.reports().size();
        host.describe(name);
        Lines expected;
        for (const auto& prefix : prefixes) {
            expected.insert(expected.end(), 2, prefix + nothing);
        }
        EXPECT_EQ(Lines(host.model.reports().begin() + static_cast<std::ptrdiff_t>(before), host.model.reports().end()),
                  expected)
            << name;
        fields += prefixes.size();
    }
    // The position lists hold 2+2+5+5+6+2+6+2 = 30 path fields across the eight commands.
    EXPECT_EQ(fields, 30U);

    // The other standard commands have no path field.
    const auto before = host.model.reports().size();
    for (const std::string name :
         {"read_unique_identifier", "write_polling_address", "read_unique_identifier_with_tag", "read_message",
          "read_tag_descriptor_date", "read_final_assembly_number", "write_message", "write_tag_descriptor_date",
          "write_final_assembly_number", "reset_configuration_change_flag", "perform_master_reset",
          "read_additional_transmitter_status", "write_number_of_response_preambles", "write_burst_command_number",
          "burst_mode_control"}) {
        host.describe(name);
    }
    // No new report means none of these commands looked into dynamic_variables.
    EXPECT_EQ(host.model.reports().size(), before);
}

// Uses a bare model without the hand-built host's item array. Number and operation are already set
// when read_pv's path fails, but the response codes are not, so the failure comes between those
// steps.
TEST(CommandPathResolution, AMissingItemArrayIsAHostFailureThatKeepsWhatWasWritten) {
    refhost::ComponentModel model;
    refhost::Kernel kernel{model.items()};
    host::Ref<host::IDDHartCommand> obj = model.Objects().newHartCommand();
    EXPECT_THROW(commands::describeCommand(kernel, model, "read_pv", obj), host::Failure);
    const auto& command = dynamic_cast<const refhost::HartCommand&>(*obj);
    EXPECT_EQ(command.number, 1);
    EXPECT_EQ(command.operation, host::operationRead);
    EXPECT_EQ(command.responseCodes, nullptr);

    // read_unique_identifier is described on the same bare model and gets its one transaction
    // without a report.
    host::Ref<host::IDDHartCommand> direct = model.Objects().newHartCommand();
    commands::describeCommand(kernel, model, "read_unique_identifier", direct);
    EXPECT_EQ(dynamic_cast<const refhost::HartCommand&>(*direct).transactions->entries.size(), 1U)
        << "commands without path fields do not need the array";
    EXPECT_TRUE(model.reports().empty());
}

}  // namespace
