// Variables, their type objects, enumeration and bit-enumeration entries,
// status and output classes, class sets and index-value lists.
//
// Contract: every member is a plain property. Writing a member stores the
// value; members never written keep what the object holds. AddEnumValue and
// AddBitEnumValue append entries in call order. `Type` of a new variable holds
// a type object; writing `Type` replaces it.
#pragma once

#include <cstdint>
#include <string>

#include "host/items.hpp"
#include "host/variant.hpp"

namespace host {

// The codes given to IDDVariableType::put_TypeCode. The numbering has gaps, so the values must be
// kept exactly as written.
enum VariableTypeCode : std::int32_t {
    typeFloat = 0,
    typeUnsigned = 3,
    typeEnumerated = 4,
    typeBitEnumerated = 5,
    typeIndex = 6,
    typeAscii = 7,
    typePackedAscii = 8,
    typeDate = 11,
};

// The first argument of IDDVariable::put_Handling. Each flag is set on its own with a Bool.
enum HandlingFlag : std::int32_t { handlingWrite = 0, handlingRead = 1 };

// OutputClassKind goes to IDDOutputClass::put_OutputKind, while OutputStatusFlag is the flag
// argument of IDDOutputClass::put_Flag.
enum OutputClassKind : std::int32_t { outputDynamicVariable = 0, outputAnalog = 2, outputAll = 3 };
enum OutputStatusFlag : std::int32_t { outputManual = 0, outputBad = 1 };

class IDDItemArray;

// The flags of a class set are keyed by integer and switched one at a time, so flags never written
// keep what the object holds.
class IDDVarClassSet : public IDDObject {
public:
    virtual void put_Flag(std::int32_t flag, Bool value) = 0;
};

// One entry of an enumerated type. get_Description reads back what put_Description stored.
class IDDEnumValue : public IDDObject {
public:
    virtual void put_Value(std::int32_t value) = 0;
    virtual void put_Description(const std::string& text) = 0;
    [[nodiscard]] virtual std::string get_Description() const = 0;
    virtual void put_Help(const std::string& text) = 0;
};

class IDDOutputClass : public IDDObject {
public:
    virtual void put_OutputKind(std::int32_t kind) = 0;
    virtual void put_Flag(std::int32_t flag, Bool value) = 0;
};

class IDDOutputClassList : public IDDObject {
public:
    virtual void Add(const Ref<IDDOutputClass>& outputClass) = 0;
};

// Holds flags plus an output class list. get_OutputClasses returns the list it holds, so classes
// can be added to a list that is already set.
class IDDStatusClassSet : public IDDObject {
public:
    virtual void put_Flag(std::int32_t flag, Bool value) = 0;
    virtual void put_OutputClasses(const Ref<IDDOutputClassList>& list) = 0;
    [[nodiscard]] virtual Ref<IDDOutputClassList> get_OutputClasses() const = 0;
};

// A bit-enumeration entry is keyed by a mask, not a single value. Its actions are an IDDRefList,
// and its functional and status class sets are separate objects.
class IDDBitEnumValue : public IDDObject {
public:
    virtual void put_Value(std::int32_t mask) = 0;
    virtual void put_Description(const std::string& text) = 0;
    virtual void put_Help(const std::string& text) = 0;
    virtual void put_Actions(const Ref<IDDRefList>& actions) = 0;
    virtual void put_FunctionalClass(const Ref<IDDVarClassSet>& functionalClass) = 0;
    virtual void put_StatusClass(const Ref<IDDStatusClassSet>& statusClass) = 0;
    [[nodiscard]] virtual Ref<IDDStatusClassSet> get_StatusClass() const = 0;
};

// The entries are Variants, so an index may be numeric or text.
class IDDIndexValueList : public IDDObject {
public:
    virtual void Add(const Variant& index) = 0;
};

// The type object of a variable. Each member is a plain property, so a member that is not written
// keeps what the object holds.
class IDDVariableType : public IDDObject {
public:
    virtual void put_TypeCode(std::int32_t code) = 0;
    virtual void put_Size(std::int16_t size) = 0;
    virtual void put_NumericMode(std::int16_t mode) = 0;
    // `range` selects one limit pair, so a single type can hold several minimum and maximum
    // values. The limits are Variants, and an empty one counts as 0 in numeric comparisons.
    virtual void put_MinValue(std::int32_t range, const Variant& value) = 0;
    virtual void put_MaxValue(std::int32_t range, const Variant& value) = 0;
    virtual void put_ScalingFactor(const Variant& factor) = 0;
    virtual void put_DisplayFormat(const std::string& format) = 0;
    virtual void put_EditFormat(const std::string& format) = 0;
    virtual void put_DefaultValue(std::int32_t value) = 0;
    // Kept apart from put_DefaultValue and written for bit-enumerated types.
    virtual void put_BitDefaultValue(std::int32_t value) = 0;
    // The entry with that value; nothing when there is none.
    [[nodiscard]] virtual Ref<IDDEnumValue> get_EnumValue(std::int32_t value) const = 0;
    // The value is passed beside the entry. get_EnumValue with the same value later finds that
    // entry, and gives nothing for a value never added.
    virtual void AddEnumValue(std::int32_t value, const Ref<IDDEnumValue>& entry) = 0;
    virtual void AddBitEnumValue(std::int32_t mask, const Ref<IDDBitEnumValue>& entry) = 0;
    virtual void put_IndexedArray(const Ref<IDDItemArray>& array) = 0;
    [[nodiscard]] virtual Ref<IDDItemArray> get_IndexedArray() const = 0;
    virtual void put_IndexValues(const Ref<IDDIndexValueList>& values) = 0;
    [[nodiscard]] virtual Ref<IDDIndexValueList> get_IndexValues() const = 0;
};

// A new variable's Type already holds a type object, so get_Type can be filled in place. put_Type
// replaces the whole object.
class IDDVariable : public IDDObject {
public:
    [[nodiscard]] virtual Ref<IDDVarClassSet> get_Class() const = 0;
    virtual void put_ConstantUnit(const std::string& text) = 0;
    virtual void put_Help(const std::string& text) = 0;
    virtual void put_Label(const std::string& text) = 0;
    // The three action lists are IDDRefList, so their order follows the positions used in Add.
    virtual void put_PreEditActions(const Ref<IDDRefList>& actions) = 0;
    virtual void put_PostEditActions(const Ref<IDDRefList>& actions) = 0;
    virtual void put_PostWriteActions(const Ref<IDDRefList>& actions) = 0;
    [[nodiscard]] virtual Ref<IDDVariableType> get_Type() const = 0;
    virtual void put_Type(const Ref<IDDVariableType>& type) = 0;
    // Validity is the 16-bit Bool, -1 or 0, not a C++ bool.
    [[nodiscard]] virtual Bool get_Validity() const = 0;
    virtual void put_Validity(Bool valid) = 0;
    virtual void put_Handling(std::int32_t flag, Bool value) = 0;
    virtual void put_ItemRef(const Ref<IDDItemRef>& ref) = 0;
    [[nodiscard]] virtual Ref<IDDItem> get_Item() const = 0;
    // The current value is a Variant. It is empty when it was never assigned and then counts as 0
    // numerically.
    [[nodiscard]] virtual Variant get_Value() const = 0;
};

}  // namespace host
