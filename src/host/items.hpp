// Item references, generic items, the item collection, reference lists and the
// error reporter.
//
// Contract: a list's Add with (entry, position, flag) appends for position 0
// and inserts before the first entry for position 1; the flag is always 0.
// Reading a list (Count/Item) gives the entries in stored order.
#pragma once

#include <cstdint>
#include <string>

#include "host/object.hpp"

namespace host {

enum ItemKind : std::int32_t {
    kindVariable = 0,
    kindCommand = 1,
    kindMenu = 2,
    kindEditDisplay = 3,
    kindMethod = 4,
    kindRefreshRelation = 5,
    kindUnitRelation = 6,
    kindWriteAsOneRelation = 7,
    kindItemArray = 8,
    kindCollection = 9,
};

inline constexpr std::int32_t positionAppend = 0;
inline constexpr std::int32_t positionFirst = 1;

class IDDVariable;
class IDDMethod;
class IDDItemArray;
class IDDNamedCollection;

class IDDItemRef : public IDDObject {
public:
    virtual void SetRef(const std::string& name, std::int32_t kind) = 0;
    [[nodiscard]] virtual std::string Name() const = 0;
    [[nodiscard]] virtual std::int32_t Kind() const = 0;
};

// The generic view of any registered item, and its typed views (nothing when
// the item is not of that kind).
class IDDItem : public IDDObject {
public:
    [[nodiscard]] virtual Ref<IDDItemRef> ItemRef() const = 0;
    [[nodiscard]] virtual Ref<IDDVariable> VariableView() const = 0;
    [[nodiscard]] virtual Ref<IDDMethod> MethodView() const = 0;
    [[nodiscard]] virtual Ref<IDDItemArray> ArrayView() const = 0;
    [[nodiscard]] virtual Ref<IDDNamedCollection> CollectionView() const = 0;
};

class IDDItemCollection : public IDDObject {
public:
    virtual void Add(const Ref<IDDItem>& item) = 0;
    // The registered item with the reference's name and kind; fails when there is none.
    [[nodiscard]] virtual Ref<IDDItem> Item(const Ref<IDDItemRef>& ref) const = 0;
};

// CommandList, RelationList, action lists, and a run's abort methods.
class IDDRefList : public IDDObject {
public:
    virtual void Add(const Ref<IDDItemRef>& ref, std::int32_t position, std::int32_t flag) = 0;
    [[nodiscard]] virtual std::int32_t Count() const = 0;
    [[nodiscard]] virtual Ref<IDDItemRef> Item(std::int32_t index) const = 0;
};

// Entry lists of relations: Add appends.
class IDDItemRefList : public IDDObject {
public:
    virtual void Add(const Ref<IDDItemRef>& ref) = 0;
};

class IDDErrorReporter : public IDDObject {
public:
    virtual void Report(const std::string& text) = 0;
};

}  // namespace host
