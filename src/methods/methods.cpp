#include "methods/methods.hpp"

namespace methods {

void registerMethods(host::IComponentModel& /*model*/) {}
void describeMethod(host::IKernel& /*kernel*/, host::IComponentModel& /*model*/, const std::string& /*name*/,
                    host::Ref<host::IDDMethod>& /*obj*/) {}
host::Bool methodValidity(host::IKernel& /*kernel*/, host::IComponentModel& /*model*/, const std::string& /*name*/,
                          host::Ref<host::IDDMethod>& obj) {
    return host::use(obj, "method").get_Validity();
}
void executeMethodBody(host::IKernel& /*kernel*/, host::IComponentModel& /*model*/, const std::string& /*name*/,
                       host::Ref<host::IDDObject>& /*run*/, host::Bool& /*inAbort*/) {}

}  // namespace methods
