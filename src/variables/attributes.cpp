// The row interpreter: writes one catalogue row into the host's variable
// object, group by group, and applies the row's validity rule.
#include <cmath>
#include <limits>
#include <string>

#include "core/dispatch.hpp"
#include "core/evaluate.hpp"
#include "core/registration.hpp"
#include "variables/catalogue.hpp"
#include "variables/variables.hpp"

namespace variables {
namespace {

// The row of a registered variable, or null for a name that is none.
const VariableRow* rowOf(const std::string& name) {
    // The index is built once, on the first call, and the position it gives is used directly into
    // rowsInRegistrationOrder(), so a name's place in variableNames() must match its row's place
    // in that list.
    static const core::NameIndex names{variableNames()};
    const auto position = names.find(name);
    return position ? rowsInRegistrationOrder()[*position] : nullptr;
}

// Literal limits pass as the narrowest integer that holds them, fractions as doubles.
host::Variant limitValue(double value) {
    // Whole values within ±32767 become int16, larger whole values int32, and anything with a
    // fraction stays a double: 100.0 gives int16 100, 40000.0 gives int32 40000, and 2.5 stays
    // 2.5. Note that -32768 goes to int32 because the test compares the absolute value with 32767.
    if (value == std::trunc(value)) {
        if (std::abs(value) <= std::numeric_limits<std::int16_t>::max()) {
            return static_cast<std::int16_t>(value);
        }
        return static_cast<std::int32_t>(value);
    }
    return value;
}

// Holds references to the evaluated values and the host's variable, so both must outlive it. Each
// public method writes one group of attributes, and conditions are evaluated against the values as
// they stand when that method runs.
class Writer {
public:
    Writer(const core::Values& values, host::IDDVariable& variable) : values_(values), variable_(variable) {}

    // An empty rule leaves the variable's validity as it was. Otherwise validity is first set
    // true, and any rule other than "always" then overwrites it with the result of evaluating the
    // rule now.
    void validity(const Condition& rule) {
        if (rule.empty()) {
            return;
        }
        variable_.put_Validity(host::True);
        if (!rule.isAlways()) {
            variable_.put_Validity(host::toBool(holds(rule, values_)));
        }
    }

    void texts(const VariableRow& row) {
        if (row.label.written()) {
            // A conditional label is cleared before the chosen text is written. Its condition is
            // evaluated on every call, so the label follows the current values.
            if (row.label.conditional()) {
                variable_.put_Label("");
                const bool then = holds(row.label.when(), values_);
                variable_.put_Label(std::string(then ? row.label.text() : row.label.otherwise()));
            } else {
                variable_.put_Label(std::string(row.label.text()));
            }
        }
        // Help and unit are written only when the row has them, so a row without them keeps
        // whatever the variable already held.
        if (row.help) {
            variable_.put_Help(std::string(*row.help));
        }
        if (row.unit) {
            variable_.put_ConstantUnit(std::string(*row.unit));
        }
    }

    void classes(const Flags& flags) {
        auto& set = host::use(variable_.get_Class(), "class set");
        // All 13 flags (0 to 12) are cleared before the row's flags are set, so no flag from an
        // earlier description survives. A row flag above 12 is never written.
        for (std::int32_t flag = 0; flag <= 12; ++flag) {
            set.put_Flag(flag, host::False);
        }
        for (std::int32_t flag = 0; flag <= 12; ++flag) {
            if (flags.has(flag)) {
                set.put_Flag(flag, host::True);
            }
        }
    }

    void operator()(const Float& f) {
        // Only the float case installs a fresh type object. The other type cases write into the
        // type the variable already has, and currentType() fails through host::use when there is
        // none.
        variable_.put_Type(objects().newVariableType());
        auto& type = currentType();
        type.put_TypeCode(host::typeFloat);
        numeric(type, f.display, f.edit, f.min, f.max);
        // The scale is applied after numeric(), so any format or limit it chooses overrides the
        // row's literal ones.
        if (f.scale != nullptr) {
            scale(type, *f.scale);
        }
    }

    void operator()(const Unsigned& u) {
        auto& type = currentType();
        type.put_TypeCode(host::typeUnsigned);
        type.put_Size(u.size);
        numeric(type, u.display, u.edit, u.min, u.max);
    }

    void operator()(const Enumerated& e) {
        auto& type = currentType();
        type.put_TypeCode(host::typeEnumerated);
        type.put_Size(e.size);
        type.put_DefaultValue(e.defaultValue);
        // Entries are added in a fixed order: fixed table, own entries, entries copied from
        // another variable, then each group whose condition holds now. A group whose condition is
        // false contributes nothing this time.
        for (const auto& entry : e.table) {
            addEntry(type, entry.value, entry.description, entry.help);
        }
        for (const auto& entry : e.entries) {
            addEntry(type, entry.value, entry.description, entry.help);
        }
        for (const auto value : e.copied.values) {
            addEntry(type, value, copiedDescription(e.copied.from, value), "");
        }
        for (const auto& group : e.groups) {
            if (holds(group.when, values_)) {
                for (const auto& entry : group.entries) {
                    addEntry(type, entry.value, entry.description, entry.help);
                }
            }
        }
    }

    void operator()(const BitEnumerated& b) {
        auto& type = currentType();
        type.put_TypeCode(host::typeBitEnumerated);
        type.put_Size(1);
        type.put_BitDefaultValue(b.defaultValue);
        for (const auto& bit : b.bits) {
            addBit(type, bit.mask, bit.description, bit.status);
        }
        // Copied bits carry only the other variable's description and get no status class.
        for (const auto mask : b.copied.values) {
            addBit(type, mask, copiedDescription(b.copied.from, mask), std::nullopt);
        }
    }

    void operator()(const Index& index) {
        auto& type = currentType();
        type.put_TypeCode(host::typeIndex);
        type.put_Size(1);
        // The type's index values are filled from the elements of the array view it was just
        // given, one index per element, in element order.
        const auto ref = core::newRef(objects(), index.array, host::kindItemArray);
        const auto& array = host::use(values_.kernel().ItemArray(ref), "item array");
        const auto& item = host::use(array.get_Item(), "item of the item array");
        type.put_IndexedArray(item.ArrayView());
        type.put_IndexValues(objects().newIndexValueList());
        const auto& elements =
            host::use(host::use(type.get_IndexedArray(), "indexed array").get_Elements(), "elements");
        auto& indexValues = host::use(type.get_IndexValues(), "index values");
        for (std::int32_t i = 0; i < elements.Count(); ++i) {
            indexValues.Add(host::use(elements.Item(i), "element").get_Index());
        }
    }

    void operator()(const Ascii& a) { sized(host::typeAscii, a.size); }
    void operator()(const PackedAscii& p) { sized(host::typePackedAscii, p.size); }
    // A date is written as a fixed three-byte type whatever the row holds.
    void operator()(const Date& /*date*/) { sized(host::typeDate, 3); }

    void handling(const Handling& handling) {
        using Kind = Handling::Kind;
        // Kind none leaves both handling flags untouched. Any other kind clears both, then sets
        // read for every kind except write, and sets write for write, readWrite, or readWriteWhen
        // whose condition holds. For example, readWriteWhen with a false condition gives
        // read-only.
        if (handling.kind == Kind::none) {
            return;
        }
        variable_.put_Handling(host::handlingWrite, host::False);
        variable_.put_Handling(host::handlingRead, host::False);
        if (handling.kind != Kind::write) {
            variable_.put_Handling(host::handlingRead, host::True);
        }
        const bool write = handling.kind == Kind::write || handling.kind == Kind::readWrite ||
                           (handling.kind == Kind::readWriteWhen && holds(handling.writeWhen, values_));
        if (write) {
            variable_.put_Handling(host::handlingWrite, host::True);
        }
    }

    void actions(const VariableRow& row) {
        // Each non-empty method name becomes a one-element action list. An empty name leaves that
        // list as it was.
        if (!row.preEdit.empty()) {
            variable_.put_PreEditActions(actionList(row.preEdit));
        }
        if (!row.postEdit.empty()) {
            variable_.put_PostEditActions(actionList(row.postEdit));
        }
        if (!row.postWrite.empty()) {
            variable_.put_PostWriteActions(actionList(row.postWrite));
        }
    }

private:
    [[nodiscard]] host::IHostObjects& objects() const { return values_.objects(); }
    [[nodiscard]] host::IDDVariableType& currentType() const {
        return host::use(variable_.get_Type(), "variable type");
    }

    void sized(std::int32_t code, std::int16_t size) const {
        auto& type = currentType();
        type.put_TypeCode(code);
        type.put_Size(size);
    }

    static void numeric(host::IDDVariableType& type, std::string_view display, std::string_view edit,
                        const std::optional<double>& min, const std::optional<double>& max) {
        // Defaults are written first: scaling factor 1, "%G" formats and numeric mode 0. Non-empty
        // row formats then replace the defaults, and limits are written at index 0 only when the
        // row gives them.
        type.put_ScalingFactor(std::int16_t{1});
        type.put_DisplayFormat("%G");
        type.put_EditFormat("%G");
        type.put_NumericMode(0);
        if (!display.empty()) {
            type.put_DisplayFormat(std::string(display));
        }
        if (!edit.empty()) {
            type.put_EditFormat(std::string(edit));
        }
        if (min) {
            type.put_MinValue(0, limitValue(*min));
        }
        if (max) {
            type.put_MaxValue(0, limitValue(*max));
        }
    }

    void scale(host::IDDVariableType& type, const Scale& scale) const {
        // choose() yields a value only when one applies for the current values. A part with no
        // choice leaves the format or limit that numeric() wrote.
        if (const auto display = choose(scale.display, values_)) {
            type.put_DisplayFormat(std::string(*display));
        }
        if (const auto edit = choose(scale.edit, values_)) {
            type.put_EditFormat(std::string(*edit));
        }
        if (const auto min = choose(scale.min, values_)) {
            type.put_MinValue(0, limitValue(*min));
        }
        if (const auto max = choose(scale.max, values_)) {
            type.put_MaxValue(0, limitValue(*max));
        }
    }

    void addEntry(host::IDDVariableType& type, std::int32_t value, std::string_view description,
                  std::string_view help) const {
        const auto entry = objects().newEnumValue();
        entry->put_Value(value);
        entry->put_Description(std::string(description));
        entry->put_Help(std::string(help));
        type.AddEnumValue(value, entry);
    }

    void addBit(host::IDDVariableType& type, std::int32_t mask, std::string_view description,
                const std::optional<StatusClass>& status) const {
        // The new bit entry gets empty help and null actions and functional class. When a status
        // is given, flags 0 to 15 are set only where present, on a freshly created set, and each
        // output becomes an output class carrying its manual and bad flags.
        const auto entry = objects().newBitEnumValue();
        entry->put_Value(mask);
        entry->put_Description(std::string(description));
        entry->put_Help("");
        entry->put_Actions(nullptr);
        entry->put_FunctionalClass(nullptr);
        if (!status) {
            entry->put_StatusClass(nullptr);
        } else {
            entry->put_StatusClass(objects().newStatusClassSet());
            auto& set = host::use(entry->get_StatusClass(), "status class");
            set.put_OutputClasses(objects().newOutputClassList());
            for (std::int32_t flag = 0; flag <= 15; ++flag) {
                if (status->flags.has(flag)) {
                    set.put_Flag(flag, host::True);
                }
            }
            for (const auto& output : status->outputs) {
                const auto outputClass = objects().newOutputClass();
                outputClass->put_OutputKind(output.kind);
                outputClass->put_Flag(host::outputManual, host::toBool(output.manual));
                outputClass->put_Flag(host::outputBad, host::toBool(output.bad));
                host::use(set.get_OutputClasses(), "output classes").Add(outputClass);
            }
        }
        type.AddBitEnumValue(mask, entry);
    }

    // The description of the entry with that value of another variable, as the host holds it now.
    [[nodiscard]] std::string copiedDescription(std::string_view from, std::int32_t value) const {
        // The lookup goes through the kernel each time, so the description is whatever the source
        // variable's type holds at this moment. The source name is used as the context text for
        // host::use.
        const auto ref = core::newRef(objects(), from, host::kindVariable);
        const auto& source = host::use(values_.kernel().Variable(ref), std::string(from).c_str());
        const auto& view = host::use(host::use(source.get_Item(), "item").VariableView(), "variable view");
        const auto& type = host::use(view.get_Type(), "variable type");
        return host::use(type.get_EnumValue(value), "enumeration entry").get_Description();
    }

    [[nodiscard]] host::Ref<host::IDDRefList> actionList(std::string_view method) const {
        auto list = objects().newRefList();
        // The list holds exactly one method reference, placed first.
        list->Add(core::newRef(objects(), method, host::kindMethod), host::positionFirst, 0);
        return list;
    }

    const core::Values& values_;
    host::IDDVariable& variable_;
};

}  // namespace

void describeVariable(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                      host::Ref<host::IDDVariable>& obj) {
    // An unregistered name returns at once and leaves the object untouched.
    const auto* row = rowOf(name);
    if (row == nullptr) {
        return;
    }
    const core::Values values(kernel, model);
    // The order matters. Validity and texts come first, then classes, then the type variant, where
    // Float replaces the type object. Handling and actions come last.
    Writer writer(values, host::use(obj, "variable"));
    writer.validity(row->validity);
    writer.texts(*row);
    writer.classes(row->classes);
    std::visit(writer, row->type);
    writer.handling(row->handling);
    writer.actions(*row);
}

host::Bool variableValidity(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                            host::Ref<host::IDDVariable>& obj) {
    auto& variable = host::use(obj, "variable");
    if (const auto* row = rowOf(name)) {
        // Only validity is re-evaluated here. The result is read back from the variable, so an
        // unregistered name, or a row with an empty rule, returns whatever validity the variable
        // already held.
        Writer(core::Values(kernel, model), variable).validity(row->validity);
    }
    return variable.get_Validity();
}

}  // namespace variables
