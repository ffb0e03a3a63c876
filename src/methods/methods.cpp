#include "methods/methods.hpp"

#include "methods/catalogue.hpp"

namespace methods {

// The host and the abort walk reach a body only through here.
void executeMethodBody(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                       host::Ref<host::IDDObject>& run, host::Bool& inAbort) {
    const auto position = findMethod(name);
    if (!position) {
        return;
    }
    Run(kernel, model, name, run, inAbort).execute(catalogue[*position].body);
}

}  // namespace methods
