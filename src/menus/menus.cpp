// Registering the menus and writing a menu's label and entries into the
// host's menu object, resolving the entries that go through an item array or
// a collection.
#include "menus/menus.hpp"

#include <string>
#include <vector>

#include "core/dispatch.hpp"
#include "core/dynamic_variables.hpp"
#include "core/evaluate.hpp"
#include "core/identity.hpp"
#include "core/registration.hpp"
#include "core/source_position.hpp"
#include "menus/menu_tree.hpp"

namespace menus {
namespace {

// Error texts of the dynamic_variables paths; the column is the same on every line.
constexpr int pathColumn = 40;
constexpr std::string_view referenceIsNothing = "reference evaluates to Nothing";
constexpr std::string_view referenceOfWrongKind =
    "reference must evaluate to variables, menus, edit displays, or methods ";

std::string descriptionError(int line, std::string_view message) {
    return core::sourcePosition(core::deviceSourceName, line, pathColumn) + ": " + std::string(message);
}

bool showsInMenus(std::int32_t kind) {
    return kind == host::kindVariable || kind == host::kindMenu || kind == host::kindEditDisplay ||
           kind == host::kindMethod;
}

// dynamic_variables[element].member, reporting what cannot be resolved; nothing when it cannot.
host::Ref<host::IDDItemRef> dynamicVariableRef(host::IKernel& kernel, host::IComponentModel& model,
                                               const Entry& entry) {
    // The reporter is asked for only to report: a host need not have one when all resolves.
    const auto report = [&](std::string_view message) {
        host::use(model.ErrorReporter(), "error reporter").Report(descriptionError(entry.sourceLine, message));
    };
    auto& array = host::use(core::dynamicVariables(kernel, model.Objects()), "item array dynamic_variables");
    const auto element = core::dynamicVariable(kernel, array, entry.element);
    host::Ref<host::IDDItem> resolved;
    if (!element) {
        report(referenceIsNothing);
    } else {
        resolved = kernel.Member(element->CollectionView(), host::Variant(std::string(entry.name)));
    }
    if (!resolved) {
        report(referenceIsNothing);
        return nullptr;
    }
    auto ref = resolved->ItemRef();
    if (!showsInMenus(host::use(ref, "reference of the resolved item").Kind())) {
        report(referenceOfWrongKind);
        return nullptr;
    }
    return ref;
}

// DTMData.member; the collection and its members are taken as given.
host::Ref<host::IDDItemRef> dtmDataRef(host::IKernel& kernel, host::IComponentModel& model, const Entry& entry) {
    const auto collectionRef = core::newRef(model.Objects(), "DTMData", host::kindCollection);
    const auto collectionItem = host::use(kernel.Collection(collectionRef), "collection DTMData").get_Item();
    const auto collection = host::use(collectionItem, "item of DTMData").CollectionView();
    const auto member = kernel.Member(collection, host::Variant(std::string(entry.name)));
    return host::use(member, "member of DTMData").ItemRef();
}

host::Ref<host::IDDItemRef> referenceOf(host::IKernel& kernel, host::IComponentModel& model, const Entry& entry) {
    switch (entry.path) {
        case Path::dynamicVariables:
            return dynamicVariableRef(kernel, model, entry);
        case Path::dtmData:
            return dtmDataRef(kernel, model, entry);
        case Path::direct:
            break;
    }
    return core::newRef(model.Objects(), entry.name, entry.kind);
}

void fillMenu(host::IKernel& kernel, host::IComponentModel& model, const MenuRow& row, host::IDDMenu& menu) {
    auto& objects = model.Objects();
    if (row.label) {
        menu.put_Label(std::string(*row.label));
    }
    menu.put_MenuItems(objects.newMenuItemList());
    auto& list = host::use(menu.get_MenuItems(), "menu entry list");
    const core::Values values(kernel, model);
    for (const auto& entry : row.entries) {
        // Read when the entry is reached, so each entry sees the values of that moment.
        if (entry.condition != nullptr && !core::holds(*entry.condition, values)) {
            continue;
        }
        auto item = objects.newMenuItem();
        item->put_ItemRef(referenceOf(kernel, model, entry));
        if (entry.qualifiers.displayValue) {
            item->put_Qualifier(host::qualifierDisplayValue, host::True);
        }
        if (entry.qualifiers.readOnly) {
            item->put_Qualifier(host::qualifierReadOnly, host::True);
        }
        list.Add(item, host::positionAppend, 0);
    }
}

const core::NameIndex& menuIndex() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list;
        for (const auto& row : menuTree()) {
            list.push_back(row.name);
        }
        return list;
    }();
    static const core::NameIndex index(names);
    return index;
}

}  // namespace

void registerMenus(host::IComponentModel& model) {
    for (const auto& row : menuTree()) {
        core::registerItem(model, model.Objects().newMenu(), row.name, host::kindMenu);
    }
}

void describeMenu(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                  host::Ref<host::IDDMenu>& obj) {
    if (const auto position = menuIndex().find(name)) {
        fillMenu(kernel, model, menuTree()[*position], host::use(obj, "menu"));
    }
}

}  // namespace menus
