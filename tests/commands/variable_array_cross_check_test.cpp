// Commands 144 and 145 against the device's item arrays: the page of a
// transaction selects the variable array (and unit array), the index byte
// selects the element, and the element must be the value variable (and unit
// item) that the transaction carries.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/hand_built_host.hpp"
#include "relations/relations.hpp"

namespace {

using commands_test::show;
using commands_test::transaction;

// What a transaction's page selects. Without a unit array, the expected unit is the fixed item
// named in the comment below.
struct Page {
    std::string variables;
    std::optional<std::string> units;  // without a unit array the unit item is unit_manu_mode
};

// Keyed by the transaction number divided by 256. Transaction 1858, for example, gives 1858 / 256
// = 7, which is page 0x07 (variable_array_4_pvtemp), and index 1858 % 256 = 66. The keys are hex,
// so 0x10 is 16 and pages 10 to 15 have no entry.
const std::map<int, Page> pages = {
    {0x01, {"variable_array_main", "unit_array_main"}},
    {0x02, {"variable_array_manu_mode", std::nullopt}},
    {0x03, {"variable_array_manu_mode_1", std::nullopt}},
    {0x04, {"variable_array_2_lin", "unit_array_2_lin"}},
    {0x05, {"variable_array_2_sim", "unit_array_2_sim"}},
    {0x06, {"variable_array_2_tab", "unit_array_2_tab"}},
    {0x07, {"variable_array_4_pvtemp", "unit_array_4_pvtemp"}},
    {0x08, {"variable_array_4_PID", "unit_array_4_PID"}},
    {0x09, {"variable_array_4_timer", "unit_array_4_timer"}},
    {0x10, {"variable_array_4_clean", "unit_array_4_clean"}},
    {0x11, {"variable_array_4_neutral", "unit_array_4_neutral"}},
};

// Transactions whose (page, index) is not the element that holds their variable.
const std::map<int, std::optional<std::string>> withoutElement = {
    {264, "manu_mode"},               // re-reads index 2
    {394, "manu_alarm_enable_code"},  // re-reads index 137
    {1858, std::nullopt},             // page 0x07 has no index 66
    {1859, std::nullopt},             // nor 67
};

// Read and write are told apart by each described command's number, 144 or 145, not by these
// names.
const std::vector<std::string> commandItems = {
    "read_member_of_variable_array_144",    "read_member_of_variable_array_144_2",
    "read_member_of_variable_array_144_3",  "write_member_of_variable_array_145",
    "write_member_of_variable_array_145_2", "write_member_of_variable_array_145_3",
};

// kernel_ is built from model_.items(). Members are initialised in declaration order, so model_
// has to stay declared before kernel_.
class CommandVariableArrays : public testing::Test {
protected:
    // index -> element item name of the named array, as the item arrays describe it.
    std::map<int, std::string> elements(const std::string& array) {
        // Each array is described once per fixture and then served from cache_. The map is
        // returned by copy.
        auto found = cache_.find(array);
        if (found == cache_.end()) {
            host::Ref<host::IDDItemArray> obj = model_.Objects().newItemArray();
            relations::describeArray(kernel_, model_, array, obj);
            std::map<int, std::string> byIndex;
            const auto& list = dynamic_cast<const refhost::ElementList&>(
                host::use(dynamic_cast<const refhost::ItemArray&>(*obj).elements, "element list"));
            for (const auto& entry : list.entries) {
                // If two entries share an index, the later one wins.
                byIndex[entry->get_Index()] = entry->get_ItemRef()->Name();
            }
            found = cache_.emplace(array, std::move(byIndex)).first;
        }
        return found->second;
    }

    std::shared_ptr<refhost::HartCommand> describe(const std::string& name) {
        host::Ref<host::IDDHartCommand> obj = model_.Objects().newHartCommand();
        commands::describeCommand(kernel_, model_, name, obj);
        // std::dynamic_pointer_cast gives null when the object is not a refhost::HartCommand.
        return std::dynamic_pointer_cast<refhost::HartCommand>(obj);
    }

private:
    refhost::ComponentModel model_;
    refhost::Kernel kernel_{model_.items()};
    std::map<std::string, std::map<int, std::string>> cache_;
};

TEST_F(CommandVariableArrays, EveryTransactionAgreesWithTheElementOfItsPageAndIndex) {
    for (const auto& name : commandItems) {
        const auto command = describe(name);
        const bool write = command->number == 145;
        for (const auto& entry : command->transactions->entries) {
            const int number = transaction(entry).number.value();
            const auto reply = show(transaction(entry).reply);
            const auto context = name + " transaction " + std::to_string(number);
            // An ASSERT here ends the whole test at the first transaction whose reply does not
            // fit.
            ASSERT_EQ(reply.size(), 5U) << context;
            ASSERT_EQ(reply[2].front(), '=') << context;
            // The third reply field is a constant written "=N", such as "=8", from which the index
            // byte 8 is read.
            const int index = std::stoi(reply[2].substr(1));
            const auto& unit = reply[3];
            const auto& value = reply[4];
            const auto page = pages.find(number / 256);
            ASSERT_NE(page, pages.end()) << context;

            const auto variables = elements(page->second.variables);
            const auto element = variables.find(index);
            // A listed transaction checks only whether its (page, index) has an element and which
            // one, then skips the checks that follow.
            if (const auto departure = withoutElement.find(number); departure != withoutElement.end()) {
                EXPECT_EQ(element == variables.end() ? std::nullopt : std::optional(element->second), departure->second)
                    << context;
                continue;
            }
            // Outside the listed transactions, the index byte equals the low byte of the
            // transaction number. Transaction 280, for example, is page 1 with index 280 % 256 =
            // 24.
            EXPECT_EQ(number % 256, index) << context;
            ASSERT_NE(element, variables.end())
                << context << ": no element " << index << " in " << page->second.variables;
            EXPECT_EQ(value, element->second) << context;

            std::string expectedUnit = "unit_manu_mode";
            if (page->second.units) {
                const auto units = elements(*page->second.units);
                ASSERT_EQ(units.count(index), 1U) << context;
                expectedUnit = units.at(index);
            }
            // In write transactions 280 and 281 the unit position carries a constant rather than
            // an item. The unit array must still name unit_deg at that index.
            if (write && (number == 280 || number == 281)) {
                EXPECT_EQ(expectedUnit, "unit_deg") << context;
                expectedUnit = "=32";  // the value that unit_deg names "degC"
            }
            EXPECT_EQ(unit, expectedUnit) << context;
        }
    }
}

// The other way round: every element of a page's variable array is read by a transaction of command 144.
TEST_F(CommandVariableArrays, EveryElementOfEveryPageIsReadByCommand144) {
    std::set<std::pair<int, int>> read;  // (page, index)
    for (const auto& name : commandItems) {
        const auto command = describe(name);
        if (command->number != 144) {
            continue;
        }
        for (const auto& entry : command->transactions->entries) {
            const int number = transaction(entry).number.value();
            // Listed transactions are left out because their (page, index) does not name their own
            // variable.
            if (!withoutElement.contains(number)) {
                read.emplace(number / 256, number % 256);
            }
        }
    }
    std::size_t elementsSeen = 0;
    for (const auto& [page, arrays] : pages) {
        for (const auto& [index, variable] : elements(arrays.variables)) {
            EXPECT_TRUE(read.contains({page, index})) << arrays.variables << " element " << index << " " << variable;
            ++elementsSeen;
        }
    }
    // Every element was found in read, and each element is a distinct (page, index). Equal sizes
    // therefore mean read holds no pair outside the arrays.
    EXPECT_EQ(elementsSeen, read.size());
}

}  // namespace
