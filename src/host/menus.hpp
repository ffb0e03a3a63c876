// Menus and their entries.
#pragma once

#include <cstdint>
#include <string>

#include "host/items.hpp"

namespace host {

// These are the first argument of IDDMenuItem::put_Qualifier. Each qualifier is switched on or off
// on its own with a Bool.
enum MenuQualifier : std::int32_t { qualifierDisplayValue = 0, qualifierReadOnly = 1 };

class IDDMenuItem : public IDDObject {
public:
    virtual void put_ItemRef(const Ref<IDDItemRef>& ref) = 0;
    virtual void put_Qualifier(std::int32_t qualifier, Bool value) = 0;
};

class IDDMenuItemList : public IDDObject {
public:
    // Appends; the two integers are always 0.
    virtual void Add(const Ref<IDDMenuItem>& entry, std::int32_t position, std::int32_t flag) = 0;
};

// A menu takes a whole entry list through put_MenuItems. get_MenuItems returns the list it holds,
// so entries can be appended to it afterwards.
class IDDMenu : public IDDObject {
public:
    virtual void put_ItemRef(const Ref<IDDItemRef>& ref) = 0;
    [[nodiscard]] virtual Ref<IDDItem> get_Item() const = 0;
    virtual void put_Label(const std::string& text) = 0;
    virtual void put_MenuItems(const Ref<IDDMenuItemList>& list) = 0;
    [[nodiscard]] virtual Ref<IDDMenuItemList> get_MenuItems() const = 0;
};

}  // namespace host
