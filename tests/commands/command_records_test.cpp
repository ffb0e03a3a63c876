// The command records as the host receives them: registration, wire order,
// masks and INFO, response codes, repeated and unknown descriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/hand_built_host.hpp"

namespace {

using commands_test::HandBuiltHost;
using commands_test::show;
using commands_test::transaction;
using Lines = std::vector<std::string>;

// The 29 names in the order registerCommands must append them. The first 23 pair by index with the
// numbers in StandardCommandsHaveTheirNumberOperationAndOneTransactionZero, so reordering either
// list breaks that test.
const std::vector<std::string> commandNames = {
    "read_unique_identifier",
    "read_pv",
    "read_pv_current_and_percent_range",
    "read_dynamic_variables_and_pv_current",
    "write_polling_address",
    "read_unique_identifier_with_tag",
    "read_message",
    "read_tag_descriptor_date",
    "read_pv_sensor_info",
    "read_pv_output_info",
    "read_final_assembly_number",
    "write_message",
    "write_tag_descriptor_date",
    "write_final_assembly_number",
    "write_pv_damping_value",
    "write_pv_range_values",
    "reset_configuration_change_flag",
    "enter_exit_fixed_pv_current_mode",
    "perform_master_reset",
    "read_additional_transmitter_status",
    "write_number_of_response_preambles",
    "write_burst_command_number",
    "burst_mode_control",
    "read_member_of_variable_array_144",
    "read_member_of_variable_array_144_2",
    "read_member_of_variable_array_144_3",
    "write_member_of_variable_array_145",
    "write_member_of_variable_array_145_2",
    "write_member_of_variable_array_145_3",
};

// Registration only appends names. Each command gets a model item and a list reference in the same
// order, but keeps no number, operation, transactions or response codes until describeCommand
// fills them in.
TEST(CommandRegistration, AppendsTheTwentyNineCommandsInTableOrderAndSetsNothingElse) {
    refhost::ComponentModel model;
    refhost::RefList commandList;
    commands::registerCommands(model, commandList);

    ASSERT_EQ(commandList.entries.size(), commandNames.size());
    ASSERT_EQ(model.items().inOrder().size(), commandNames.size());
    for (std::size_t i = 0; i < commandNames.size(); ++i) {
        EXPECT_EQ(commandList.entries[i]->Name(), commandNames[i]);
        EXPECT_EQ(commandList.entries[i]->Kind(), host::kindCommand);
        const auto item = model.items().inOrder()[i];
        // Compares reference identity: the list must hold the item's own reference, not an equal
        // copy.
        EXPECT_EQ(item->ItemRef(), commandList.entries[i]) << "the command list holds the command's own reference";
        // A wrong object type throws std::bad_cast and fails the test here.
        const auto& command =
            dynamic_cast<const refhost::HartCommand&>(*std::static_pointer_cast<refhost::Item>(item)->object);
        EXPECT_FALSE(command.number.has_value()) << commandNames[i];
        EXPECT_FALSE(command.operation.has_value()) << commandNames[i];
        EXPECT_TRUE(command.transactions->entries.empty()) << commandNames[i];
        EXPECT_EQ(command.responseCodes, nullptr) << commandNames[i];
    }
}

// ---- wire order ------------------------------------------------------------------

struct WireCase {
    // The command is described on the default host, and transaction picks the entry whose number
    // matches within its transaction list.
    std::string command;
    std::int16_t transaction;
    // Request and reply as show() prints them: "=n" for a constant, a variable name for a
    // reference, with " &0x.." for a mask and " info" for the INFO qualifier.
    Lines request;
    Lines reply;
};

// Standard commands are checked at transaction 0 and the array commands at the listed numbers.
// Each write case expects its reply to repeat the request after the two status lines.
const std::vector<WireCase> wireCases = {
    {"read_unique_identifier",
     0,
     {},
     {"response_code", "device_status", "=254", "manufacturer_id", "device_type", "request_preambles",
      "universal_revision", "transmitter_revision", "software_revision", "hardware_revision &0xF8",
      "physical_signaling_code &0x07", "device_flags", "device_id"}},
    {"read_unique_identifier_with_tag",
     0,
     {"tag"},
     {"response_code", "device_status", "=254", "manufacturer_id", "device_type", "request_preambles",
      "universal_revision", "transmitter_revision", "software_revision", "hardware_revision &0xF8",
      "physical_signaling_code &0x07", "device_flags", "device_id"}},
    {"read_dynamic_variables_and_pv_current",
     0,
     {},
     {"response_code", "device_status", "meas_analog_value", "meas_value_units", "manu_meas_value_main", "unit_deg",
      "manu_meas_value_temperature"}},
    {"write_pv_range_values",
     0,
     {"meas_value_units info", "meas_upper_range_value", "meas_lower_range_value"},
     {"response_code", "device_status", "meas_value_units info", "meas_upper_range_value", "meas_lower_range_value"}},
    {"read_tag_descriptor_date", 0, {}, {"response_code", "device_status", "tag", "descriptor", "date"}},
    {"reset_configuration_change_flag", 0, {}, {"response_code", "device_status"}},
    {"read_member_of_variable_array_144",
     258,
     {"=2"},
     {"response_code", "device_status", "=2", "unit_none", "manu_mode"}},
    {"read_member_of_variable_array_144",
     264,
     {"=2"},
     {"response_code", "device_status", "=2", "unit_none", "manu_mode_cached"}},
    {"read_member_of_variable_array_144",
     280,
     {"=24"},
     {"response_code", "device_status", "=24", "unit_deg", "manu_temperature_process_entry"}},
    {"read_member_of_variable_array_144",
     394,
     {"=137"},
     {"response_code", "device_status", "=137", "unit_none", "manu_alarm_enable_code_for_check"}},
    {"read_member_of_variable_array_144_2",
     832,
     {"=64"},
     {"response_code", "device_status", "=64", "unit_manu_mode", "manu_relay_PID_nominal_value"}},
    {"write_member_of_variable_array_145",
     280,
     {"=24", "=32", "manu_temperature_process_entry"},
     {"response_code", "device_status", "=24", "=32", "manu_temperature_process_entry"}},
    {"write_member_of_variable_array_145",
     393,
     {"=137", "unit_none", "manu_alarm_enable_code"},
     {"response_code", "device_status", "=137", "unit_none", "manu_alarm_enable_code"}},
    {"write_member_of_variable_array_145_3",
     4420,
     {"=68", "unit_pH", "manu_relay_neutra_mode"},
     {"response_code", "device_status", "=68", "unit_pH", "manu_relay_neutra_mode"}},
};

// Lets gtest name a failing case by command and transaction instead of dumping its bytes.
void PrintTo(const WireCase& wire, std::ostream* out) { *out << wire.command << " transaction " << wire.transaction; }

class CommandWireOrder : public testing::TestWithParam<WireCase> {};

TEST_P(CommandWireOrder, RequestAndReplyReadInWireOrder) {
    const auto& expected = GetParam();
    HandBuiltHost host;
    const auto command = host.describe(expected.command);
    const auto& entries = command->transactions->entries;
    // Takes the first transaction with that number. The number is optional, so a transaction
    // without one never matches.
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
        return transaction(entry).number == expected.transaction;
    });
    ASSERT_NE(found, entries.end()) << "no transaction " << expected.transaction;
    EXPECT_EQ(show(transaction(*found).request), expected.request);
    EXPECT_EQ(show(transaction(*found).reply), expected.reply);
    // Describing a known command on the default host must add no reports to the model.
    EXPECT_TRUE(host.model.reports().empty());
}

// Names such as read_member_of_variable_array_144_258. Every command and transaction pair in
// wireCases is distinct, which gtest needs for unique test names.
INSTANTIATE_TEST_SUITE_P(Commands, CommandWireOrder, testing::ValuesIn(wireCases), [](const auto& suite) {
    return suite.param.command + "_" + std::to_string(suite.param.transaction);
});

// Properties every record holds, swept over all 29 commands.
TEST(CommandRecords, EveryTransactionHasBothListsAndEveryReplyOpensWithTheStatus) {
    HandBuiltHost host;
    for (const auto& name : commandNames) {
        const auto command = host.describe(name);
        // Every one of the 29 commands must come out with at least one transaction.
        ASSERT_FALSE(command->transactions->entries.empty()) << name;
        for (const auto& entry : command->transactions->entries) {
            const auto request = show(transaction(entry).request);
            const auto reply = show(transaction(entry).reply);
            // value_or(-1) keeps the message readable when a transaction has no number.
            const auto context = name + " transaction " + std::to_string(transaction(entry).number.value_or(-1));
            // show() turns a missing list into the single line "(no list)", so the request is
            // checked as a pointer. The reply must hold at least the two status lines.
            ASSERT_NE(transaction(entry).request, nullptr) << context;
            ASSERT_GE(reply.size(), 2U) << context;
            EXPECT_EQ(Lines(reply.begin(), reply.begin() + 2), (Lines{"response_code", "device_status"})) << context;
            // For a write, the reply after the two status items must equal the request line by
            // line, as in write_pv_range_values with its three items.
            if (command->operation == host::operationWrite) {
                EXPECT_EQ(Lines(reply.begin() + 2, reply.end()), request) << context << ": a write echoes its request";
            }
            // Every command-144 transaction asks with a single constant and no reference.
            if (command->number == 144) {
                ASSERT_EQ(request.size(), 1U) << context;
                EXPECT_EQ(request[0].front(), '=') << context << ": the request is the index byte alone";
            }
            for (const auto* list : {&request, &reply}) {
                for (const auto& line : *list) {
                    // Masks may appear only in the two identifier commands and INFO only in
                    // write_pv_range_values. Any other line containing '&' or "info" fails.
                    const bool mayCarryMask =
                        name == "read_unique_identifier" || name == "read_unique_identifier_with_tag";
                    EXPECT_TRUE(mayCarryMask || line.find('&') == std::string::npos) << context << ": " << line;
                    EXPECT_TRUE(name == "write_pv_range_values" || line.find("info") == std::string::npos)
                        << context << ": " << line;
                }
            }
        }
    }
    EXPECT_TRUE(host.model.reports().empty());
}

TEST(CommandRecords, NumbersOperationsAndTransactionsOfTheVariableArrayCommands) {
    struct Expected {
        std::string name;
        std::int16_t number;
        std::int32_t operation;
        std::size_t transactions;
        int firstPage;
        int lastPage;
    };
    // The page is the transaction number divided by 256: 258/256 = 1, 832/256 = 3 (within 0x02 to
    // 0x07), and 4420/256 = 17 = 0x11.
    const std::vector<Expected> table = {
        {"read_member_of_variable_array_144", 144, host::operationRead, 62, 0x01, 0x01},
        {"read_member_of_variable_array_144_2", 144, host::operationRead, 26, 0x02, 0x07},
        {"read_member_of_variable_array_144_3", 144, host::operationRead, 30, 0x08, 0x11},
        {"write_member_of_variable_array_145", 145, host::operationWrite, 61, 0x01, 0x01},
        {"write_member_of_variable_array_145_2", 145, host::operationWrite, 26, 0x02, 0x07},
        {"write_member_of_variable_array_145_3", 145, host::operationWrite, 30, 0x08, 0x11},
    };
    HandBuiltHost host;
    std::map<int, std::set<int>> numbersByCommand;
    for (const auto& expected : table) {
        const auto command = host.describe(expected.name);
        EXPECT_EQ(command->number, expected.number) << expected.name;
        EXPECT_EQ(command->operation, expected.operation) << expected.name;
        ASSERT_EQ(command->transactions->entries.size(), expected.transactions) << expected.name;
        // Starting at -1 lets the first number through. The strict comparison demands ascending
        // order and rejects repeats within one command.
        int previous = -1;
        for (const auto& entry : command->transactions->entries) {
            const int number = transaction(entry).number.value();
            EXPECT_GT(number, previous) << expected.name << ": ascending transaction numbers";
            EXPECT_GE(number / 256, expected.firstPage) << expected.name << " " << number;
            EXPECT_LE(number / 256, expected.lastPage) << expected.name << " " << number;
            // Numbers are pooled by command number, so the three 144 commands, and likewise the
            // three 145 commands, may not share a transaction number.
            EXPECT_TRUE(numbersByCommand[expected.number].insert(number).second)
                << number << " occurs twice in command " << expected.number;
            previous = number;
        }
    }
    // Reads total 62 + 26 + 30 = 118 and writes 61 + 26 + 30 = 117. Erasing 264, which has no
    // write, must leave exactly the write set.
    auto reads = numbersByCommand[144];
    EXPECT_EQ(reads.erase(264), 1U);
    EXPECT_EQ(reads, numbersByCommand[145]) << "command 145 writes every member that 144 reads, except 264";
}

TEST(CommandRecords, StandardCommandsHaveTheirNumberOperationAndOneTransactionZero) {
    // Pairs by index with the first 23 entries of commandNames, so the two orders must agree.
    const std::vector<std::pair<int, std::int32_t>> expected = {
        {0, host::operationRead},     {1, host::operationRead},     {2, host::operationRead},
        {3, host::operationRead},     {6, host::operationWrite},    {11, host::operationCommand},
        {12, host::operationRead},    {13, host::operationRead},    {14, host::operationRead},
        {15, host::operationRead},    {16, host::operationRead},    {17, host::operationWrite},
        {18, host::operationWrite},   {19, host::operationWrite},   {34, host::operationWrite},
        {35, host::operationWrite},   {38, host::operationCommand}, {40, host::operationCommand},
        {42, host::operationCommand}, {48, host::operationRead},    {59, host::operationWrite},
        {108, host::operationWrite},  {109, host::operationWrite},
    };
    HandBuiltHost host;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto command = host.describe(commandNames[i]);
        EXPECT_EQ(command->number, expected[i].first) << commandNames[i];
        EXPECT_EQ(command->operation, expected[i].second) << commandNames[i];
        ASSERT_EQ(command->transactions->entries.size(), 1U) << commandNames[i];
        EXPECT_EQ(transaction(command->transactions->entries[0]).number, 0) << commandNames[i];
    }
}

// ---- response codes ----------------------------------------------------------------

// Each vocabulary entry with the command numbers that list it.
struct VocabularyEntry {
    // commands holds every command number whose response code list must contain this code and type
    // pair.
    std::int16_t code;
    std::int32_t type;
    std::set<int> commands;
};

// The same 23 numbers as the standard commands tested above.
const std::set<int> everyStandardCommand = {0,  1,  2,  3,  6,  11, 12, 13, 14, 15,  16, 17,
                                            18, 19, 34, 35, 38, 40, 42, 48, 59, 108, 109};

// The set is taken by value, so everyStandardCommand is copied and never changed.
std::set<int> with(std::set<int> commands, std::initializer_list<int> more) {
    commands.insert(more);
    return commands;
}

// The keys are only labels. The test compares (code, type) pairs, so one code may appear under two
// types, as code 2 does with type 0 for 1, 3 and 144 and type 3 for 6, 35, 108, 109 and 145.
const std::map<std::string, VocabularyEntry> vocabulary = {
    {"R01", {0, 0, with(everyStandardCommand, {144, 145})}},
    {"R02", {2, 0, {1, 3, 144}}},
    {"R03", {2, 3, {6, 35, 108, 109, 145}}},
    {"R04", {3, 3, {34, 40, 59, 145}}},
    {"R05", {4, 3, {34, 40, 59, 145}}},
    {"R06", {5, 6, {1, 3, 6, 11, 17, 18, 19, 34, 35, 40, 59, 108, 109, 144, 145}}},
    {"R07", {6, 3, {145}}},
    {"R08", {6, 6, everyStandardCommand}},
    {"R09", {7, 0, {1, 3, 144}}},
    {"R10", {7, 4, {6, 17, 18, 19, 34, 35, 38, 40, 59, 108, 109, 145}}},
    {"R11", {8, 1, {34, 145}}},
    {"R12", {8, 2, {48}}},
    {"R13", {8, 2, {1, 2, 3}}},
    {"R14", {9, 3, {35}}},
    {"R15", {10, 3, {35}}},
    {"R16", {11, 3, {35}}},
    {"R17", {11, 4, {40}}},
    {"R18", {12, 3, {35}}},
    {"R19", {13, 3, {35}}},
    {"R20", {14, 1, {35}}},
    {"R21", {16, 4, with(everyStandardCommand, {145})}},
};

TEST(CommandResponseCodes, EveryCommandListsItsVocabularyEntriesInAscendingCodeOrder) {
    HandBuiltHost host;
    for (const auto& name : commandNames) {
        const auto command = host.describe(name);
        // value() throws when describing left the number unset, which fails the test for that
        // command.
        const int number = command->number.value();
        std::vector<std::pair<std::int16_t, std::int32_t>> expected;
        for (const auto& [key, entry] : vocabulary) {
            if (entry.commands.count(number) != 0) {
                expected.emplace_back(entry.code, entry.type);
            }
        }
        // Sorting orders the pairs by code, then type. The described list is compared without
        // sorting, so it must already be in this order.
        std::sort(expected.begin(), expected.end());
        std::vector<std::pair<std::int16_t, std::int32_t>> described;
        for (const auto& code : commands_test::responseCodes(*command)) {
            described.emplace_back(code->code.value(), code->type.value());
            // Every code carries an empty help text and a non-empty description.
            EXPECT_EQ(code->help, "") << name << " code " << *code->code;
            EXPECT_FALSE(code->description.value_or("").empty()) << name << " code " << *code->code;
        }
        EXPECT_EQ(described, expected) << name;
    }
}

TEST(CommandResponseCodes, TextsArePassedWholeWithEveryLanguage) {
    HandBuiltHost host;
    // Maps each (code, type) to its description. A repeated pair would overwrite the earlier text.
    const auto texts = [&](const std::string& name) {
        std::map<std::pair<int, int>, std::string> byCodeAndType;
        for (const auto& code : commands_test::responseCodes(*host.describe(name))) {
            byCodeAndType[{*code->code, *code->type}] = *code->description;
        }
        return byCodeAndType;
    };
    const auto range = texts("write_pv_range_values");
    // The whole string, with its '|'-separated language segments, is passed through as the
    // description rather than being cut to one language.
    EXPECT_EQ(range.at({5, 6}),
              "Too few data bytes received|fr|Trop peu d'octets reçus|de|Zu wenig Datenbytes empfang|kt|"
              "tadasiku tuusinnsaremasenndesita");
    EXPECT_EQ(range.at({13, 3}),
              "Lower range value and upper range value out of limits|fr|Valeurs haute et basse éch hors limites|de|"
              "Meßanfang und -ende außerhalb Meßgrenzen|kt|.b.Lower .e.rennzino ataito .b.Upper .e.rennzino ataiga "
              "rimiltutowo koeteimasu");
    const auto write = texts("write_member_of_variable_array_145_2");
    // A text with no language segments passes through unchanged.
    EXPECT_EQ(write.at({6, 3}), "INVALID VALUE SELECTION");
    EXPECT_EQ(write.at({7, 4}),
              "In write protect mode|fr|En mode protection d'écriture|de|Schreibschutz aktiv|kt|kakikomikinnsi mo-do");
    const auto read = texts("read_member_of_variable_array_144_3");
    EXPECT_EQ(read.at({2, 0}), "Option not available|de|Option nicht verfuegbar");
    // Code 7 appears under type 0 for command 144 and type 4 for 145, but both carry the same
    // text.
    EXPECT_EQ(read.at({7, 0}), write.at({7, 4})) << "the same text under a success type";
    EXPECT_EQ(texts("read_additional_transmitter_status").at({8, 2}),
              "Update In progress|fr|Mise à jour en cours|de|Aktualis.in Arbeit|kt|altupude-to ziltukoutyuudesu");
    EXPECT_EQ(texts("read_pv").at({8, 2}),
              "Update fail|fr|La mise à jour a échoué|de|Fehlerbehebung|kt|altupude-toni siltupaisimasita");
}

// ---- describing again, and unknown names ---------------------------------------------

TEST(CommandRecords, DescribingTwiceAppendsTransactionsAndReplacesTheResponseCodeList) {
    // One standard command and one array command, each on a fresh host so that nothing carries
    // over between them.
    for (const std::string name : {"read_pv", "read_member_of_variable_array_144"}) {
        HandBuiltHost host;
        host::Ref<host::IDDHartCommand> obj = host.model.Objects().newHartCommand();
        commands::describeCommand(host.kernel, host.model, name, obj);
        const auto& command = dynamic_cast<const refhost::HartCommand&>(*obj);
        const auto firstTransactions = command.transactions->entries;
        const auto firstCodes = command.responseCodes;
        // The same object is described a second time.
        commands::describeCommand(host.kernel, host.model, name, obj);

        // The second call appends another copy, so the count doubles and the first transactions
        // keep their positions.
        ASSERT_EQ(command.transactions->entries.size(), 2 * firstTransactions.size()) << name;
        EXPECT_TRUE(
            std::equal(firstTransactions.begin(), firstTransactions.end(), command.transactions->entries.begin()))
            << name << ": the first set stays in front";
        // The response code list is replaced by a new list of the same length rather than being
        // appended to.
        EXPECT_NE(command.responseCodes, firstCodes) << name << ": a new list";
        EXPECT_EQ(commands_test::responseCodes(command).size(),
                  dynamic_cast<const refhost::ResponseCodeList&>(*firstCodes).entries.size())
            << name;
    }
}

TEST(CommandRecords, AnUnknownNameLeavesTheObjectUntouched) {
    HandBuiltHost host;
    // A name differing only in case, one with a trailing space, a command number outside the
    // table, an item that is not a command, and the empty name.
    for (const std::string name :
         {"", "Read_pv", "read_pv ", "read_member_of_variable_array_146", "dynamic_variables"}) {
        host::Ref<host::IDDHartCommand> obj = host.model.Objects().newHartCommand();
        const auto before = obj;
        commands::describeCommand(host.kernel, host.model, name, obj);
        // The reference must still point at the same object, not a replacement.
        ASSERT_EQ(obj, before) << '"' << name << '"';
        const auto& command = dynamic_cast<const refhost::HartCommand&>(*obj);
        EXPECT_FALSE(command.number.has_value()) << '"' << name << '"';
        EXPECT_FALSE(command.operation.has_value()) << '"' << name << '"';
        EXPECT_TRUE(command.transactions->entries.empty()) << '"' << name << '"';
        EXPECT_EQ(command.responseCodes, nullptr) << '"' << name << '"';
    }
    // An unknown name must never reach the kernel for resolution or add a report.
    EXPECT_EQ(host.kernel.resolutions(), 0);
    EXPECT_TRUE(host.model.reports().empty());
}

}  // namespace
