#include "relations/relations.hpp"

namespace relations {

void registerRelations(host::IComponentModel& /*model*/, host::IDDRefList& /*relationList*/) {}
void describeRefreshRelation(host::IKernel& /*kernel*/, host::IComponentModel& /*model*/, const std::string& /*name*/,
                             host::Ref<host::IDDRefreshRelation>& /*obj*/) {}
void describeUnitRelation(host::IKernel& /*kernel*/, host::IComponentModel& /*model*/, const std::string& /*name*/,
                          host::Ref<host::IDDUnitRelation>& /*obj*/) {}

}  // namespace relations
