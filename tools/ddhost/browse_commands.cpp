/*
 * Serves the list and show subcommands, which browse a device description. Catalogue holds a
 * session under --values or a device's values and describes items only when looked at; with a
 * device it keeps a second, valueless session so names and labels are searched without asking the
 * device. listCommand takes a kind from the first word, keeps items whose name or label holds
 * every other word, drops invalid ones under values, and prints aligned rows or JSON. showCommand
 * resolves the name, then shows every item of that name through the per-kind functions and Fields,
 * or gathers them as JSON.
 */
#include "tools/ddhost/browse_commands.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "access/access_codes.hpp"
#include "device/device_session.hpp"
#include "hart/bytes.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/codec.hpp"
#include "refhost/display.hpp"
#include "refhost/names.hpp"
#include "refhost/session.hpp"
#include "refhost/texts.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

namespace {

using json = nlohmann::ordered_json;

struct KindName {
    const char* plural;  // the description's list, and the word `list` takes
    const char* singular;
};
// This order is the order list searches kinds in, the order show prints the items of one name in,
// and decides which kind's label namedItems keeps for a name found under several kinds.
constexpr std::array<KindName, 7> kindNames{{{"variables", "variable"},
                                             {"commands", "command"},
                                             {"menus", "menu"},
                                             {"methods", "method"},
                                             {"arrays", "item array"},
                                             {"collections", "collection"},
                                             {"relations", "relation"}}};

// The variable whose value opens or locks the configuration.
const std::string lockVariable{core::accessCodeVariable};

std::string lowerCase(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const auto& part : parts) {
        // The separator depends on whether the text so far is empty: {"a", "b"} gives "a, b", but
        // an empty first part leaves none before the second.
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

// A member of a described object; null when the object is null or lacks it.
const json& member(const json& object, const char* key) {
    // A static null, so the returned reference stays valid and callers can test its type whatever
    // was missing.
    static const json none;
    if (!object.is_object()) {
        return none;
    }
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// A device to describe the items under: the link, and the polling address.
struct DeviceChoice {
    // A reference: the choice must not outlive the options it was made from.
    const LinkOptions& link;
    int address;
};

// The description under the given values or the device's, and the session holding them. An item is
// described when first looked at: a view describes, and reads from a device, only what it shows.
class Catalogue {
public:
    // underValues is set when values are given or a device is chosen; described_ is built on
    // session, which is declared before it and so constructed first.
    Catalogue(const refhost::Component& component, const refhost::Values& values, std::string chosenLanguage,
              const std::optional<DeviceChoice>& device)
        : session(component),
          language(std::move(chosenLanguage)),
          underValues(!values.empty() || device),
          described_(session) {
        prepare(session);
        refhost::applyValues(session, values);
        if (device) {
            opened_ = std::make_unique<OpenedDevice>(device->link, device->address, component, session, std::cerr);
            device_ = &opened_->device();
            // A view shows what the device gives and says what it does not; one refusal does not end it.
            device_->setFetchFailure(refhost::DeviceSession::FetchFailure::leaveUnread);
            device_->connect();
            // A second session, prepared the same way but given no values and not attached to the
            // device.
            unreadSession_ = std::make_unique<refhost::Session>(component);
            prepare(*unreadSession_);
            unread_.emplace(*unreadSession_);
        }
    }

    // The variables the device did not give, with the reason; none without a device.
    [[nodiscard]] std::map<std::string, std::string> notGiven() const {
        return device_ != nullptr ? device_->notGiven() : std::map<std::string, std::string>{};
    }

    // Fetches the variable's value from the device when one is attached and it is not read yet.
    void fetch(const std::string& name) const { static_cast<void>(session.value(name)); }

    // A multilingual text of the description in the chosen language; "" for none.
    [[nodiscard]] std::string text(const json& value) const {
        // A value that is not a string, a missing one included, gives "".
        return value.is_string() ? refhost::languageSection(value.get<std::string>(), language) : "";
    }

    [[nodiscard]] const json* find(const char* kind, const std::string& name) const {
        // Null when the kind has no item of that name; callers check for it.
        return described_.find(kind, name);
    }
    // Every item of the kind, described.
    [[nodiscard]] std::vector<const json*> all(const char* kind) const { return described_.all(kind); }
    // The names of the kind's items, none described.
    [[nodiscard]] std::vector<std::string> namesOf(const char* kind) const { return described_.names(kind); }
    // The item as described without the device's values, which asks the device nothing: enough to find
    // items by a word of their name or label before the device is asked for what the found ones need.
    [[nodiscard]] const json* withoutDevice(const char* kind, const std::string& name) const {
        // Without a device the regular description serves, as it holds no device values anyway.
        return unread_ ? unread_->find(kind, name) : find(kind, name);
    }

    // "name (Label)", or the name alone when the item has no label.
    [[nodiscard]] std::string named(const char* kind, const std::string& name) const {
        const auto* item = find(kind, name);
        // A label that is empty in the chosen language also gives the bare name.
        const auto label = item != nullptr && item->contains("label") ? text((*item)["label"]) : "";
        return label.empty() ? name : name + " (" + label + ")";
    }

    // The current value of a variable in words, "" when the host holds none.
    [[nodiscard]] std::string valueText(const std::string& name) const {
        const auto& value = session.variable(name).value;
        if (value.isEmpty()) {
            return {};
        }
        // A secret is masked before any formatting or lookup, so its value never reaches the text.
        if (refhost::isSecret(name)) {
            return std::string(refhost::maskedValue);
        }
        const auto* variable = find("variables", name);
        const auto number = value.number();
        if (variable == nullptr) {
            return refhost::valueText(value);
        }
        const auto& type = (*variable)["type"];
        const auto& format = member(type, "display_format");
        // -1 when the type has no integer code, so neither the float nor the unsigned formatting
        // applies.
        const auto code = member(type, "code").is_number_integer() ? member(type, "code").get<int>() : -1;
        auto shown = format.is_string() && (code == host::typeFloat || code == host::typeUnsigned)
                         ? refhost::formattedValue(value, format.get<std::string>())
                         : refhost::valueText(value);
        // Enum texts are looked up only for integer values.
        if (!number || !value.isInteger()) {
            return shown;
        }
        const auto held = static_cast<std::int64_t>(*number);
        std::vector<std::string> texts;
        // Every matching enum entry, and every bit entry with a set bit, adds its text: with bit
        // entries 1 and 4 and a value of 5, both texts follow the number, as "5 (A; C)".
        for (const auto& entry : member(type, "enums").is_array() ? member(type, "enums") : json::array()) {
            if (entry["value"] == held) {
                texts.push_back(text(entry["description"]));
            }
        }
        for (const auto& bit : member(type, "bit_enums").is_array() ? member(type, "bit_enums") : json::array()) {
            if ((held & bit["value"].get<std::int64_t>()) != 0) {
                texts.push_back(text(bit["description"]));
            }
        }
        return texts.empty() ? shown : shown + " (" + joined(texts, "; ") + ")";
    }

    // The unit of a variable: its constant unit, or the entry its unit variable holds now.
    [[nodiscard]] std::string unitText(const json& variable) const {
        // A constant unit wins over a unit relation.
        if (variable["constant_unit"].is_string()) {
            return text(variable["constant_unit"]);
        }
        const auto unitVariable = unitVariableOf(variable["name"].get<std::string>());
        if (unitVariable.empty()) {
            return {};
        }
        // The unit variable is fetched first, so with a device its current value is used.
        fetch(unitVariable);
        const auto& value = session.variable(unitVariable).value;
        const auto* units = find("variables", unitVariable);
        if (value.isEmpty() || units == nullptr || !member((*units)["type"], "enums").is_array()) {
            return {};
        }
        for (const auto& entry : member((*units)["type"], "enums")) {
            // A value that is not a number compares as -1; a unit variable holding 2 whose enum
            // entry 2 reads "mA" gives "mA".
            if (entry["value"] == static_cast<std::int64_t>(value.number().value_or(-1))) {
                return text(entry["description"]);
            }
        }
        return {};
    }

    // The variable that holds the unit of `name` by a unit relation, "" for none.
    [[nodiscard]] std::string unitVariableOf(const std::string& name) const {
        // The first unit relation listing the variable among its dependents decides; a non-string
        // unit_variable gives "".
        for (const auto* described : all("relations")) {
            const auto& relation = *described;
            if (relation["kind"] == host::kindUnitRelation && relation["dependents"].is_array() &&
                std::find(relation["dependents"].begin(), relation["dependents"].end(), name) !=
                    relation["dependents"].end()) {
                return relation["unit_variable"].is_string() ? relation["unit_variable"].get<std::string>() : "";
            }
        }
        return {};
    }

    // Public because lockReason changes a value in it for one computation and sets it back.
    refhost::Session session;
    std::string language;
    bool underValues;

private:
    // Owns the opened device; device_ points into it and is null without one.
    std::unique_ptr<OpenedDevice> opened_;
    refhost::DeviceSession* device_ = nullptr;
    // Describing on demand keeps what it described: a cache, which looking things up fills.
    mutable refhost::DescribedItems described_;
    // With a device: the same items described under no value, for looking them up by word.
    std::unique_ptr<refhost::Session> unreadSession_;
    // Empty without a device; withoutDevice then falls back to described_.
    mutable std::optional<refhost::DescribedItems> unread_;
};

std::optional<DeviceChoice> deviceChoice(bool fromDevice, const LinkOptions& link, int address) {
    return fromDevice ? std::optional(DeviceChoice{link, address}) : std::nullopt;
}

// --device, --address and the link options; --device instead of --values.
void addDeviceInsteadOfValues(CLI::App& command, LinkOptions& link, bool& fromDevice, int& address) {
    auto* device = addOptionalDevice(command, link, address, "read the values from the device at this URL");
    // Giving --device sets fromDevice, and excluding --values makes CLI11 refuse the two together.
    device->each([&fromDevice](const std::string&) { fromDevice = true; });
    device->excludes("--values");
}

std::string typeName(const json& type) {
    if (!type.is_object() || !type["code"].is_number()) {
        return "no type";
    }
    switch (type["code"].get<int>()) {
        case host::typeFloat:
            return "float";
        case host::typeUnsigned:
            return "unsigned integer";
        case host::typeEnumerated:
            return "enumerated";
        case host::typeBitEnumerated:
            return "bit-enumerated";
        case host::typeIndex:
            return "index";
        case host::typeAscii:
            return "text";
        case host::typePackedAscii:
            return "packed text";
        case host::typeDate:
            return "date";
        default:
            // A code not named above prints with its number.
            return "type " + std::to_string(type["code"].get<int>());
    }
}

std::string numberText(const json& value) {
    // Floats go through the host's value formatting; integers and anything else print as JSON
    // text, so a string would keep its quotes.
    if (value.is_number_float()) {
        return refhost::valueText(refhost::Variant(value.get<double>()));
    }
    return value.dump();
}

std::string handlingText(const json& handling) {
    if (!handling.is_object()) {
        return "not set by the description";
    }
    const bool read = handling["read"].get<bool>();
    const bool write = handling["write"].get<bool>();
    if (read && write) {
        return "read/write";
    }
    if (read || write) {
        return read ? "read-only" : "write-only";
    }
    return "neither read nor written";
}

std::string operationText(const json& operation) {
    // A missing or non-numeric operation falls through to "no operation".
    switch (operation.is_number() ? operation.get<int>() : -1) {
        case host::operationRead:
            return "read";
        case host::operationWrite:
            return "write";
        case host::operationCommand:
            return "command";
        default:
            return "no operation";
    }
}

std::string kindWord(std::int32_t kind) {
    switch (kind) {
        case host::kindVariable:
            return "variable";
        case host::kindCommand:
            return "command";
        case host::kindMenu:
            return "menu";
        case host::kindEditDisplay:
            return "edit display";
        case host::kindMethod:
            return "method";
        case host::kindRefreshRelation:
            return "refresh relation";
        case host::kindUnitRelation:
            return "unit relation";
        case host::kindItemArray:
            return "item array";
        case host::kindCollection:
            return "collection";
        default:
            return "item of kind " + std::to_string(kind);
    }
}

const char* listOfKind(std::int32_t kind) {
    switch (kind) {
        case host::kindVariable:
            return "variables";
        case host::kindCommand:
            return "commands";
        case host::kindMenu:
            return "menus";
        case host::kindMethod:
            return "methods";
        case host::kindItemArray:
            return "arrays";
        case host::kindCollection:
            return "collections";
        default:
            // Every other kind, the two relation kinds among them, is looked up among the
            // relations.
            return "relations";
    }
}

// A missing or non-array list counts as empty.
std::size_t sizeOf(const json& list) { return list.is_array() ? list.size() : 0; }

// What an item is, in one short line.
std::string about(const Catalogue& catalogue, const std::string& kind, const json& item) {
    if (kind == "variables") {
        std::vector<std::string> parts{typeName(item["type"])};
        // unitText may fetch the unit variable from the device to name the current unit.
        if (const auto unit = catalogue.unitText(item); !unit.empty()) {
            parts.push_back(unit);
        }
        // Handling is shown only under values, since it can change with them.
        if (catalogue.underValues) {
            parts.push_back(handlingText(item["handling"]));
        }
        return "variable: " + joined(parts, ", ");
    }
    if (kind == "commands") {
        return "command " + numberText(item["number"]) + ", " + operationText(item["operation"]) + ", " +
               std::to_string(sizeOf(item["transactions"])) + " transaction" +
               (sizeOf(item["transactions"]) == 1 ? "" : "s");
    }
    if (kind == "menus") {
        return "menu of " + std::to_string(sizeOf(item["items"])) + " entries";
    }
    if (kind == "methods") {
        // Without values every method reads plainly "method", since an invalid one would then only
        // reflect empty values.
        return item["validity"].get<bool>() || !catalogue.underValues ? "method" : "method, not offered now";
    }
    if (kind == "arrays") {
        return "item array of " + std::to_string(sizeOf(item["elements"])) + " elements";
    }
    if (kind == "collections") {
        return "collection of " + std::to_string(sizeOf(item["members"])) + " members";
    }
    if (item["kind"] == host::kindUnitRelation) {
        return "unit relation: the unit in " + item["unit_variable"].get<std::string>() + " for " +
               std::to_string(sizeOf(item["dependents"])) + " variables";
    }
    // Every relation that is not a unit relation is described as a refresh relation.
    const auto triggers = sizeOf(item["triggers"]);
    return "refresh relation: " + std::to_string(triggers) + (triggers == 1 ? " trigger, " : " triggers, ") +
           std::to_string(sizeOf(item["refresh"])) + " read again";
}

std::string labelOf(const Catalogue& catalogue, const json& item) {
    return item.contains("label") ? catalogue.text(item["label"]) : "";
}

// Only an explicit false makes an item invalid; an item with no validity member counts as valid.
bool isValid(const json& item) { return !item.contains("validity") || item["validity"] != false; }

// The items of every kind, each name once, with their labels as the name resolver takes them. Every item
// is described for its label, without the device's values: the way for a name that is not one as typed.
std::vector<refhost::NamedItem> namedItems(const Catalogue& catalogue) {
    std::vector<refhost::NamedItem> items;
    for (const auto& kind : kindNames) {
        // namesOf describes nothing; withoutDevice then describes each item under no values.
        for (const auto& name : catalogue.namesOf(kind.plural)) {
            // A name found under several kinds is listed once, with the label from the first kind
            // in kindNames order.
            if (std::none_of(items.begin(), items.end(), [&](const auto& known) { return known.name == name; })) {
                const auto* item = catalogue.withoutDevice(kind.plural, name);
                // The raw label string is passed, every language section in it, not the chosen
                // language's text.
                items.push_back({name, item != nullptr && item->contains("label") && (*item)["label"].is_string()
                                           ? (*item)["label"].get<std::string>()
                                           : std::string()});
            }
        }
    }
    return items;
}

// ---- show -------------------------------------------------------------------

// A titled field; lines after the first are indented under the first, and
// long lines break after a comma.
class Fields {
public:
    explicit Fields(std::ostream& out) : out_(out) {}
    void add(const std::string& title, const std::vector<std::string>& lines) {
        if (lines.empty()) {
            return;
        }
        const auto head = "  " + title + ":";
        // The title is padded to column 16: "  Help:" is 7 characters and gets 9 spaces, and a
        // title too long for the column gets a single space.
        out_ << head << std::string(width > head.size() ? width - head.size() : 1, ' ');
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Later lines start at column 16, under the first line's text.
            out_ << (i == 0 ? "" : std::string(width, ' ')) << wrapped(lines[i]) << "\n";
        }
    }
    void add(const std::string& title, const std::string& text) {
        if (text.empty()) {
            return;
        }
        std::vector<std::string> lines;
        std::size_t start = 0;
        // Splits at each newline: "a\nb" gives two lines, and a trailing newline adds an empty
        // last line.
        for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        lines.push_back(text.substr(start));
        add(title, lines);
    }

private:
    static constexpr std::size_t width = 16;
    // 110 characters in all; the 16 of the title column leave 94 for the text.
    static constexpr std::size_t lineLength = 110;

    // While the line is longer than 94, it is cut after the last ", " starting at or before 94,
    // the comma kept and the space dropped, and the rest goes on a new line indented by 18; a
    // 150-character line with that ", " at 80 gives 81 characters, then 68 after the indent. A
    // line with no such comma, or one only at its start, stays long.
    static std::string wrapped(std::string line) {
        const std::string indent(width + 2, ' ');
        std::string text;
        while (line.size() > lineLength - width) {
            const auto cut = line.rfind(", ", lineLength - width);
            if (cut == std::string::npos || cut == 0) {
                break;
            }
            text += line.substr(0, cut + 1) + "\n" + indent;
            line.erase(0, cut + 2);
        }
        return text + line;
    }

    std::ostream& out_;
};

// Text lines for the table and JSON entries for --json, filled in step.
struct CommandUse {
    std::vector<std::string> readBy;
    std::vector<std::string> writtenBy;
    json readByJson = json::array();
    json writtenByJson = json::array();
};

// The commands whose replies carry the variable (reads) and whose requests send it (writes).
CommandUse commandUse(const Catalogue& catalogue, const std::string& name) {
    CommandUse use;
    const auto carries = [&](const json& items) {
        return items.is_array() && std::any_of(items.begin(), items.end(), [&](const json& item) {
                   // Items of kind 0 are constants, as dataItemText shows them, and info items do
                   // not count as carrying the variable.
                   return item["kind"] != 0 && item["ref"] == name && item["info"] != true;
               });
    };
    // Every command is described to look for the variable in its transactions.
    for (const auto* described : catalogue.all("commands")) {
        const auto& command = *described;
        const auto& operation = command["operation"];
        for (const auto& transaction : command["transactions"]) {
            const auto line = "command " + numberText(command["number"]) + " transaction " +
                              numberText(transaction["number"]) + " (" + command["name"].get<std::string>() + ")";
            const json entry{
                {"command", command["number"]}, {"transaction", transaction["number"]}, {"name", command["name"]}};
            // Only the replies of read commands count as reads; for any other operation only the
            // request counts, as a write.
            if (operation == host::operationRead && carries(transaction["reply"])) {
                use.readBy.push_back(line);
                use.readByJson.push_back(entry);
            } else if (operation != host::operationRead && carries(transaction["request"])) {
                use.writtenBy.push_back(line);
                use.writtenByJson.push_back(entry);
            }
        }
    }
    return use;
}

// false for a list that is missing or not an array.
bool holds(const json& names, const std::string& name) {
    return names.is_array() && std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> names(const json& list) {
    std::vector<std::string> all;
    for (const auto& name : list.is_array() ? list : json::array()) {
        all.push_back(name.get<std::string>());
    }
    return all;
}

// Why a variable that the description lets be written is read-only now, if
// the lock is the reason: its handling once the configuration is open.
std::string lockReason(Catalogue& catalogue, const std::string& name) {
    // Fetched first, so the held code is the device's and notGiven knows whether it was read.
    catalogue.fetch(lockVariable);
    auto& code = catalogue.session.variable(lockVariable);
    // A copy, so the real value can be put back after the trial below.
    const auto held = code.value;
    const bool codeNotGiven = catalogue.notGiven().contains(lockVariable);
    const auto codes = core::accessCodes();
    // The unlock code, converted to the variable's type, is put in for one ComputeVarAttrs run on
    // a fresh object.
    code.value = refhost::toVariant(code, lockVariable, nlohmann::json(codes.unlock));
    host::Ref<host::IDDVariable> object = catalogue.session.model.objects().newVariable();
    catalogue.session.dataModel().ComputeVarAttrs(catalogue.session.kernel, catalogue.session.model, name, object);
    // Restored right after the run, so later descriptions see the device's real code.
    code.value = held;
    const auto opened = refhost::variableJson(name, dynamic_cast<const refhost::Variable&>(*object));
    // Still not writable with the configuration open: the lock is not the reason, and nothing is
    // said.
    if (!opened["handling"].is_object() || !opened["handling"]["write"].get<bool>()) {
        return {};
    }
    if (codeNotGiven) {
        return "the device did not give its access code";
    }
    // An empty held value has no number and so counts as not entered.
    const bool locked = held.number() && *held.number() == codes.lock;
    return locked ? "the device is locked" : "the access code has not been entered";
}

// Builds the JSON extras for --json and, given a stream, prints the variable's fields too.
json showVariable(Catalogue& catalogue, const json& variable, std::ostream* out) {
    const auto name = variable["name"].get<std::string>();
    const auto& type = variable["type"];
    json extra = json::object();

    std::vector<std::string> entries;
    for (const auto& entry : member(type, "enums").is_array() ? member(type, "enums") : json::array()) {
        const auto help = catalogue.text(entry["help"]);
        // The help is added only when it says more than the description.
        entries.push_back(numberText(entry["value"]) + "  " + catalogue.text(entry["description"]) +
                          (help.empty() || help == catalogue.text(entry["description"]) ? "" : " (" + help + ")"));
    }
    for (const auto& bit : member(type, "bit_enums").is_array() ? member(type, "bit_enums") : json::array()) {
        entries.push_back(hart::hexNumber(bit["value"].get<std::uint32_t>(), 2) + "  " +
                          catalogue.text(bit["description"]));
    }

    std::string range;
    // Both bounds give "A to B", one alone "at least" or "at most"; with neither the Range field
    // is left out, as Fields skips empty text.
    if (member(type, "min").is_number() && member(type, "max").is_number()) {
        range = numberText(member(type, "min")) + " to " + numberText(member(type, "max"));
    } else if (member(type, "min").is_number()) {
        range = "at least " + numberText(member(type, "min"));
    } else if (member(type, "max").is_number()) {
        range = "at most " + numberText(member(type, "max"));
    }

    std::string defaultText;
    if (member(type, "default").is_number()) {
        defaultText = numberText(member(type, "default"));
        for (const auto& entry : member(type, "enums").is_array() ? member(type, "enums") : json::array()) {
            // The default is followed by the description of the enum entry equal to it.
            if (entry["value"] == member(type, "default")) {
                defaultText += " (" + catalogue.text(entry["description"]) + ")";
            }
        }
    }

    std::string unit = catalogue.unitText(variable);
    const auto unitVariable = catalogue.unitVariableOf(name);
    if (!unitVariable.empty()) {
        // The unit variable's name follows the unit, as in "mA (set by X)"; without a current unit
        // it stands alone.
        unit += (unit.empty() ? "" : " ") + std::string("(set by ") + unitVariable + ")";
    }

    auto handling = handlingText(variable["handling"]);
    // Only a read-only variable asks lockReason; write-only and unset handling get no reason.
    if (variable["handling"].is_object() && variable["handling"]["read"] == true &&
        variable["handling"]["write"] == false) {
        // lockReason fetches the access code and runs a trial description, so only read-only
        // variables pay for it.
        if (const auto reason = lockReason(catalogue, name); !reason.empty()) {
            handling += ": " + reason;
            extra["read_only_because"] = reason;
        }
    }

    const auto use = commandUse(catalogue, name);
    std::vector<std::string> refreshedAfter;
    std::vector<std::string> refreshes;
    json refreshedBy = json::array();
    for (const auto* described : catalogue.all("relations")) {
        const auto& relation = *described;
        if (relation["kind"] != host::kindRefreshRelation) {
            continue;
        }
        const auto relationName = relation["name"].get<std::string>();
        // Named in a relation's refresh list, the variable is read again after a write of its
        // triggers; named among the triggers, its write reads the others again. A variable in both
        // gets both lines.
        if (holds(relation["refresh"], name)) {
            refreshedAfter.push_back("after a write of " + joined(names(relation["triggers"]), ", ") + " (" +
                                     relationName + ")");
            refreshedBy.push_back(relationName);
        }
        if (holds(relation["triggers"], name)) {
            refreshes.push_back("reads again " + joined(names(relation["refresh"]), ", ") + " (" + relationName + ")");
        }
    }
    std::vector<std::string> menus;
    for (const auto* described : catalogue.all("menus")) {
        const auto& menu = *described;
        for (const auto& entry : menu["items"].is_array() ? menu["items"] : json::array()) {
            // The break lists each menu once, however often it holds the variable.
            if (entry["ref"].is_object() && entry["ref"]["name"] == name && entry["ref"]["kind"] == 0) {
                menus.push_back(catalogue.named("menus", menu["name"].get<std::string>()));
                break;
            }
        }
    }
    // Each method shows as "name (Label)", or bare when it has no label or is not found.
    const auto methods = [&](const json& list) {
        std::vector<std::string> shown;
        for (const auto& method : names(list)) {
            shown.push_back(catalogue.named("methods", method));
        }
        return shown;
    };

    // Fetched before notGiven is taken, so a failed read of this very variable shows its reason
    // instead of a value.
    catalogue.fetch(name);
    const auto notGiven = catalogue.notGiven();
    const auto why = notGiven.find(name);
    const auto value = why == notGiven.end() ? catalogue.valueText(name) : "not read: " + why->second;
    // No text when the host holds no value or the device did not give it; in the latter case
    // not_read carries the reason.
    extra["value_text"] = value.empty() || why != notGiven.end() ? json(nullptr) : json(value);
    if (why != notGiven.end()) {
        extra["not_read"] = why->second;
    }
    extra["read_by"] = use.readByJson;
    extra["written_by"] = use.writtenByJson;
    extra["refreshed_by"] = refreshedBy;
    // JSON callers pass null: the extras are complete at this point and nothing is printed.
    if (out == nullptr) {
        return extra;
    }
    // Fields print in this fixed order, and any empty one is skipped.
    Fields fields(*out);
    fields.add("Help", catalogue.text(variable["help"]));
    fields.add("Type",
               typeName(type) + (member(type, "size").is_number() ? ", size " + numberText(member(type, "size")) : ""));
    fields.add("Unit", unit);
    fields.add("Range", range);
    fields.add("Entries", entries);
    fields.add("Default", defaultText);
    fields.add("Value", value);
    // "yes" unless validity is explicitly false; the "no" text tells whether values were present.
    fields.add("Valid", variable["validity"] != false ? "yes"
                        : catalogue.underValues       ? "no, not under the current values"
                                                      : "no, not while every value is empty (--values gives values)");
    fields.add("Handling", handling);
    fields.add("Before edit", methods(variable["pre_edit"]));
    fields.add("After edit", methods(variable["post_edit"]));
    fields.add("After write", methods(variable["post_write"]));
    fields.add("Read by", use.readBy);
    fields.add("Written by", use.writtenBy);
    fields.add("Read again", refreshedAfter);
    fields.add("Its write", refreshes);
    fields.add("In menus", menus);
    return extra;
}

std::string dataItemText(const json& item) {
    // Kind 0 is a constant; any other kind names a referenced item, with a nonzero mask shown in
    // hex and info items marked.
    if (item["kind"] == 0) {
        return "constant " + numberText(item["constant"]);
    }
    auto text = item["ref"].is_string() ? item["ref"].get<std::string>() : "(no reference)";
    if (item["mask"].is_number() && item["mask"] != 0) {
        text += " mask " + hart::hexNumber(item["mask"].get<std::uint32_t>(), 1);
    }
    return text + (item["info"] == true ? " (info)" : "");
}

std::vector<std::string> dataItemsText(const json& items) {
    std::vector<std::string> texts;
    for (const auto& item : items.is_array() ? items : json::array()) {
        texts.push_back(dataItemText(item));
    }
    return texts;
}

void showCommandItem(const Catalogue& catalogue, const json& command, Fields& fields) {
    fields.add("Number", numberText(command["number"]));
    fields.add("Operation", operationText(command["operation"]));
    std::vector<std::string> transactions;
    for (const auto& transaction : command["transactions"]) {
        const auto request = dataItemsText(transaction["request"]);
        const auto reply = dataItemsText(transaction["reply"]);
        // Each transaction becomes one line, such as "0: sends A, B; the reply carries C".
        transactions.push_back(numberText(transaction["number"]) + ": sends " +
                               (request.empty() ? "nothing" : joined(request, ", ")) + "; the reply carries " +
                               (reply.empty() ? "nothing" : joined(reply, ", ")));
    }
    fields.add("Transactions", transactions);
    std::vector<std::string> codes;
    for (const auto& code : command["response_codes"].is_array() ? command["response_codes"] : json::array()) {
        codes.push_back(numberText(code["code"]) + "  " + catalogue.text(code["description"]));
    }
    fields.add("Responses", codes);
}

void showMenuItem(const Catalogue& catalogue, const json& menu, Fields& fields) {
    std::vector<std::string> entries;
    for (const auto& entry : menu["items"].is_array() ? menu["items"] : json::array()) {
        // An entry without an object reference is still listed, so the count matches the menu's.
        if (!entry["ref"].is_object()) {
            entries.emplace_back("(an entry without a reference)");
            continue;
        }
        const auto name = entry["ref"]["name"].get<std::string>();
        const auto kind = entry["ref"]["kind"].get<std::int32_t>();
        // The entry's kind picks the list to look the item up in; an item not found there is shown
        // without a validity note.
        const auto* item = catalogue.find(listOfKind(kind), name);
        auto line = kindWord(kind) + " " + catalogue.named(listOfKind(kind), name);
        if (item != nullptr && !isValid(*item)) {
            // Methods are "not offered", other items "not valid", matching the Offered and Valid
            // wording of show.
            line += kind == host::kindMethod ? ", not offered now" : ", not valid now";
        }
        // Values appear only under values; without them every value is empty.
        if (kind == host::kindVariable && catalogue.underValues) {
            if (const auto value = catalogue.valueText(name); !value.empty()) {
                line += " = " + value;
            }
        }
        for (const auto& qualifier : entry["qualifiers"]) {
            // Any qualifier other than the display value one is shown as read-only.
            line += qualifier == host::qualifierDisplayValue ? " [display value]" : " [read-only]";
        }
        entries.push_back(line);
    }
    fields.add("Entries", entries);
}

void showMethodItem(const Catalogue& catalogue, const json& method, Fields& fields) {
    fields.add("Help", catalogue.text(method["help"]));
    // Unlike isValid, a method counts as offered only when its validity is exactly true.
    fields.add("Offered", method["validity"] == true ? "yes"
                          : catalogue.underValues    ? "no, not under the current values"
                                                     : "no, not while every value is empty (--values gives values)");
    std::vector<std::string> usedBy;
    // Every variable is described to find those whose edit or write lists name the method.
    for (const auto* described : catalogue.all("variables")) {
        const auto& variable = *described;
        for (const auto& [list, when] :
             {std::pair{"pre_edit", "before an edit of "}, std::pair{"post_edit", "after an edit of "},
              std::pair{"post_write", "after a write of "}}) {
            // A method named in several lists of one variable gets one line per list.
            if (holds(variable[list], method["name"].get<std::string>())) {
                usedBy.push_back(when + variable["name"].get<std::string>());
            }
        }
    }
    fields.add("Runs", usedBy);
}

void showArrayItem(const Catalogue& catalogue, const json& array, Fields& fields) {
    fields.add("Help", catalogue.text(array["help"]));
    std::vector<std::string> elements;
    for (const auto& element : array["elements"].is_array() ? array["elements"] : json::array()) {
        const auto description = catalogue.text(element["description"]);
        elements.push_back(numberText(element["index"]) + "  " +
                           (element["ref"].is_object() ? kindWord(element["ref"]["kind"].get<std::int32_t>()) + " " +
                                                             element["ref"]["name"].get<std::string>()
                                                       : "(no item)") +
                           (description.empty() ? "" : " (" + description + ")"));
    }
    fields.add("Elements", elements);
}

void showCollectionItem(const Catalogue& catalogue, const json& collection, Fields& fields) {
    std::vector<std::string> members;
    for (const auto& member : collection["members"].is_array() ? collection["members"] : json::array()) {
        const auto description = catalogue.text(member["description"]);
        members.push_back((member["name"].is_string() ? member["name"].get<std::string>() : "(no name)") + "  " +
                          (member["ref"].is_object() ? kindWord(member["ref"]["kind"].get<std::int32_t>()) + " " +
                                                           member["ref"]["name"].get<std::string>()
                                                     : "(no item)") +
                          (description.empty() ? "" : " (" + description + ")"));
    }
    fields.add("Members", members);
}

void showRelationItem(const json& relation, Fields& fields) {
    // A unit relation lists its unit variable and dependents; every other relation lists its
    // triggers and what they read again.
    if (relation["kind"] == host::kindUnitRelation) {
        fields.add("Unit in",
                   relation["unit_variable"].is_string() ? relation["unit_variable"].get<std::string>() : "");
        fields.add("Unit of", names(relation["dependents"]));
        return;
    }
    fields.add("After a write", names(relation["triggers"]));
    fields.add("Read again", names(relation["refresh"]));
}

}  // namespace

CLI::App* addListCommand(CLI::App& app, ListOptions& options) {
    auto* list = app.add_subcommand(
        "list", "find items by kind and by words of their name or label: one line each with name, label, what it is");
    list->footer("Example: ddhost list variables relay");
    list->add_option("words", options.words,
                     "a kind (variables, commands, menus, methods, arrays, collections, relations), then words "
                     "that the name or label must hold");
    addLanguageOption(*list, options.language);
    list->add_option("--values", options.valuesFile, "JSON object of current values: only the items valid under them");
    addDeviceInsteadOfValues(*list, options.link, options.fromDevice, options.address);
    list->add_flag("--json", options.json, "print the items as JSON (format 1)");
    return list;
}

void listCommand(const refhost::Component& component, const ListOptions& options, const refhost::Values& values,
                 std::ostream& out) {
    std::vector<const KindName*> kinds;
    auto words = options.words;
    for (const auto& kind : kindNames) {
        // The first word names a kind only if it equals a plural or singular exactly, and it is
        // then taken off the words: "list variables relay" searches variables for "relay", while
        // "list relay" searches every kind.
        if (!words.empty() && (words.front() == kind.plural || words.front() == kind.singular)) {
            kinds.push_back(&kind);
            words.erase(words.begin());
            break;
        }
    }
    // No kind word: every kind is searched, in kindNames order.
    if (kinds.empty()) {
        for (const auto& kind : kindNames) {
            kinds.push_back(&kind);
        }
    }
    // Built after the kind word is taken off; with a device it connects here.
    const Catalogue catalogue(component, values, options.language,
                              deviceChoice(options.fromDevice, options.link, options.address));
    json items = json::array();
    for (const auto* kind : kinds) {
        for (const auto& name : catalogue.namesOf(kind->plural)) {
            // Words match the label in the chosen language and in English.
            const auto& unread = *catalogue.withoutDevice(kind->plural, name);
            const auto englishLabel = unread.contains("label") && unread["label"].is_string()
                                          ? refhost::languageSection(unread["label"].get<std::string>(), "en")
                                          : "";
            // Every word must occur, case-blind, as a substring of the name or either label;
            // joining them with newlines keeps a word from spanning two of them.
            const auto searched = lowerCase(name + "\n" + labelOf(catalogue, unread) + "\n" + englishLabel);
            const bool matches = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
                return searched.find(lowerCase(word)) != std::string::npos;
            });
            if (!matches) {
                continue;
            }
            // The item is now described under the given values or the device's.
            const auto& item = *catalogue.find(kind->plural, name);
            // Under values, invalid items are left out; without values every match is listed.
            if (catalogue.underValues && !isValid(item)) {
                continue;
            }
            const auto label = labelOf(catalogue, item);
            json row{{"kind", kind->singular},
                     {"name", name},
                     {"label", label},
                     {"about", about(catalogue, kind->plural, item)}};
            if (kind->plural == std::string("variables") && catalogue.underValues) {
                row["handling"] = handlingText(item["handling"]);
            }
            items.push_back(row);
        }
    }
    // Taken after the listing, so it covers every read the listing made.
    const auto notGiven = catalogue.notGiven();
    if (options.json) {
        json document{{"format", 1}, {"language", options.language}, {"items", items}};
        if (options.fromDevice) {
            // Only a run on a device has reads to report.
            document["not_read"] = notGiven;
        }
        out << document.dump(2) << "\n";
        return;
    }
    // Conditions on a value the device did not give saw no value: the user must know which.
    const auto notRead = [&] {
        if (notGiven.empty()) {
            return;
        }
        // A std::map groups the names by reason, the reasons sorted and each group's names in
        // notGiven's order.
        std::map<std::string, std::vector<std::string>> byReason;
        for (const auto& [name, why] : notGiven) {
            byReason[why].push_back(name);
        }
        out << "\nnot read from the device (what depends on them is shown as without a value):\n";
        for (const auto& [why, names] : byReason) {
            out << "  " << joined(names, ", ") << ": " << why << "\n";
        }
    };
    if (items.empty()) {
        out << "nothing matches" << (words.empty() ? "" : " \"" + joined(words, " ") + "\"") << "\n";
        // "list vars relay": the user meant a kind but wrote a word that none of them holds.
        if (!words.empty() && kinds.size() > 1) {
            std::vector<std::string> plurals;
            plurals.reserve(std::size(kindNames));
            for (const auto& kind : kindNames) {
                plurals.emplace_back(kind.plural);
            }
            out << "every word must occur in a name or label; a kind, if any, comes first: " << joined(plurals, ", ")
                << "\n";
        }
        notRead();
        return;
    }
    // A few very long names must not push every label off a terminal's line.
    constexpr std::size_t widestName = 40;
    constexpr std::size_t widestLabel = 32;
    std::size_t nameWidth = 0;
    std::size_t labelWidth = 0;
    for (const auto& row : items) {
        // Widths grow to the longest name and label, up to 40 and 32: with names of 10 and 50
        // characters the column is 40 wide, and the long name gets just two spaces after it.
        nameWidth = std::min(widestName, std::max(nameWidth, row["name"].get<std::string>().size()));
        labelWidth = std::min(widestLabel, std::max(labelWidth, row["label"].get<std::string>().size()));
    }
    for (const auto& row : items) {
        const auto name = row["name"].get<std::string>();
        const auto label = row["label"].get<std::string>();
        out << name << std::string(name.size() < nameWidth ? nameWidth - name.size() + 2 : 2, ' ') << label
            << std::string(label.size() < labelWidth ? labelWidth - label.size() + 2 : 2, ' ')
            << row["about"].get<std::string>() << "\n";
    }
    notRead();
}

CLI::App* addShowCommand(CLI::App& app, ShowOptions& options) {
    auto* show = app.add_subcommand(
        "show", "show everything about one item: texts, type, range, entries, handling, commands, relations");
    show->footer("Example: ddhost show manu_relay_function --lang de");
    show->add_option("name", options.name, "the item's name (ddhost list finds it)")->required();
    addLanguageOption(*show, options.language);
    show->add_option("--values", options.valuesFile, "JSON object of current values to show the item under");
    addDeviceInsteadOfValues(*show, options.link, options.fromDevice, options.address);
    show->add_flag("--json", options.json, "print the item as JSON (format 1)");
    return show;
}

void showCommand(const refhost::Component& component, const ShowOptions& options, const refhost::Values& values,
                 std::ostream& out) {
    Catalogue catalogue(component, values, options.language,
                        deviceChoice(options.fromDevice, options.link, options.address));
    std::string name = options.name;
    try {
        // A name as typed costs no description of the others.
        const auto named = [&](const auto& kind) {
            const auto names = catalogue.namesOf(kind.plural);
            return std::find(names.begin(), names.end(), options.name) != names.end();
        };
        // Only when no kind holds the name exactly does resolveName get every item, all described
        // for their labels.
        if (std::none_of(kindNames.begin(), kindNames.end(), named)) {
            name = refhost::resolveName(namedItems(catalogue), options.name, "item");
        }
    } catch (const refhost::BadInput& unknown) {
        // Rethrown with a hint at ddhost list, the resolver's own message first.
        throw refhost::BadInput(std::string(unknown.what()) +
                                " (ddhost list WORD finds items by a word of their name or label)");
    }
    json found = json::array();
    // A name can belong to items of several kinds; each one found is shown, in kindNames order.
    for (const auto& kind : kindNames) {
        const auto* item = catalogue.find(kind.plural, name);
        if (item == nullptr) {
            continue;
        }
        const std::string list = kind.plural;
        // Relations show their own kind word, unit or refresh relation.
        const auto what = list == "relations" ? kindWord((*item)["kind"].get<std::int32_t>()) : kind.singular;
        json shown{{"kind", what}, {"label", labelOf(catalogue, *item)}, {"item", *item}};
        if (options.json) {
            if (list == "variables") {
                // For --json only variables get extras, merged into the item's object by update.
                shown.update(showVariable(catalogue, *item, nullptr));
            }
            found.push_back(shown);
            continue;
        }
        if (!found.empty()) {
            out << "\n";  // a blank line between the items of one name
        }
        found.push_back(shown);
        const auto label = shown["label"].get<std::string>();
        out << name << " (" << what << ")" << (label.empty() ? "" : ": " + label) << "\n";
        Fields fields(out);
        if (list == "variables") {
            // showVariable prints through its own Fields on the same stream.
            showVariable(catalogue, *item, &out);
        } else if (list == "commands") {
            showCommandItem(catalogue, *item, fields);
        } else if (list == "menus") {
            showMenuItem(catalogue, *item, fields);
        } else if (list == "methods") {
            showMethodItem(catalogue, *item, fields);
        } else if (list == "arrays") {
            showArrayItem(catalogue, *item, fields);
        } else if (list == "collections") {
            showCollectionItem(catalogue, *item, fields);
        } else {
            showRelationItem(*item, fields);
        }
    }
    if (options.json) {
        // The JSON document is printed once, after every item of the name has been gathered.
        out << json{{"format", 1}, {"name", name}, {"language", options.language}, {"items", found}}.dump(2) << "\n";
    }
}

}  // namespace ddhost
