/*
 * Resolves the item array dynamic_variables through the kernel from a freshly made reference. One
 * element of it is looked up by index through the array item's array view.
 */
#include "core/dynamic_variables.hpp"

#include "core/registration.hpp"

namespace core {

host::Ref<host::IDDItemArray> dynamicVariables(host::IKernel& kernel, host::IHostObjects& objects) {
    return kernel.ItemArray(newRef(objects, "dynamic_variables", host::kindItemArray));
}

host::Ref<host::IDDItem> dynamicVariable(host::IKernel& kernel, host::IDDItemArray& array, std::int16_t index) {
    const auto arrayItem = array.get_Item();
    return kernel.Element(host::use(arrayItem, "item of dynamic_variables").ArrayView(), host::Variant(index));
}

}  // namespace core
