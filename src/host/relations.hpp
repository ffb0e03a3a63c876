// Refresh and unit relations.
#pragma once

#include "host/items.hpp"

namespace host {

// Both lists are IDDItemRefList, whose Add appends, so entries keep the order they were added in.
// The getters return the held lists for further appends.
class IDDRefreshRelation : public IDDObject {
public:
    virtual void put_ItemRef(const Ref<IDDItemRef>& ref) = 0;
    [[nodiscard]] virtual Ref<IDDItem> get_Item() const = 0;
    virtual void put_RefreshItems(const Ref<IDDItemRefList>& list) = 0;
    [[nodiscard]] virtual Ref<IDDItemRefList> get_RefreshItems() const = 0;
    virtual void put_TriggerItems(const Ref<IDDItemRefList>& list) = 0;
    [[nodiscard]] virtual Ref<IDDItemRefList> get_TriggerItems() const = 0;
};

// Names one unit variable by reference and keeps a separate, appendable list of dependent items.
class IDDUnitRelation : public IDDObject {
public:
    virtual void put_ItemRef(const Ref<IDDItemRef>& ref) = 0;
    [[nodiscard]] virtual Ref<IDDItem> get_Item() const = 0;
    virtual void put_UnitVariable(const Ref<IDDItemRef>& ref) = 0;
    virtual void put_DependentItems(const Ref<IDDItemRefList>& list) = 0;
    [[nodiscard]] virtual Ref<IDDItemRefList> get_DependentItems() const = 0;
};

}  // namespace host
