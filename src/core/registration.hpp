// Registering an item: one host object and one item reference per item, the
// reference set to the item's name and kind, optionally appended to a host
// list (commands, relations), written into the object, and the object's
// generic item added to the component model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/kernel.hpp"

namespace core {

inline host::Ref<host::IDDItemRef> newRef(host::IHostObjects& objects, std::string_view name, std::int32_t kind) {
    auto ref = objects.newItemRef();
    ref->SetRef(std::string(name), kind);
    return ref;
}

template <class HostObject>
void registerItem(host::IComponentModel& model, const host::Ref<HostObject>& object, std::string_view name,
                  std::int32_t kind, host::IDDRefList* hostList = nullptr) {
    auto ref = newRef(model.Objects(), name, kind);
    if (hostList != nullptr) {
        hostList->Add(ref, host::positionAppend, 0);
    }
    object->put_ItemRef(ref);
    // The item first: a host may expect its collection to be added to as soon as it hands it out.
    const auto item = object->get_Item();
    model.Items()->Add(item);
}

}  // namespace core
