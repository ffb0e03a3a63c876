/*
 * Builds JSON descriptions of a device description's items by asking the component's data model to
 * fill fresh model objects, then turning the filled objects into ordered JSON whose keys keep
 * their insertion order. describeItem picks the object kind and compute call by item kind; the
 * per-kind converters turn an unset optional or absent list into null. The dump groups items into
 * fixed named lists in registration order. describeSession adds identity, registration and command
 * data. DescribedItems describes items on demand and caches each by list and name.
 */
#include "refhost/describe.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "refhost/json_float.hpp"

namespace refhost {
namespace {

using json = nlohmann::ordered_json;

// An unset optional becomes JSON null, so an attribute that was never set differs from one set to
// a zero or empty value.
template <class T>
json optional(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

json refJson(const Ref<host::IDDItemRef>& ref) {
    if (!ref) {
        return nullptr;
    }
    return {{"name", ref->Name()}, {"kind", ref->Kind()}};
}

// Reads the entries of the concrete list type; a null list gives null, while an empty list gives
// an empty array.
json refNames(const Ref<host::IDDItemRefList>& list) {
    if (!list) {
        return nullptr;
    }
    json names = json::array();
    for (const auto& ref : std::static_pointer_cast<ItemRefList>(list)->entries) {
        names.push_back(ref->Name());
    }
    return names;
}

json actionNames(const Ref<host::IDDRefList>& list) {
    if (!list) {
        return nullptr;
    }
    json names = json::array();
    for (const auto& ref : std::static_pointer_cast<RefList>(list)->entries) {
        names.push_back(ref->Name());
    }
    return names;
}

// An empty flag map means no flags were set and gives null; otherwise the set's own trueFlags()
// supplies the array.
json flagsJson(const FlagSet& set) { return set.flags.empty() ? json(nullptr) : json(set.trueFlags()); }

// Collects the flag codes whose value is not False, in ascending key order of the map; {1: True,
// 2: False, 4: True} gives [1, 4].
json trueFlags(const std::map<std::int32_t, Bool>& flags) {
    json set = json::array();
    for (const auto& [flag, value] : flags) {
        if (value != host::False) {
            set.push_back(flag);
        }
    }
    return set;
}

// Only the limit stored under key 0 is shown; entries under other keys are left out, and a missing
// key 0 gives null.
json rangeValue(const std::map<std::int32_t, Variant>& limits) {
    const auto it = limits.find(0);
    return it == limits.end() ? json(nullptr) : toJson(it->second);
}

json typeJson(const Ref<host::IDDVariableType>& typeRef) {
    // A type of another concrete class casts to null and is described as null, not as an error.
    const auto type = std::dynamic_pointer_cast<VariableType>(typeRef);
    if (!type) {
        return nullptr;
    }
    json enums = nullptr;
    // The added flag tells an enumeration never supplied (null) from one supplied with no entries
    // (empty array).
    if (type->enumsAdded) {
        enums = json::array();
        for (const auto& [value, entryRef] : type->enums) {
            const auto& entry = static_cast<const EnumValue&>(*entryRef);
            enums.push_back(
                {{"value", value}, {"description", optional(entry.description)}, {"help", optional(entry.help)}});
        }
    }
    json bitEnums = nullptr;
    if (type->bitEnumsAdded) {
        bitEnums = json::array();
        for (const auto& [mask, entryRef] : type->bitEnums) {
            const auto& entry = static_cast<const BitEnumValue&>(*entryRef);
            json status = nullptr;
            // The status is null unless the entry has a status class; each output class reports
            // its kind and whether its manual and bad flags are set, a missing flag counting as
            // not set.
            if (const auto set = std::static_pointer_cast<StatusClassSet>(entry.statusClass)) {
                json outputs = json::array();
                if (const auto list = std::static_pointer_cast<OutputClassList>(set->outputClasses)) {
                    for (const auto& outputRef : list->entries) {
                        const auto& output = static_cast<const OutputClass&>(*outputRef);
                        const auto flag = [&](std::int32_t f) {
                            const auto it = output.flags.find(f);
                            return it != output.flags.end() && it->second != host::False;
                        };
                        outputs.push_back({{"kind", optional(output.kind)},
                                           {"manual", flag(host::outputManual)},
                                           {"bad", flag(host::outputBad)}});
                    }
                }
                status = {{"flags", trueFlags(set->flags)}, {"outputs", outputs}};
            }
            bitEnums.push_back({{"value", mask},
                                {"description", optional(entry.description)},
                                {"help", optional(entry.help)},
                                {"status", status}});
        }
    }
    json indexValues = nullptr;
    if (const auto list = std::static_pointer_cast<IndexValueList>(type->indexValues)) {
        indexValues = json::array();
        for (const auto& index : list->entries) {
            indexValues.push_back(toJson(index));
        }
    }
    json indexedArray = nullptr;
    if (type->indexedArray) {
        // The indexed array is named only when its item and that item's reference both exist;
        // otherwise the field stays null.
        if (const auto item = type->indexedArray->get_Item(); item && item->ItemRef()) {
            indexedArray = item->ItemRef()->Name();
        }
    }
    return {
        {"code", optional(type->typeCode)},
        {"size", optional(type->size)},
        {"numeric_mode", optional(type->numericMode)},
        {"scaling_factor", type->scalingFactor ? toJson(*type->scalingFactor) : json(nullptr)},
        {"display_format", optional(type->displayFormat)},
        {"edit_format", optional(type->editFormat)},
        {"min", rangeValue(type->minValues)},
        {"max", rangeValue(type->maxValues)},
        {"default", optional(type->defaultValue)},
        {"bit_default", optional(type->bitDefaultValue)},
        {"enums", enums},
        {"bit_enums", bitEnums},
        {"indexed_array", indexedArray},
        {"index_values", indexValues},
    };
}

}  // namespace

// handling is null when no handling flags were given; otherwise read and write each report true
// only when present and not False.
json variableJson(const std::string& name, const Variable& variable) {
    json handling = nullptr;
    if (!variable.handling.empty()) {
        const auto flag = [&](std::int32_t f) {
            const auto it = variable.handling.find(f);
            return it != variable.handling.end() && it->second != host::False;
        };
        handling = {{"read", flag(host::handlingRead)}, {"write", flag(host::handlingWrite)}};
    }
    return {
        {"name", name},
        {"validity", variable.validity ? json(*variable.validity != host::False) : json(nullptr)},
        {"label", optional(variable.label)},
        {"help", optional(variable.help)},
        {"constant_unit", optional(variable.constantUnit)},
        {"class", flagsJson(*variable.classes)},
        {"handling", handling},
        {"type", typeJson(variable.type)},
        {"pre_edit", actionNames(variable.preEdit)},
        {"post_edit", actionNames(variable.postEdit)},
        {"post_write", actionNames(variable.postWrite)},
    };
}

namespace {

json dataItemsJson(const Ref<host::IDDDataItemList>& listRef) {
    const auto list = std::static_pointer_cast<DataItemList>(listRef);
    if (!list) {
        return nullptr;
    }
    json items = json::array();
    for (const auto& itemRef : list->entries) {
        const auto& item = static_cast<const DataItem&>(*itemRef);
        // Constants are always written with kind 0 and their value, and no ref, mask or info;
        // every other item gives its kind, referenced name, mask and info flag, each null when
        // unset.
        if (item.kind == host::dataItemConstant) {
            items.push_back({{"kind", 0}, {"constant", item.constant ? toJson(*item.constant) : json(nullptr)}});
        } else {
            items.push_back({{"kind", optional(item.kind)},
                             {"ref", item.itemRef ? json(item.itemRef->Name()) : json(nullptr)},
                             {"mask", optional(item.mask)},
                             {"info", item.info ? json(*item.info != host::False) : json(nullptr)}});
        }
    }
    return items;
}

}  // namespace

json commandJson(const std::string& name, const HartCommand& command) {
    json transactions = json::array();
    // transactions is dereferenced unchecked, so the data model must always fill a command's
    // transaction list; transactions keep the list's order.
    for (const auto& transactionRef : command.transactions->entries) {
        const auto& transaction = static_cast<const Transaction&>(*transactionRef);
        transactions.push_back({{"number", optional(transaction.number)},
                                {"request", dataItemsJson(transaction.request)},
                                {"reply", dataItemsJson(transaction.reply)}});
    }
    json codes = nullptr;
    if (const auto list = std::static_pointer_cast<ResponseCodeList>(command.responseCodes)) {
        codes = json::array();
        for (const auto& codeRef : list->entries) {
            const auto& code = static_cast<const ResponseCode&>(*codeRef);
            codes.push_back({{"code", optional(code.code)},
                             {"type", optional(code.type)},
                             {"description", optional(code.description)},
                             {"help", optional(code.help)}});
        }
    }
    return {{"name", name},
            {"number", optional(command.number)},
            {"operation", optional(command.operation)},
            {"transactions", transactions},
            {"response_codes", codes}};
}

json arrayJson(const std::string& name, const ItemArray& array) {
    json elements = nullptr;
    if (const auto list = std::static_pointer_cast<ElementList>(array.elements)) {
        elements = json::array();
        for (const auto& elementRef : list->entries) {
            const auto& element = static_cast<const Element&>(*elementRef);
            elements.push_back({{"index", optional(element.index)},
                                {"ref", refJson(element.itemRef)},
                                {"description", optional(element.description)},
                                {"help", optional(element.help)}});
        }
    }
    return {{"name", name}, {"help", optional(array.help)}, {"elements", elements}};
}

json collectionJson(const std::string& name, const NamedCollection& collection) {
    json members = nullptr;
    if (const auto list = std::static_pointer_cast<MemberList>(collection.members)) {
        members = json::array();
        for (const auto& memberRef : list->entries) {
            const auto& member = static_cast<const Member&>(*memberRef);
            members.push_back({{"name", optional(member.name)},
                               {"ref", refJson(member.itemRef)},
                               {"description", optional(member.description)},
                               {"help", optional(member.help)}});
        }
    }
    return {{"name", name}, {"label", optional(collection.label)}, {"members", members}};
}

json menuJson(const std::string& name, const Menu& menu) {
    json items = nullptr;
    if (const auto list = std::static_pointer_cast<MenuItemList>(menu.menuItems)) {
        items = json::array();
        for (const auto& entryRef : list->entries) {
            const auto& entry = static_cast<const MenuItem&>(*entryRef);
            json qualifiers = json::array();
            for (const auto& [code, value] : entry.qualifiers) {
                if (value != host::False) {
                    qualifiers.push_back(code);
                }
            }
            items.push_back({{"ref", refJson(entry.itemRef)}, {"qualifiers", qualifiers}});
        }
    }
    return {{"name", name}, {"label", optional(menu.label)}, {"items", items}};
}

// Each case makes an empty object from the session's object factory, has the data model fill it
// through the matching compute call with the session's kernel and model, and converts the concrete
// object. The dynamic_cast to a reference throws std::bad_cast if the filled object is of another
// class. A kind without a case gives null.
json describeItem(Session& session, const std::string& name, std::int32_t kind) {
    auto& dm = session.dataModel();
    auto& objects = session.model.objects();
    switch (kind) {
        case host::kindVariable: {
            host::Ref<host::IDDVariable> obj = objects.newVariable();
            dm.ComputeVarAttrs(session.kernel, session.model, name, obj);
            return variableJson(name, dynamic_cast<const Variable&>(*obj));
        }
        case host::kindCommand: {
            host::Ref<host::IDDHartCommand> obj = objects.newHartCommand();
            dm.ComputeCmdAttrs(session.kernel, session.model, name, obj);
            return commandJson(name, dynamic_cast<const HartCommand&>(*obj));
        }
        case host::kindItemArray: {
            host::Ref<host::IDDItemArray> obj = objects.newItemArray();
            dm.ComputeArrayAttrs(session.kernel, session.model, name, obj);
            return arrayJson(name, dynamic_cast<const ItemArray&>(*obj));
        }
        case host::kindCollection: {
            host::Ref<host::IDDNamedCollection> obj = objects.newNamedCollection();
            dm.ComputeCollectionAttrs(session.kernel, session.model, name, obj);
            return collectionJson(name, dynamic_cast<const NamedCollection&>(*obj));
        }
        case host::kindMenu: {
            host::Ref<host::IDDMenu> obj = objects.newMenu();
            dm.ComputeMenuAttrs(session.kernel, session.model, name, obj);
            return menuJson(name, dynamic_cast<const Menu&>(*obj));
        }
        case host::kindMethod: {
            host::Ref<host::IDDMethod> obj = objects.newMethod();
            dm.ComputeMethodAttrs(session.kernel, session.model, name, obj);
            // A method's validity comes from its own call, not from the attributes filled just
            // above.
            const auto valid = dm.ComputeMethodValidity(session.kernel, session.model, name, obj);
            const auto& method = dynamic_cast<const Method&>(*obj);
            return {{"name", name},
                    {"label", optional(method.label)},
                    {"help", optional(method.help)},
                    {"class", flagsJson(*method.classes)},
                    {"validity", valid != host::False}};
        }
        case host::kindRefreshRelation: {
            host::Ref<host::IDDRefreshRelation> obj = objects.newRefreshRelation();
            dm.ComputeRefreshSpecifier(session.kernel, session.model, name, obj);
            const auto& relation = dynamic_cast<const RefreshRelation&>(*obj);
            // Relations carry their kind because the relations list holds both refresh and unit
            // relations.
            return {{"name", name},
                    {"kind", host::kindRefreshRelation},
                    {"triggers", refNames(relation.triggerItems)},
                    {"refresh", refNames(relation.refreshItems)}};
        }
        case host::kindUnitRelation: {
            host::Ref<host::IDDUnitRelation> obj = objects.newUnitRelation();
            dm.ComputeUnitSpecifier(session.kernel, session.model, name, obj);
            const auto& relation = dynamic_cast<const UnitRelation&>(*obj);
            return {{"name", name},
                    {"kind", host::kindUnitRelation},
                    {"unit_variable", relation.unitVariable ? json(relation.unitVariable->Name()) : json(nullptr)},
                    {"dependents", refNames(relation.dependentItems)}};
        }
        default:
            return nullptr;
    }
}

namespace {

// The lists of the dump, in its order, and the kinds of item each holds.
struct DumpList {
    const char* name;
    std::vector<std::int32_t> kinds;
};
// The fixed list order is the order of the dump's keys; a list may hold several kinds, as
// relations does.
const std::array<DumpList, 7>& dumpLists() {
    static const std::array<DumpList, 7> lists{{{"variables", {host::kindVariable}},
                                                {"commands", {host::kindCommand}},
                                                {"arrays", {host::kindItemArray}},
                                                {"collections", {host::kindCollection}},
                                                {"menus", {host::kindMenu}},
                                                {"methods", {host::kindMethod}},
                                                {"relations", {host::kindRefreshRelation, host::kindUnitRelation}}}};
    return lists;
}

// An unknown list name throws std::invalid_argument, so DescribedItems::find, all and names throw
// for it as well.
const DumpList& dumpList(const std::string& name) {
    for (const auto& list : dumpLists()) {
        if (name == list.name) {
            return list;
        }
    }
    throw std::invalid_argument("the description has no list " + name);
}

bool holdsKind(const DumpList& list, std::int32_t kind) {
    return std::find(list.kinds.begin(), list.kinds.end(), kind) != list.kinds.end();
}

// Every item of the list, in the order of registration.
json describeList(Session& session, const DumpList& list) {
    json described = json::array();
    for (const auto& item : session.model.items().inOrder()) {
        const auto& ref = *item->ItemRef();
        if (holdsKind(list, ref.Kind())) {
            described.push_back(describeItem(session, ref.Name(), ref.Kind()));
        }
    }
    return described;
}

json iconJson(const platform::ComPtr<platform::IPicture>& picture) {
    // Only the picture's dimensions and bit depth are dumped, not its pixels; picture must not be
    // null.
    return {{"width", picture->Width()}, {"height", picture->Height()}, {"bits_per_pixel", picture->BitsPerPixel()}};
}

}  // namespace

json toJson(const host::Variant& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_floating_point_v<T>) {
                // Infinities and NaN have no JSON number form, so they become the text from
                // nonFiniteText.
                if (!std::isfinite(v)) {
                    return nonFiniteText(v);
                }
                if constexpr (std::is_same_v<T, float>) {
                    // A float goes through its shortest round-trip text before becoming a double,
                    // so 0.1f is written as 0.1 rather than its exact widened value
                    // 0.100000001490116; doubles are written unchanged.
                    std::array<char, 32> text{};
                    char* const end = std::to_chars(text.begin(), text.end(), v).ptr;
                    return std::stod(std::string(text.data(), end));
                } else {
                    return v;
                }
            } else {
                return v;
            }
        },
        value.storage());
}

const json* DescribedItems::find(const std::string& list, const std::string& name) {
    const auto key = std::pair(list, name);
    // A cached description is returned without asking the data model again, so later value changes
    // do not show in it.
    if (const auto kept = described_.find(key); kept != described_.end()) {
        return &kept->second;
    }
    // Tries the list's kinds in order and describes the name under the first kind the model
    // registers it with; a name found under none returns nullptr and is not cached, so a later
    // call searches again.
    for (const auto kind : dumpList(list).kinds) {
        if (session_.model.items().find(name, kind)) {
            return &described_.emplace(key, describeItem(session_, name, kind)).first->second;
        }
    }
    return nullptr;
}

// One entry per registered name of the list, in registration order, each through find so every one
// is also cached.
std::vector<const json*> DescribedItems::all(const std::string& list) {
    std::vector<const json*> items;
    for (const auto& name : names(list)) {
        items.push_back(find(list, name));
    }
    return items;
}

std::vector<std::string> DescribedItems::names(const std::string& list) const {
    const auto& kinds = dumpList(list);
    std::vector<std::string> names;
    for (const auto& item : session_.model.items().inOrder()) {
        if (holdsKind(kinds, item->ItemRef()->Kind())) {
            names.push_back(item->ItemRef()->Name());
        }
    }
    return names;
}

json describeIdentity(const Component& component) {
    const auto info = component.newKernelInformation();
    json stdMenus = json::object();
    // Standard menu entries 0 to 13 are keyed by their decimal number, an absent entry giving
    // null; only extension entries 0 and 1 are asked for.
    for (int id = 0; id <= 13; ++id) {
        const auto entry = info->StdMenuEntry(id);
        stdMenus[std::to_string(id)] = entry ? json(*entry) : json(nullptr);
    }
    return {
        {"manufacturer_name", info->ManufacturerName()},
        {"device_name", info->DeviceName()},
        {"device_description", info->DeviceDescription()},
        {"external_help_file", info->ExternalHelpFile()},
        {"server_name", info->ServerName()},
        {"server_path", info->ServerPath()},
        {"local_version", info->GetLocalVersion()},
        {"std_menu_entries", stdMenus},
        {"ext_menu_entries", {{"0", info->ExtMenuEntry(0)}, {"1", info->ExtMenuEntry(1)}}},
        {"manufacturer_icon", iconJson(info->ManufacturerIcon())},
        {"device_icon", iconJson(info->DeviceIcon())},
    };
}

json describeDevice(const Component& component, const Values& values) {
    // Builds a fresh session: every item is registered and described before the values are
    // applied, and the dump is taken last.
    Session session(component);
    session.registerAll();
    session.describeRegisteredItems();
    applyValues(session, values);
    return describeSession(component, session);
}

json describeSession(const Component& component, Session& session) {
    json registered = json::array();
    for (const auto& item : session.model.items().inOrder()) {
        registered.push_back({{"name", item->ItemRef()->Name()}, {"kind", item->ItemRef()->Kind()}});
    }
    json commandList = json::array();
    for (const auto& ref : session.commandList.entries) {
        commandList.push_back(ref->Name());
    }
    json relationList = json::array();
    for (const auto& ref : session.relationList.entries) {
        relationList.push_back({{"name", ref->Name()}, {"kind", ref->Kind()}});
    }
    // The fixed keys come first and each dump list follows under its own name in dumpLists order,
    // with reports added last.
    json described{{"format", 1},
                   {"identity", describeIdentity(component)},
                   {"registered", registered},
                   {"command_list", commandList},
                   {"relation_list", relationList}};
    for (const auto& list : dumpLists()) {
        described[list.name] = describeList(session, list);
    }
    described["reports"] = session.model.reports();
    return described;
}

}  // namespace refhost
