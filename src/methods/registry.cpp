// Registration, attributes and validity of the methods.
#include "core/registration.hpp"
#include "methods/catalogue.hpp"
#include "methods/methods.hpp"

namespace methods {

std::optional<std::size_t> findMethod(std::string_view name) {
    static const core::NameIndex index{catalogueNames};
    return index.find(name);
}

void registerMethods(host::IComponentModel& model) {
    for (const auto& row : catalogue) {
        core::registerItem(model, model.Objects().newMethod(), row.name, host::kindMethod);
    }
}

void describeMethod(host::IKernel& /*kernel*/, host::IComponentModel& /*model*/, const std::string& name,
                    host::Ref<host::IDDMethod>& obj) {
    const auto position = findMethod(name);
    if (!position) {
        return;
    }
    const auto& row = catalogue[*position];
    if (row.label) {
        host::use(obj, "method").put_Label(std::string(*row.label));
    }
    if (row.help) {
        host::use(obj, "method").put_Help(std::string(*row.help));
    }
    if (row.classFlag) {
        auto& classes = host::use(host::use(obj, "method").get_Class(), "method class set");
        for (std::int32_t flag = 0; flag < classFlagCount; ++flag) {
            classes.put_Flag(flag, host::False);
        }
        classes.put_Flag(*row.classFlag, host::True);
    }
}

// No method of this device has a validity condition: known or not, the
// answer is the validity the host holds.
host::Bool methodValidity(host::IKernel& /*kernel*/, host::IComponentModel& /*model*/, const std::string& /*name*/,
                          host::Ref<host::IDDMethod>& obj) {
    return host::use(obj, "method").get_Validity();
}

}  // namespace methods
