#include "methods/methods.hpp"

namespace methods {

void executeMethodBody(host::IKernel& /*kernel*/, host::IComponentModel& /*model*/, const std::string& /*name*/,
                       host::Ref<host::IDDObject>& /*run*/, host::Bool& /*inAbort*/) {}

}  // namespace methods
