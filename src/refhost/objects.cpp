/*
 * Implements the host's list, flag, type, variable and byte-array objects that the component fills
 * in. Lists insert through addAtPosition and read through entryAt, which throws a Failure for an
 * index outside the list. Enumeration entries are kept as plain value and entry pairs. A Variable
 * asks its source to fetch while its value is still unread.
 */
#include "refhost/objects.hpp"

#include <algorithm>

namespace refhost {
namespace {

template <class Entry>
Entry entryAt(const std::vector<Entry>& entries, std::int32_t index, const char* list) {
    // Negative indexes are tested before the cast, which would otherwise turn them into huge
    // sizes.
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
        throw host::Failure(std::string(list) + " has no entry " + std::to_string(index));
    }
    return entries[static_cast<std::size_t>(index)];
}

}  // namespace

void RefList::Add(const Ref<host::IDDItemRef>& ref, std::int32_t position, std::int32_t /*flag*/) {
    addAtPosition(entries, ref, position);
}

Ref<host::IDDItemRef> RefList::Item(std::int32_t index) const { return entryAt(entries, index, "reference list"); }

bool RefList::remove(const std::string& name) {
    // Only the first entry with that name is removed; the result is false when there is none.
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& ref) { return ref->Name() == name; });
    if (it == entries.end()) {
        return false;
    }
    entries.erase(it);
    return true;
}

std::vector<std::int32_t> FlagSet::trueFlags() const {
    std::vector<std::int32_t> set;
    for (const auto& [flag, value] : flags) {
        // Any value other than host::False counts as set.
        if (value != host::False) {
            set.push_back(flag);
        }
    }
    return set;
}

Ref<host::IDDEnumValue> VariableType::get_EnumValue(std::int32_t value) const {
    // This is a linear search in the order entries were added. AddEnumValue keeps duplicates of a
    // value, and the first one wins.
    const auto it = std::find_if(enums.begin(), enums.end(), [&](const auto& entry) { return entry.first == value; });
    return it == enums.end() ? nullptr : it->second;
}

void VariableType::AddEnumValue(std::int32_t value, const Ref<host::IDDEnumValue>& entry) {
    record("AddEnumValue(" + std::to_string(value) + ")");
    enums.emplace_back(value, entry);
    enumsAdded = true;
}

void VariableType::AddBitEnumValue(std::int32_t mask, const Ref<host::IDDBitEnumValue>& entry) {
    record("AddBitEnumValue(" + std::to_string(mask) + ")");
    bitEnums.emplace_back(mask, entry);
    bitEnumsAdded = true;
}

Variable::Variable(const CallLogPtr& log, Ref<host::IDDVariableType> initialType)
    : Recorded(log, "Variable"), classes(std::make_shared<FlagSet>(log, "Class")), type(std::move(initialType)) {}

Variant Variable::get_Value() const {
    // While the value is unread, the source is asked to fetch it by the item's name. Without a
    // source, the stored value is returned as it is.
    if (state == ValueState::unread && source != nullptr) {
        source->fetch(itemRef->Name());
    }
    return value;
}

HartCommand::HartCommand(const CallLogPtr& log)
    : Recorded(log, "Command"), transactions(std::make_shared<TransactionList>(log)) {}

void DataItemList::Add(const Ref<host::IDDDataItem>& item, std::int32_t position, std::int32_t /*flag*/) {
    record("Add");
    addAtPosition(entries, item, position);
}

void ElementList::Add(const Ref<host::IDDElement>& element, std::int32_t position, std::int32_t /*flag*/) {
    addAtPosition(entries, element, position);
}

Ref<host::IDDElement> ElementList::Item(std::int32_t index) const { return entryAt(entries, index, "element list"); }

void MenuItemList::Add(const Ref<host::IDDMenuItem>& entry, std::int32_t position, std::int32_t /*flag*/) {
    addAtPosition(entries, entry, position);
}

Method::Method(const CallLogPtr& log) : Recorded(log, "Method"), classes(std::make_shared<FlagSet>(log, "Class")) {}

void ByteArray::put_Size(std::int32_t s) {
    size = s;
    // A negative size gives an empty buffer, but size keeps the negative value, and the character
    // accessors check against size.
    bytes.resize(static_cast<std::size_t>(std::max(s, 0)), '\0');
}

// The text ends at the first zero byte, or at the end of the buffer when there is none.
std::string ByteArray::get_Text() const { return bytes.substr(0, bytes.find('\0')); }

void ByteArray::put_Text(const std::string& text) {
    // The whole buffer is cleared first, then at most size bytes are copied: with size 4, "abcdef"
    // stores "abcd" with no terminator, and "ab" stores "ab" followed by two zeros.
    bytes.assign(static_cast<std::size_t>(std::max(size, 0)), '\0');
    std::copy_n(text.begin(), std::min(text.size(), bytes.size()), bytes.begin());
}

std::uint8_t ByteArray::get_Char(std::int32_t index) const {
    if (index < 0 || index >= size) {
        throw host::Failure("character index " + std::to_string(index) + " is outside the array");
    }
    return static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(index)]);
}

void ByteArray::put_Char(std::int32_t index, std::uint8_t value) {
    if (index < 0 || index >= size) {
        throw host::Failure("character index " + std::to_string(index) + " is outside the array");
    }
    bytes[static_cast<std::size_t>(index)] = static_cast<char>(value);
}

Ref<host::IDDVariable> HostObjects::newVariable() {
    // Each new variable gets a fresh type of its own, recorded in the same call log.
    return std::make_shared<Variable>(log_, std::make_shared<VariableType>(log_, "Type"));
}

}  // namespace refhost
