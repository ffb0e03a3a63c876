// The component model, the kernel and the host's object factory.
//
// Contract:
// - IKernel resolves references to the host's objects for them. Variable,
//   ItemArray and Collection return nothing for an unknown item; Element and
//   Member return nothing when the array has no such index or the collection
//   no such member.
// - IComponentModel holds the registered items, the error reporter, the
//   method context of a run, and the factory through which the component
//   creates every host object (the component never names the host's classes).
#pragma once

#include <string>

#include "host/arrays.hpp"
#include "host/commands.hpp"
#include "host/items.hpp"
#include "host/menus.hpp"
#include "host/methods.hpp"
#include "host/relations.hpp"
#include "host/variables.hpp"
#include "host/variant.hpp"

namespace host {

class IKernel {
public:
    [[nodiscard]] virtual Ref<IDDVariable> Variable(const Ref<IDDItemRef>& ref) = 0;
    [[nodiscard]] virtual Ref<IDDItemArray> ItemArray(const Ref<IDDItemRef>& ref) = 0;
    [[nodiscard]] virtual Ref<IDDNamedCollection> Collection(const Ref<IDDItemRef>& ref) = 0;
    [[nodiscard]] virtual Ref<IDDItem> Element(const Ref<IDDItemArray>& array, const Variant& index) = 0;
    [[nodiscard]] virtual Ref<IDDItem> Member(const Ref<IDDNamedCollection>& collection, const Variant& name) = 0;

protected:
    ~IKernel() = default;
};

class IHostObjects {
public:
    virtual Ref<IDDItemRef> newItemRef() = 0;
    virtual Ref<IDDRefList> newRefList() = 0;
    virtual Ref<IDDItemRefList> newItemRefList() = 0;

    virtual Ref<IDDVariable> newVariable() = 0;
    virtual Ref<IDDVariableType> newVariableType() = 0;
    virtual Ref<IDDEnumValue> newEnumValue() = 0;
    virtual Ref<IDDBitEnumValue> newBitEnumValue() = 0;
    virtual Ref<IDDStatusClassSet> newStatusClassSet() = 0;
    virtual Ref<IDDOutputClassList> newOutputClassList() = 0;
    virtual Ref<IDDOutputClass> newOutputClass() = 0;
    virtual Ref<IDDIndexValueList> newIndexValueList() = 0;

    virtual Ref<IDDHartCommand> newHartCommand() = 0;
    virtual Ref<IDDTransaction> newTransaction() = 0;
    virtual Ref<IDDDataItemList> newDataItemList() = 0;
    virtual Ref<IDDDataItem> newDataItem() = 0;
    virtual Ref<IDDResponseCode> newResponseCode() = 0;
    virtual Ref<IDDResponseCodeList> newResponseCodeList() = 0;

    virtual Ref<IDDItemArray> newItemArray() = 0;
    virtual Ref<IDDElementList> newElementList() = 0;
    virtual Ref<IDDElement> newElement() = 0;
    virtual Ref<IDDNamedCollection> newNamedCollection() = 0;
    virtual Ref<IDDMemberList> newMemberList() = 0;
    virtual Ref<IDDMember> newMember() = 0;

    virtual Ref<IDDMenu> newMenu() = 0;
    virtual Ref<IDDMenuItemList> newMenuItemList() = 0;
    virtual Ref<IDDMenuItem> newMenuItem() = 0;

    virtual Ref<IDDMethod> newMethod() = 0;
    virtual Ref<IDDByteArray> newByteArray() = 0;

    virtual Ref<IDDRefreshRelation> newRefreshRelation() = 0;
    virtual Ref<IDDUnitRelation> newUnitRelation() = 0;

protected:
    ~IHostObjects() = default;
};

class IComponentModel {
public:
    [[nodiscard]] virtual Ref<IDDItemCollection> Items() = 0;
    [[nodiscard]] virtual Ref<IDDErrorReporter> ErrorReporter() = 0;
    [[nodiscard]] virtual Ref<IDDMethodContext> MethodContext(Ref<IDDObject>& run, const std::string& name) = 0;
    [[nodiscard]] virtual IHostObjects& Objects() = 0;

protected:
    ~IComponentModel() = default;
};

}  // namespace host
