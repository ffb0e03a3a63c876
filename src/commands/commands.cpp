// Registration and description of the command items: one interpreter writes
// any catalogue row into a host command object.
#include "commands/commands.hpp"

#include <cstddef>
#include <string_view>
#include <vector>

#include "commands/record.hpp"
#include "commands/response_codes.hpp"
#include "core/dispatch.hpp"
#include "core/dynamic_variables.hpp"
#include "core/identity.hpp"
#include "core/registration.hpp"
#include "core/source_position.hpp"

namespace commands {

// Picks the source name from the position's source and hands it, with line and column, to
// core::sourcePosition. The univ5 and common7 names are raw strings, so their backslashes are kept
// as written.
std::string errorPrefix(const SourcePosition& at) {
    switch (at.source) {
        case Source::univ5:
            return core::sourcePosition(R"(00\\02\\0501\\UNIV5)", at.line, at.column);
        case Source::common7:
            return core::sourcePosition(R"(00\\03\\0701\\COMMON7)", at.line, at.column);
        // The device case leaves the switch and shares the final return with any value outside the
        // enum.
        case Source::device:
            break;
    }
    return core::sourcePosition(core::deviceSourceName, at.line, at.column);
}

namespace {

using host::IComponentModel;
using host::IKernel;
using host::Ref;

// Every reply opens with these two.
constexpr Fields replyStatus{var("response_code"), var("device_status")};

// Writes one command record through the host's object factory and reports path failures to the
// model's error reporter. describeCommand builds a new one for each call.
class Describer {
public:
    // objects_ binds to the factory the model returns, and every new list, item and code below
    // comes from it.
    Describer(IKernel& kernel, IComponentModel& model) : kernel_(kernel), model_(model), objects_(model.Objects()) {}

    // Sets number and operation and appends one host transaction per layout, in the order given.
    // It then installs a new response-code list and fills it with each key's code, type and
    // description, with an empty help text.
    void describe(host::IDDHartCommand& command, std::int16_t number, host::CommandOperation operation,
                  std::span<const Transaction> transactions, const ResponseCodes& codes) {
        command.put_Number(number);
        command.put_Operation(operation);
        for (const auto& layout : transactions) {
            // Built whole before the command's list is asked for.
            const auto built = transaction(layout);
            host::use(command.get_Transactions(), "transaction list").Add(built);
        }
        // The list is set first and then read back through get_ResponseCodes, which host::use
        // checks under the given name.
        command.put_ResponseCodes(objects_.newResponseCodeList());
        for (const auto key : codes) {
            const auto& entry = commands::entry(key);
            auto code = objects_.newResponseCode();
            code->put_Code(entry.code);
            code->put_Type(entry.type);
            code->put_Description(std::string(entry.description));
            code->put_Help("");
            host::use(command.get_ResponseCodes(), "response-code list").Add(code);
        }
    }

private:
    // Request and reply each get a new list before fields are added. The reply data goes in first
    // and the status pair last. Because every insertion goes to the front, data {a, b} gives [a,
    // b], then [device_status, a, b], then [response_code, device_status, a, b].
    Ref<host::IDDTransaction> transaction(const Transaction& layout) {
        auto transaction = objects_.newTransaction();
        transaction->put_Number(layout.number);
        transaction->put_Request(objects_.newDataItemList());
        addLastFirst(host::use(transaction->get_Request(), "request list"), layout.request);
        transaction->put_Reply(objects_.newDataItemList());
        auto& reply = host::use(transaction->get_Reply(), "reply list");
        addLastFirst(reply, layout.reply);
        addLastFirst(reply, replyStatus);
        return transaction;
    }

    // Each item is inserted first, so adding the last field first leaves the list in wire order.
    void addLastFirst(host::IDDDataItemList& list, const Fields& fields) {
        // The index is compared before it is decremented. Size 3 visits 2, 1 and 0, and an empty
        // list runs no iteration, without the unsigned counter ever wrapping into the body.
        for (std::size_t at = fields.size(); at-- > 0;) {
            list.Add(dataItem(fields[at]), host::positionFirst, 0);
        }
    }

    Ref<host::IDDDataItem> dataItem(const Field& field) {
        auto item = objects_.newDataItem();
        // Constants carry their value and variables become a reference by name with the field's
        // mask. Paths are resolved through dynamic_variables with mask 0 and get Info only when
        // the field was marked with info().
        switch (field.kind) {
            case FieldKind::constant:
                item->put_Kind(host::dataItemConstant);
                item->put_Constant(host::Variant(field.value));
                break;
            case FieldKind::variable:
                item->put_Kind(host::dataItemReference);
                item->put_ItemRef(core::newRef(objects_, field.name, host::kindVariable));
                item->put_Mask(field.mask);
                break;
            case FieldKind::path:
                item->put_Kind(host::dataItemReference);
                // After reporting a failure, resolve returns nullptr, and that is the reference
                // the item receives.
                item->put_ItemRef(resolve(field));
                item->put_Mask(0);
                if (field.info) {
                    item->put_Info(host::True);
                }
                break;
        }
        return item;
    }

    // Element `field.element` of dynamic_variables, member `field.name` of the collection there.
    // Failures are reported with the field's source position and give nothing.
    Ref<host::IDDItemRef> resolve(const Field& field) {
        // The prefix is built once, so each report below names the field's source, line and
        // column.
        const auto prefix = errorPrefix(field.at);
        auto& array = host::use(core::dynamicVariables(kernel_, objects_), "item array dynamic_variables");
        const auto element = core::dynamicVariable(kernel_, array, field.element);
        Ref<host::IDDItem> found;
        if (!element) {
            report(prefix + ": reference evaluates to Nothing");
        } else {
            // The member is looked up by its name in the collection view of the element found.
            found = kernel_.Member(element->CollectionView(), host::Variant(std::string(field.name)));
        }
        if (!found) {
            report(prefix + ": reference evaluates to Nothing");
            return nullptr;
        }
        auto ref = found->ItemRef();
        // A member whose reference is anything other than a variable is reported and gives
        // nothing.
        if (host::use(ref, "item reference of a member").Kind() != host::kindVariable) {
            report(prefix + ": reference must evaluate to variable");
            return nullptr;
        }
        return ref;
    }

    void report(const std::string& text) { host::use(model_.ErrorReporter(), "error reporter").Report(text); }

    // All three are references, so a Describer must not outlive the kernel and model it was built
    // with.
    IKernel& kernel_;
    IComponentModel& model_;
    host::IHostObjects& objects_;
};

// The wire layout of one variable-array member as command 144 reads it or command 145 writes it.
Transaction memberTransaction(std::int16_t number, const ArrayMember& member) {
    if (number == readMember) {
        const Fields reply{constant(member.index), var(member.unit), var(member.value)};
        return {member.transaction, Fields{constant(member.index)}, reply};
    }
    const auto unit = member.write == Write::unitDegC ? constant(32) : var(member.unit);
    const Fields fields{constant(member.index), unit, var(member.value)};
    return {member.transaction, fields, fields};
}

void describeArrayCommand(Describer& describer, host::IDDHartCommand& command, const ArrayCommand& item) {
    std::vector<Transaction> transactions;
    transactions.reserve(item.members.size());
    for (const auto& member : item.members) {
        // Read-only members drop out of the write command only. pageMain's 62 rows give 62 read
        // transactions but 61 write ones, because row 264 is skipped.
        if (item.number == writeMember && member.write == Write::readOnly) {
            continue;
        }
        transactions.push_back(memberTransaction(item.number, member));
    }
    describer.describe(command, item.number, item.operation, transactions, arrayCommandCodes(item.number));
}

// Registration and dispatch order: the standard commands, then the variable-array commands.
std::vector<std::string_view> commandNames() {
    std::vector<std::string_view> names;
    for (const auto& command : standardCommands()) {
        names.push_back(command.name);
    }
    for (const auto& command : arrayCommands()) {
        names.push_back(command.name);
    }
    return names;
}

}  // namespace

void registerCommands(host::IComponentModel& model, host::IDDRefList& commandList) {
    for (const auto name : commandNames()) {
        // Each name gets a fresh command object, registered as a command into commandList.
        core::registerItem(model, model.Objects().newHartCommand(), name, host::kindCommand, &commandList);
    }
}

void describeCommand(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                     host::Ref<host::IDDHartCommand>& obj) {
    // Both are built on the first call and kept for later calls; the views point at the names held
    // in the command tables.
    static const auto names = commandNames();
    static const core::NameIndex index(names);
    const auto position = index.find(name);
    if (!position) {
        return;
    }
    auto& command = host::use(obj, "command object");
    Describer describer(kernel, model);
    const auto standard = standardCommands();
    // Positions below the standard count are standard commands, and the rest index the
    // variable-array items. With S standard commands, position S + 2 is
    // read_member_of_variable_array_144_3.
    if (*position < standard.size()) {
        const auto& row = standard[*position];
        // A standard command is described as one transaction numbered 0. It is passed as a
        // one-element span over this local, which lives until describe returns.
        const Transaction only{0, row.request, row.reply};
        describer.describe(command, row.number, row.operation, {&only, 1}, row.codes);
    } else {
        describeArrayCommand(describer, command, arrayCommands()[*position - standard.size()]);
    }
}

}  // namespace commands
