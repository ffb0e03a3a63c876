/*
 * Keeps the host's registry of items and resolves references against it. ItemCollection stores
 * each item in a map keyed by name and kind for lookup and in a vector for registration order, and
 * Add keeps the two in step. ComponentModel hands out that collection, the error reporter and
 * method contexts made by a factory installed beforehand. Kernel reads the same collection by
 * reference, so later registrations are visible to it, and it answers a miss with null instead of
 * throwing.
 */
#include "refhost/model.hpp"

namespace refhost {

// The map insert comes before the vector push, so a duplicate (name, kind) throws and leaves both
// containers unchanged; the same name under another kind is a distinct key.
void ItemCollection::Add(const Ref<host::IDDItem>& item) {
    record("Add");
    const auto ref = host::use(item, "item").ItemRef();
    const auto& itemRef = host::use(ref, "item reference");
    const auto [it, added] = byKey_.emplace(std::pair(itemRef.Name(), itemRef.Kind()), item);
    if (!added) {
        throw host::Failure("item " + itemRef.Name() + " of kind " + std::to_string(itemRef.Kind()) +
                            " is already registered");
    }
    order_.push_back(item);
}

Ref<host::IDDItem> ItemCollection::Item(const Ref<host::IDDItemRef>& ref) const {
    const auto& itemRef = host::use(ref, "item reference");
    auto item = find(itemRef.Name(), itemRef.Kind());
    if (!item) {
        throw host::Failure("no item " + itemRef.Name() + " of kind " + std::to_string(itemRef.Kind()) +
                            " is registered");
    }
    return item;
}

Ref<host::IDDItem> ItemCollection::find(const std::string& name, std::int32_t kind) const {
    const auto it = byKey_.find({name, kind});
    return it == byKey_.end() ? nullptr : it->second;
}

ComponentModel::ComponentModel(const CallLogPtr& log)
    : Recorded(log, "ComponentModel"), objects_(log), items_(std::make_shared<ItemCollection>(log)) {}

// Until setMethodContextFactory has installed a factory, no method can run; the run object and the
// name are passed to the factory unchanged.
Ref<host::IDDMethodContext> ComponentModel::MethodContext(Ref<host::IDDObject>& run, const std::string& name) {
    if (!contexts_) {
        throw host::Failure("method " + name + " cannot run: this host has no method services");
    }
    return contexts_(run, name);
}

Ref<host::IDDItem> Kernel::itemOf(const Ref<host::IDDItemRef>& ref) const {
    const auto& itemRef = host::use(ref, "item reference");
    return items_.find(itemRef.Name(), itemRef.Kind());
}

Ref<host::IDDVariable> Kernel::Variable(const Ref<host::IDDItemRef>& ref) {
    // The count goes up before the lookup, so misses count too; a name is noted even when nothing
    // is registered under it, and a null reference is counted but not noted.
    ++resolutions_;
    if (noted_ != nullptr && ref) {
        noted_->insert(ref->Name());
    }
    const auto item = itemOf(ref);
    return item ? item->VariableView() : nullptr;
}

Ref<host::IDDItemArray> Kernel::ItemArray(const Ref<host::IDDItemRef>& ref) {
    ++resolutions_;
    const auto item = itemOf(ref);
    return item ? item->ArrayView() : nullptr;
}

Ref<host::IDDNamedCollection> Kernel::Collection(const Ref<host::IDDItemRef>& ref) {
    ++resolutions_;
    const auto item = itemOf(ref);
    return item ? item->CollectionView() : nullptr;
}

Ref<host::IDDItem> Kernel::Element(const Ref<host::IDDItemArray>& array, const Variant& index) {
    ++resolutions_;
    const auto wanted = index.number();
    // Only lists of the host's own ElementList type are searched; any other list, or an index with
    // no number, gives null. The match is on each element's declared index, not on its position in
    // the list.
    const auto elements = std::dynamic_pointer_cast<ElementList>(host::use(array, "item array").get_Elements());
    if (!wanted || !elements) {
        return nullptr;
    }
    for (const auto& element : elements->entries) {
        if (element->get_Index() == *wanted) {
            return itemOf(element->get_ItemRef());
        }
    }
    return nullptr;
}

Ref<host::IDDItem> Kernel::Member(const Ref<host::IDDNamedCollection>& collection, const Variant& name) {
    ++resolutions_;
    const auto members = std::dynamic_pointer_cast<MemberList>(host::use(collection, "collection").get_Members());
    if (!name.holds<std::string>() || !members) {
        return nullptr;
    }
    for (const auto& entry : members->entries) {
        const auto member = std::static_pointer_cast<refhost::Member>(entry);
        if (member->name == name.get<std::string>()) {
            return itemOf(member->itemRef);
        }
    }
    return nullptr;
}

}  // namespace refhost
