// Item arrays with their elements, and named collections with their members.
//
// Contract: element and member lists append on Add and can be read back in
// stored order (the component reads an array's element indexes).
#pragma once

#include <cstdint>
#include <string>

#include "host/items.hpp"

namespace host {

// One element of an item array. Its index and item reference can be read back, while its
// description and help are write-only here.
class IDDElement : public IDDObject {
public:
    virtual void put_Index(std::int16_t index) = 0;
    [[nodiscard]] virtual std::int16_t get_Index() const = 0;
    virtual void put_ItemRef(const Ref<IDDItemRef>& ref) = 0;
    [[nodiscard]] virtual Ref<IDDItemRef> get_ItemRef() const = 0;
    virtual void put_Description(const std::string& text) = 0;
    virtual void put_Help(const std::string& text) = 0;
};

// The only list in this file that can be read back: Count and Item walk what Add stored.
class IDDElementList : public IDDObject {
public:
    virtual void Add(const Ref<IDDElement>& element, std::int32_t position, std::int32_t flag) = 0;
    [[nodiscard]] virtual std::int32_t Count() const = 0;
    [[nodiscard]] virtual Ref<IDDElement> Item(std::int32_t index) const = 0;
};

// Reading gives an IDDItem through get_Item, while writing takes an IDDItemRef, so what is read is
// not the reference object that was put.
class IDDItemArray : public IDDObject {
public:
    virtual void put_ItemRef(const Ref<IDDItemRef>& ref) = 0;
    [[nodiscard]] virtual Ref<IDDItem> get_Item() const = 0;
    virtual void put_Help(const std::string& text) = 0;
    virtual void put_Elements(const Ref<IDDElementList>& list) = 0;
    [[nodiscard]] virtual Ref<IDDElementList> get_Elements() const = 0;
};

class IDDMember : public IDDObject {
public:
    virtual void put_Name(const std::string& name) = 0;
    virtual void put_ItemRef(const Ref<IDDItemRef>& ref) = 0;
    virtual void put_Description(const std::string& text) = 0;
    virtual void put_Help(const std::string& text) = 0;
};

// Unlike IDDElementList, members can only be added through this interface, not counted or read
// back.
class IDDMemberList : public IDDObject {
public:
    virtual void Add(const Ref<IDDMember>& member) = 0;
};

// Pairs a referenced item with a list, like IDDItemArray, but the list holds named members rather
// than indexed elements, and it carries a label instead of help.
class IDDNamedCollection : public IDDObject {
public:
    virtual void put_ItemRef(const Ref<IDDItemRef>& ref) = 0;
    [[nodiscard]] virtual Ref<IDDItem> get_Item() const = 0;
    virtual void put_Label(const std::string& text) = 0;
    virtual void put_Members(const Ref<IDDMemberList>& list) = 0;
    [[nodiscard]] virtual Ref<IDDMemberList> get_Members() const = 0;
};

}  // namespace host
