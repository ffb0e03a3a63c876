// Property-bag implementations of every host object. Each member remembers
// whether it was written (std::optional); lists keep their entries in stored
// order. The members are public so that the host's tools can read them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "host/kernel.hpp"
#include "refhost/call_log.hpp"

namespace refhost {

using host::Bool;
using host::Ref;
using host::Variant;

// Calls go through here so that the call log sees them.
class Recorded {
public:
    // Takes a log that may be null, in which case nothing is logged. kind_ prefixes every entry: a
    // VariableType made by HostObjects with kind "Type" logs its type code as "Type.TypeCode".
    explicit Recorded(CallLogPtr log, std::string kind) : log_(std::move(log)), kind_(std::move(kind)) {}

protected:
    // Joins kind and member with a dot and passes the result on only when a log is set, so objects
    // built without a log behave the same apart from logging.
    void record(const std::string& member) const {
        if (log_) {
            log_->record(kind_ + "." + member);
        }
    }

private:
    CallLogPtr log_;
    std::string kind_;
};

// The name starts empty and the kind starts at 0 until SetRef is called.
class ItemRef final : public host::IDDItemRef {
public:
    // Both parts are replaced together, so a second SetRef leaves nothing of the first.
    void SetRef(const std::string& name, std::int32_t kind) override {
        name_ = name;
        kind_ = kind;
    }
    [[nodiscard]] std::string Name() const override { return name_; }
    [[nodiscard]] std::int32_t Kind() const override { return kind_; }

private:
    std::string name_;
    std::int32_t kind_ = 0;
};

// A list of references with the host's position rule.
class RefList final : public host::IDDRefList {
public:
    void Add(const Ref<host::IDDItemRef>& ref, std::int32_t position, std::int32_t flag) override;
    // Count is the size of entries itself, so entries changed directly by host tools are counted
    // as well.
    [[nodiscard]] std::int32_t Count() const override { return static_cast<std::int32_t>(entries.size()); }
    [[nodiscard]] Ref<host::IDDItemRef> Item(std::int32_t index) const override;
    // Drops the first entry with that name; true when one was dropped.
    bool remove(const std::string& name);

    // Public so that tools read the references in stored order; Count and Item read this same
    // vector.
    std::vector<Ref<host::IDDItemRef>> entries;
};

// Append only: there is no position argument, and duplicates are kept.
class ItemRefList final : public host::IDDItemRefList {
public:
    // Each call appends, so the stored order is the order of the Add calls.
    void Add(const Ref<host::IDDItemRef>& ref) override { entries.push_back(ref); }
    std::vector<Ref<host::IDDItemRef>> entries;
};

// The generic item of a registered object: its reference and typed views.
class Item final : public host::IDDItem {
public:
    // Returns ref, which genericItem overwrites with the object's current itemRef on every
    // request.
    [[nodiscard]] Ref<host::IDDItemRef> ItemRef() const override { return ref; }
    [[nodiscard]] Ref<host::IDDVariable> VariableView() const override { return variable; }
    [[nodiscard]] Ref<host::IDDMethod> MethodView() const override { return method; }
    [[nodiscard]] Ref<host::IDDItemArray> ArrayView() const override { return array; }
    [[nodiscard]] Ref<host::IDDNamedCollection> CollectionView() const override { return collection; }

    Ref<host::IDDItemRef> ref;
    // The strong reference to the typed object. While anything holds this Item, the object stays
    // alive.
    std::shared_ptr<host::IDDObject> object;  // the typed object itself
    // At most one of the four views is set by genericItem; the others stay null.
    Ref<host::IDDVariable> variable;
    Ref<host::IDDMethod> method;
    Ref<host::IDDItemArray> array;
    Ref<host::IDDNamedCollection> collection;
};

// Objects that are registered as items: their generic item is made on first
// request and holds the object; the object only watches the item, so the
// model's item collection keeps both alive without a cycle.
template <class Self>
class Registrable : public std::enable_shared_from_this<Self> {
public:
    // Written by each derived class's put_ItemRef and copied into the generic item every time
    // genericItem runs.
    Ref<host::IDDItemRef> itemRef;

protected:
    // Locks the weak reference. If the item has expired, it builds a new Item holding the object
    // and fills the view for the first interface Self derives from, checked in the order variable,
    // method, item array, collection. Menus, commands and relations get only object. The object
    // must already be owned by a shared_ptr, or shared_from_this throws std::bad_weak_ptr.
    Ref<host::IDDItem> genericItem() const {
        auto item = item_.lock();
        if (!item) {
            item = std::make_shared<Item>();
            // The getter is const while Item stores non-const pointers, so constness is cast away
            // here.
            auto self = std::const_pointer_cast<Self>(this->shared_from_this());
            item->object = self;
            if constexpr (std::is_base_of_v<host::IDDVariable, Self>) {
                item->variable = self;
            } else if constexpr (std::is_base_of_v<host::IDDMethod, Self>) {
                item->method = self;
            } else if constexpr (std::is_base_of_v<host::IDDItemArray, Self>) {
                item->array = self;
            } else if constexpr (std::is_base_of_v<host::IDDNamedCollection, Self>) {
                item->collection = self;
            }
            // Only a weak reference is kept. If every holder drops the item, the next request
            // builds a new one, so the same Item comes back only while someone keeps it.
            item_ = item;
        }
        // Refreshed on every request, including for a cached item, so a later put_ItemRef shows up
        // in items already handed out.
        item->ref = itemRef;
        return item;
    }

private:
    // mutable so that the const get_Item overrides can cache the item.
    mutable std::weak_ptr<Item> item_;
};

// ---- variables -------------------------------------------------------------

class FlagSet final : public host::IDDVarClassSet, public host::IDDMethodClassSet, public Recorded {
public:
    using Recorded::Recorded;
    // Logs the flag number and value, then stores them. Writing a flag again overwrites its
    // earlier value.
    void put_Flag(std::int32_t flag, Bool value) override {
        record("Flag(" + std::to_string(flag) + ")=" + std::to_string(value));
        flags[flag] = value;
    }
    // The flag numbers set true, ascending.
    [[nodiscard]] std::vector<std::int32_t> trueFlags() const;

    // A map, so it holds one entry per flag, ordered by flag number; flags written false stay as
    // entries.
    std::map<std::int32_t, Bool> flags;
};

class EnumValue final : public host::IDDEnumValue {
public:
    void put_Value(std::int32_t v) override { value = v; }
    void put_Description(const std::string& text) override { description = text; }
    // An unwritten description reads as an empty string, so only the optional shows whether it was
    // ever written.
    [[nodiscard]] std::string get_Description() const override { return description.value_or(""); }
    void put_Help(const std::string& text) override { help = text; }

    std::optional<std::int32_t> value;
    std::optional<std::string> description;
    std::optional<std::string> help;
};

class OutputClass final : public host::IDDOutputClass {
public:
    void put_OutputKind(std::int32_t k) override { kind = k; }
    // A repeated flag overwrites, as in FlagSet.
    void put_Flag(std::int32_t flag, Bool value) override { flags[flag] = value; }
    std::optional<std::int32_t> kind;
    std::map<std::int32_t, Bool> flags;
};

class OutputClassList final : public host::IDDOutputClassList {
public:
    void Add(const Ref<host::IDDOutputClass>& outputClass) override { entries.push_back(outputClass); }
    std::vector<Ref<host::IDDOutputClass>> entries;
};

class StatusClassSet final : public host::IDDStatusClassSet {
public:
    void put_Flag(std::int32_t flag, Bool value) override { flags[flag] = value; }
    // The list is shared, not copied: entries added later through the same list show up here.
    void put_OutputClasses(const Ref<host::IDDOutputClassList>& list) override { outputClasses = list; }
    // Null until put_OutputClasses is called.
    [[nodiscard]] Ref<host::IDDOutputClassList> get_OutputClasses() const override { return outputClasses; }
    std::map<std::int32_t, Bool> flags;
    Ref<host::IDDOutputClassList> outputClasses;
};

class BitEnumValue final : public host::IDDBitEnumValue {
public:
    void put_Value(std::int32_t mask) override { value = mask; }
    void put_Description(const std::string& text) override { description = text; }
    void put_Help(const std::string& text) override { help = text; }
    void put_Actions(const Ref<host::IDDRefList>& list) override { actions = list; }
    void put_FunctionalClass(const Ref<host::IDDVarClassSet>& set) override { functionalClass = set; }
    // Marks the write even when a null set is passed, which the null Ref alone could not show.
    void put_StatusClass(const Ref<host::IDDStatusClassSet>& set) override {
        statusClass = set;
        statusClassWritten = true;
    }
    [[nodiscard]] Ref<host::IDDStatusClassSet> get_StatusClass() const override { return statusClass; }

    std::optional<std::int32_t> value;
    std::optional<std::string> description;
    std::optional<std::string> help;
    // Null until written; the same holds for the other Ref members below.
    Ref<host::IDDRefList> actions;
    Ref<host::IDDVarClassSet> functionalClass;
    Ref<host::IDDStatusClassSet> statusClass;
    bool statusClassWritten = false;
};

class IndexValueList final : public host::IDDIndexValueList {
public:
    // Appends in call order; duplicate index values are kept.
    void Add(const Variant& index) override { entries.push_back(index); }
    std::vector<Variant> entries;
};

class VariableType final : public host::IDDVariableType, public Recorded {
public:
    using Recorded::Recorded;
    // The comma operator logs the member name first and then stores the value; every setter here
    // follows that order. Display and edit formats also log their text.
    void put_TypeCode(std::int32_t code) override { record("TypeCode"), typeCode = code; }
    void put_Size(std::int16_t s) override { record("Size"), size = s; }
    void put_NumericMode(std::int16_t mode) override { record("NumericMode"), numericMode = mode; }
    // Minimum and maximum values are keyed by range number; writing a range again replaces its
    // value.
    void put_MinValue(std::int32_t range, const Variant& v) override { record("MinValue"), minValues[range] = v; }
    void put_MaxValue(std::int32_t range, const Variant& v) override { record("MaxValue"), maxValues[range] = v; }
    void put_ScalingFactor(const Variant& f) override { record("ScalingFactor"), scalingFactor = f; }
    void put_DisplayFormat(const std::string& f) override { record("DisplayFormat=" + f), displayFormat = f; }
    void put_EditFormat(const std::string& f) override { record("EditFormat=" + f), editFormat = f; }
    void put_DefaultValue(std::int32_t v) override { record("DefaultValue"), defaultValue = v; }
    void put_BitDefaultValue(std::int32_t v) override { record("BitDefaultValue"), bitDefaultValue = v; }
    [[nodiscard]] Ref<host::IDDEnumValue> get_EnumValue(std::int32_t value) const override;
    void AddEnumValue(std::int32_t value, const Ref<host::IDDEnumValue>& entry) override;
    void AddBitEnumValue(std::int32_t mask, const Ref<host::IDDBitEnumValue>& entry) override;
    void put_IndexedArray(const Ref<host::IDDItemArray>& array) override {
        record("IndexedArray"), indexedArray = array;
    }
    // Null until put_IndexedArray is called.
    [[nodiscard]] Ref<host::IDDItemArray> get_IndexedArray() const override { return indexedArray; }
    void put_IndexValues(const Ref<host::IDDIndexValueList>& v) override { record("IndexValues"), indexValues = v; }
    [[nodiscard]] Ref<host::IDDIndexValueList> get_IndexValues() const override { return indexValues; }

    std::optional<std::int32_t> typeCode;
    std::optional<std::int16_t> size;
    std::optional<std::int16_t> numericMode;
    // Maps ordered by range number, not by order of writing.
    std::map<std::int32_t, Variant> minValues;
    std::map<std::int32_t, Variant> maxValues;
    std::optional<Variant> scalingFactor;
    std::optional<std::string> displayFormat;
    std::optional<std::string> editFormat;
    std::optional<std::int32_t> defaultValue;
    std::optional<std::int32_t> bitDefaultValue;
    // Pairs are kept in a vector, so stored order is preserved, unlike the maps above.
    std::vector<std::pair<std::int32_t, Ref<host::IDDEnumValue>>> enums;
    bool enumsAdded = false;
    std::vector<std::pair<std::int32_t, Ref<host::IDDBitEnumValue>>> bitEnums;
    bool bitEnumsAdded = false;
    Ref<host::IDDItemArray> indexedArray;
    Ref<host::IDDIndexValueList> indexValues;
};

// Where the host's value of a variable stands against the attached device.
enum class ValueState {
    current,  // the value to use: from the device, written to it, or no device is attached
    unread,   // the attached device has not given it yet: the first read of the value fetches it
    edited,   // changed by the host and not written yet: it stays the host's until sent
};

// Gives the host a value it does not hold yet (the attached device).
class ValueSource {
public:
    virtual ~ValueSource() = default;
    // Receives the variable's name; the ValueState comment describes the first read of an unread
    // value as fetching it.
    virtual void fetch(const std::string& name) = 0;
};

class Variable final : public host::IDDVariable, public Recorded, public Registrable<Variable> {
public:
    Variable(const CallLogPtr& log, Ref<host::IDDVariableType> initialType);

    // Returns the shared FlagSet itself, so flags written through it land in this variable's
    // classes and are logged under the set's own kind.
    Ref<host::IDDVarClassSet> get_Class() const override { return classes; }
    void put_ConstantUnit(const std::string& text) override { record("ConstantUnit"), constantUnit = text; }
    void put_Help(const std::string& text) override { record("Help"), help = text; }
    void put_Label(const std::string& text) override { record("Label"), label = text; }
    void put_PreEditActions(const Ref<host::IDDRefList>& a) override { record("PreEditActions"), preEdit = a; }
    void put_PostEditActions(const Ref<host::IDDRefList>& a) override { record("PostEditActions"), postEdit = a; }
    void put_PostWriteActions(const Ref<host::IDDRefList>& a) override { record("PostWriteActions"), postWrite = a; }
    Ref<host::IDDVariableType> get_Type() const override { return type; }
    void put_Type(const Ref<host::IDDVariableType>& t) override { record("Type"), type = t; }
    // An unwritten validity reads as True; the optional still shows whether it was written.
    Bool get_Validity() const override { return validity.value_or(host::True); }
    // The log entry carries the new value, unlike most setters here.
    void put_Validity(Bool valid) override { record("Validity=" + std::to_string(valid)), validity = valid; }
    // One value per handling flag; a repeated flag overwrites.
    void put_Handling(std::int32_t flag, Bool granted) override {
        record("Handling(" + std::to_string(flag) + ")=" + std::to_string(granted));
        handling[flag] = granted;
    }
    void put_ItemRef(const Ref<host::IDDItemRef>& ref) override { itemRef = ref; }
    // Logs "Item", then returns the generic item, which is built on the first request and cached
    // weakly.
    Ref<host::IDDItem> get_Item() const override { return record("Item"), genericItem(); }
    // An unread value is fetched first, so the component sees the device's value.
    Variant get_Value() const override;

    // A value as the device has it, or the host's own store when no device is attached.
    void hold(const Variant& held) {
        // Value and state are set together, so the state always describes the stored value;
        // current means the next get_Value does not fetch.
        value = held;
        state = ValueState::current;
    }
    // The host's change, which stays until it is written.
    void edit(const Variant& edited) {
        // Marked edited, so the value stays the host's until it is sent.
        value = edited;
        state = ValueState::edited;
    }

    // Shared, so callers of get_Class and host tools see the same set.
    std::shared_ptr<FlagSet> classes;
    std::optional<std::string> constantUnit;
    std::optional<std::string> help;
    std::optional<std::string> label;
    Ref<host::IDDRefList> preEdit;
    Ref<host::IDDRefList> postEdit;
    Ref<host::IDDRefList> postWrite;
    Ref<host::IDDVariableType> type;
    std::optional<Bool> validity;
    std::map<std::int32_t, Bool> handling;
    // Reading this field directly skips any fetch, unlike get_Value.
    Variant value;  // as held, without fetching
    ValueState state = ValueState::current;
    // Not owned: the variable never deletes the source.
    ValueSource* source = nullptr;  // set while a device is attached
};

// ---- commands --------------------------------------------------------------

class DataItem final : public host::IDDDataItem {
public:
    void put_Mask(std::int32_t m) override { mask = m; }
    void put_Info(Bool i) override { info = i; }
    void put_Kind(std::int32_t k) override { kind = k; }
    void put_Constant(const Variant& v) override { constant = v; }
    // Marks the write even for a null reference, which the null Ref alone could not show.
    void put_ItemRef(const Ref<host::IDDItemRef>& ref) override {
        itemRef = ref;
        itemRefWritten = true;
    }
    std::optional<std::int32_t> mask;
    std::optional<Bool> info;
    std::optional<std::int32_t> kind;
    std::optional<Variant> constant;
    Ref<host::IDDItemRef> itemRef;
    bool itemRefWritten = false;
};

class DataItemList final : public host::IDDDataItemList, public Recorded {
public:
    // The log defaults to null so that lists can be built without logging; HostObjects passes its
    // own log.
    explicit DataItemList(CallLogPtr log = nullptr) : Recorded(std::move(log), "DataItems") {}
    void Add(const Ref<host::IDDDataItem>& item, std::int32_t position, std::int32_t flag) override;
    std::vector<Ref<host::IDDDataItem>> entries;
};

class Transaction final : public host::IDDTransaction, public Recorded {
public:
    explicit Transaction(CallLogPtr log = nullptr) : Recorded(std::move(log), "Transaction") {}
    void put_Number(std::int16_t n) override { record("Number"), number = n; }
    // Logs "Transaction.Request" and stores the list; it is null until written.
    void put_Request(const Ref<host::IDDDataItemList>& list) override { record("Request"), request = list; }
    [[nodiscard]] Ref<host::IDDDataItemList> get_Request() const override { return request; }
    void put_Reply(const Ref<host::IDDDataItemList>& list) override { record("Reply"), reply = list; }
    [[nodiscard]] Ref<host::IDDDataItemList> get_Reply() const override { return reply; }
    std::optional<std::int16_t> number;
    Ref<host::IDDDataItemList> request;
    Ref<host::IDDDataItemList> reply;
};

class TransactionList final : public host::IDDTransactionList, public Recorded {
public:
    explicit TransactionList(CallLogPtr log = nullptr) : Recorded(std::move(log), "Transactions") {}
    // Logs "Transactions.Add", then appends; duplicates are kept.
    void Add(const Ref<host::IDDTransaction>& t) override { record("Add"), entries.push_back(t); }
    std::vector<Ref<host::IDDTransaction>> entries;
};

class ResponseCode final : public host::IDDResponseCode {
public:
    void put_Code(std::int16_t c) override { code = c; }
    void put_Description(const std::string& text) override { description = text; }
    void put_Help(const std::string& text) override { help = text; }
    void put_Type(std::int32_t t) override { type = t; }
    std::optional<std::int16_t> code;
    std::optional<std::string> description;
    std::optional<std::string> help;
    std::optional<std::int32_t> type;
};

class ResponseCodeList final : public host::IDDResponseCodeList {
public:
    void Add(const Ref<host::IDDResponseCode>& c) override { entries.push_back(c); }
    std::vector<Ref<host::IDDResponseCode>> entries;
};

class HartCommand final : public host::IDDHartCommand, public Recorded, public Registrable<HartCommand> {
public:
    explicit HartCommand(const CallLogPtr& log = nullptr);
    void put_Number(std::int16_t n) override { number = n; }
    // Logs each read and returns the list itself, so callers add transactions directly into this
    // command's list.
    Ref<host::IDDTransactionList> get_Transactions() const override { return record("Transactions"), transactions; }
    void put_ResponseCodes(const Ref<host::IDDResponseCodeList>& list) override { responseCodes = list; }
    Ref<host::IDDResponseCodeList> get_ResponseCodes() const override { return responseCodes; }
    void put_ItemRef(const Ref<host::IDDItemRef>& ref) override { itemRef = ref; }
    void put_Operation(std::int32_t op) override { operation = op; }
    Ref<host::IDDItem> get_Item() const override { return record("Item"), genericItem(); }

    std::optional<std::int16_t> number;
    // Kept as the concrete type so host tools can read its entries without a cast.
    std::shared_ptr<TransactionList> transactions;
    Ref<host::IDDResponseCodeList> responseCodes;
    std::optional<std::int32_t> operation;
};

// ---- item arrays and collections --------------------------------------------

class Element final : public host::IDDElement {
public:
    void put_Index(std::int16_t i) override { index = i; }
    // An unwritten index reads as 0, the same as a written 0; only the optional tells them apart.
    [[nodiscard]] std::int16_t get_Index() const override { return index.value_or(0); }
    void put_ItemRef(const Ref<host::IDDItemRef>& ref) override { itemRef = ref; }
    // Null until put_ItemRef is called.
    [[nodiscard]] Ref<host::IDDItemRef> get_ItemRef() const override { return itemRef; }
    void put_Description(const std::string& text) override { description = text; }
    void put_Help(const std::string& text) override { help = text; }
    std::optional<std::int16_t> index;
    Ref<host::IDDItemRef> itemRef;
    std::optional<std::string> description;
    std::optional<std::string> help;
};

class ElementList final : public host::IDDElementList {
public:
    void Add(const Ref<host::IDDElement>& element, std::int32_t position, std::int32_t flag) override;
    [[nodiscard]] std::int32_t Count() const override { return static_cast<std::int32_t>(entries.size()); }
    [[nodiscard]] Ref<host::IDDElement> Item(std::int32_t index) const override;
    std::vector<Ref<host::IDDElement>> entries;
};

class ItemArray final : public host::IDDItemArray, public Recorded, public Registrable<ItemArray> {
public:
    explicit ItemArray(CallLogPtr log = nullptr) : Recorded(std::move(log), "ItemArray") {}
    void put_ItemRef(const Ref<host::IDDItemRef>& ref) override { itemRef = ref; }
    // Logs "ItemArray.Item", then returns the generic item with its array view set.
    Ref<host::IDDItem> get_Item() const override { return record("Item"), genericItem(); }
    void put_Help(const std::string& text) override { help = text; }
    void put_Elements(const Ref<host::IDDElementList>& list) override { elements = list; }
    // Null until put_Elements is called.
    Ref<host::IDDElementList> get_Elements() const override { return elements; }
    std::optional<std::string> help;
    Ref<host::IDDElementList> elements;
};

class Member final : public host::IDDMember {
public:
    void put_Name(const std::string& n) override { name = n; }
    void put_ItemRef(const Ref<host::IDDItemRef>& ref) override { itemRef = ref; }
    void put_Description(const std::string& text) override { description = text; }
    void put_Help(const std::string& text) override { help = text; }
    std::optional<std::string> name;
    Ref<host::IDDItemRef> itemRef;
    std::optional<std::string> description;
    std::optional<std::string> help;
};

class MemberList final : public host::IDDMemberList {
public:
    // Appends in call order; a repeated name is not checked for.
    void Add(const Ref<host::IDDMember>& member) override { entries.push_back(member); }
    std::vector<Ref<host::IDDMember>> entries;
};

class NamedCollection final : public host::IDDNamedCollection, public Recorded, public Registrable<NamedCollection> {
public:
    explicit NamedCollection(CallLogPtr log = nullptr) : Recorded(std::move(log), "Collection") {}
    void put_ItemRef(const Ref<host::IDDItemRef>& ref) override { itemRef = ref; }
    // Logs "Collection.Item", then returns the generic item with its collection view set.
    Ref<host::IDDItem> get_Item() const override { return record("Item"), genericItem(); }
    void put_Label(const std::string& text) override { label = text; }
    void put_Members(const Ref<host::IDDMemberList>& list) override { members = list; }
    Ref<host::IDDMemberList> get_Members() const override { return members; }
    std::optional<std::string> label;
    Ref<host::IDDMemberList> members;
};

// ---- menus -----------------------------------------------------------------

class MenuItem final : public host::IDDMenuItem {
public:
    // The flag records the write even when a null reference is passed.
    void put_ItemRef(const Ref<host::IDDItemRef>& ref) override {
        itemRef = ref;
        itemRefWritten = true;
    }
    // Appends rather than replaces, so a qualifier set twice appears twice, unlike the flag maps
    // elsewhere.
    void put_Qualifier(std::int32_t q, Bool value) override { qualifiers.emplace_back(q, value); }
    Ref<host::IDDItemRef> itemRef;
    bool itemRefWritten = false;
    std::vector<std::pair<std::int32_t, Bool>> qualifiers;  // in the order set
};

class MenuItemList final : public host::IDDMenuItemList {
public:
    void Add(const Ref<host::IDDMenuItem>& entry, std::int32_t position, std::int32_t flag) override;
    std::vector<Ref<host::IDDMenuItem>> entries;
};

class Menu final : public host::IDDMenu, public Recorded, public Registrable<Menu> {
public:
    explicit Menu(CallLogPtr log = nullptr) : Recorded(std::move(log), "Menu") {}
    void put_ItemRef(const Ref<host::IDDItemRef>& ref) override { itemRef = ref; }
    // Logs "Menu.Item". A menu's generic item gets only its object, because Menu has none of the
    // four views.
    Ref<host::IDDItem> get_Item() const override { return record("Item"), genericItem(); }
    void put_Label(const std::string& text) override { label = text; }
    void put_MenuItems(const Ref<host::IDDMenuItemList>& list) override { menuItems = list; }
    Ref<host::IDDMenuItemList> get_MenuItems() const override { return menuItems; }
    std::optional<std::string> label;
    Ref<host::IDDMenuItemList> menuItems;
};

// ---- methods ---------------------------------------------------------------

class Method final : public host::IDDMethod, public Recorded, public Registrable<Method> {
public:
    explicit Method(const CallLogPtr& log);
    void put_ItemRef(const Ref<host::IDDItemRef>& ref) override { itemRef = ref; }
    // Logs under the Method object's own kind, then returns the generic item with its method view
    // set.
    Ref<host::IDDItem> get_Item() const override { return record("Item"), genericItem(); }
    void put_Label(const std::string& text) override { record("Label"), label = text; }
    void put_Help(const std::string& text) override { record("Help"), help = text; }
    Ref<host::IDDMethodClassSet> get_Class() const override { return classes; }
    // A plain Bool that starts True, so unlike Variable it does not record whether it was written.
    Bool get_Validity() const override { return validity; }
    // Logs "Validity" without the value.
    void put_Validity(Bool valid) override { record("Validity"), validity = valid; }

    std::optional<std::string> label;
    std::optional<std::string> help;
    std::shared_ptr<FlagSet> classes;
    Bool validity = host::True;
};

class ByteArray final : public host::IDDByteArray {
public:
    void put_Size(std::int32_t s) override;
    [[nodiscard]] std::string get_Text() const override;
    void put_Text(const std::string& text) override;
    [[nodiscard]] std::uint8_t get_Char(std::int32_t index) const override;
    void put_Char(std::int32_t index, std::uint8_t value) override;
    // Starts at 0 with bytes empty.
    std::int32_t size = 0;
    std::string bytes;
};

// ---- relations -------------------------------------------------------------

class RefreshRelation final : public host::IDDRefreshRelation, public Recorded, public Registrable<RefreshRelation> {
public:
    explicit RefreshRelation(CallLogPtr log = nullptr) : Recorded(std::move(log), "RefreshRelation") {}
    void put_ItemRef(const Ref<host::IDDItemRef>& ref) override { itemRef = ref; }
    // Logs "RefreshRelation.Item". A relation's generic item gets only its object.
    Ref<host::IDDItem> get_Item() const override { return record("Item"), genericItem(); }
    void put_RefreshItems(const Ref<host::IDDItemRefList>& list) override { refreshItems = list; }
    Ref<host::IDDItemRefList> get_RefreshItems() const override { return refreshItems; }
    void put_TriggerItems(const Ref<host::IDDItemRefList>& list) override { triggerItems = list; }
    Ref<host::IDDItemRefList> get_TriggerItems() const override { return triggerItems; }
    // Both lists are shared, not copied, and stay null until written.
    Ref<host::IDDItemRefList> refreshItems;
    Ref<host::IDDItemRefList> triggerItems;
};

class UnitRelation final : public host::IDDUnitRelation, public Recorded, public Registrable<UnitRelation> {
public:
    explicit UnitRelation(CallLogPtr log = nullptr) : Recorded(std::move(log), "UnitRelation") {}
    void put_ItemRef(const Ref<host::IDDItemRef>& ref) override { itemRef = ref; }
    Ref<host::IDDItem> get_Item() const override { return record("Item"), genericItem(); }
    // There is no getter for unitVariable, so tools read the field directly.
    void put_UnitVariable(const Ref<host::IDDItemRef>& ref) override { unitVariable = ref; }
    void put_DependentItems(const Ref<host::IDDItemRefList>& list) override { dependentItems = list; }
    Ref<host::IDDItemRefList> get_DependentItems() const override { return dependentItems; }
    Ref<host::IDDItemRef> unitVariable;
    Ref<host::IDDItemRefList> dependentItems;
};

// The host's object factory: new, unwritten property bags.
class HostObjects final : public host::IHostObjects {
public:
    // The log is shared with every logged object this factory makes.
    explicit HostObjects(CallLogPtr log = nullptr) : log_(std::move(log)) {}

    // Reference, list, value and code objects are made without a log, so their setters are not
    // recorded.
    Ref<host::IDDItemRef> newItemRef() override { return std::make_shared<ItemRef>(); }
    Ref<host::IDDRefList> newRefList() override { return std::make_shared<RefList>(); }
    Ref<host::IDDItemRefList> newItemRefList() override { return std::make_shared<ItemRefList>(); }
    Ref<host::IDDVariable> newVariable() override;
    // Variable types log under the kind "Type".
    Ref<host::IDDVariableType> newVariableType() override { return std::make_shared<VariableType>(log_, "Type"); }
    Ref<host::IDDEnumValue> newEnumValue() override { return std::make_shared<EnumValue>(); }
    Ref<host::IDDBitEnumValue> newBitEnumValue() override { return std::make_shared<BitEnumValue>(); }
    Ref<host::IDDStatusClassSet> newStatusClassSet() override { return std::make_shared<StatusClassSet>(); }
    Ref<host::IDDOutputClassList> newOutputClassList() override { return std::make_shared<OutputClassList>(); }
    Ref<host::IDDOutputClass> newOutputClass() override { return std::make_shared<OutputClass>(); }
    Ref<host::IDDIndexValueList> newIndexValueList() override { return std::make_shared<IndexValueList>(); }
    Ref<host::IDDHartCommand> newHartCommand() override { return std::make_shared<HartCommand>(log_); }
    Ref<host::IDDTransaction> newTransaction() override { return std::make_shared<Transaction>(log_); }
    Ref<host::IDDDataItemList> newDataItemList() override { return std::make_shared<DataItemList>(log_); }
    Ref<host::IDDDataItem> newDataItem() override { return std::make_shared<DataItem>(); }
    Ref<host::IDDResponseCode> newResponseCode() override { return std::make_shared<ResponseCode>(); }
    Ref<host::IDDResponseCodeList> newResponseCodeList() override { return std::make_shared<ResponseCodeList>(); }
    Ref<host::IDDItemArray> newItemArray() override { return std::make_shared<ItemArray>(log_); }
    Ref<host::IDDElementList> newElementList() override { return std::make_shared<ElementList>(); }
    Ref<host::IDDElement> newElement() override { return std::make_shared<Element>(); }
    Ref<host::IDDNamedCollection> newNamedCollection() override { return std::make_shared<NamedCollection>(log_); }
    Ref<host::IDDMemberList> newMemberList() override { return std::make_shared<MemberList>(); }
    Ref<host::IDDMember> newMember() override { return std::make_shared<Member>(); }
    Ref<host::IDDMenu> newMenu() override { return std::make_shared<Menu>(log_); }
    Ref<host::IDDMenuItemList> newMenuItemList() override { return std::make_shared<MenuItemList>(); }
    Ref<host::IDDMenuItem> newMenuItem() override { return std::make_shared<MenuItem>(); }
    // Every new object starts unwritten, with all optionals empty and all references null.
    Ref<host::IDDMethod> newMethod() override { return std::make_shared<Method>(log_); }
    Ref<host::IDDByteArray> newByteArray() override { return std::make_shared<ByteArray>(); }
    Ref<host::IDDRefreshRelation> newRefreshRelation() override { return std::make_shared<RefreshRelation>(log_); }
    Ref<host::IDDUnitRelation> newUnitRelation() override { return std::make_shared<UnitRelation>(log_); }

private:
    CallLogPtr log_;
};

// Inserts at the host list position rule: 0 appends, 1 inserts before the first entry.
template <class Entry>
void addAtPosition(std::vector<Entry>& entries, const Entry& entry, std::int32_t position) {
    // host::positionFirst puts the entry at the front, pushing earlier entries back by one.
    if (position == host::positionFirst) {
        entries.insert(entries.begin(), entry);
    } else if (position == host::positionAppend) {
        entries.push_back(entry);
    } else {
        // Any other position throws host::Failure naming it, e.g. position 2 ends with "not 2",
        // and the list is left unchanged.
        throw host::Failure("list position must be 0 (append) or 1 (insert first), not " + std::to_string(position));
    }
}

}  // namespace refhost
