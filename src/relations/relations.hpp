// Refresh and unit relations, item arrays and collections.
#pragma once

#include <string>

#include "host/kernel.hpp"

namespace relations {

// Takes the relation list by non-const reference, so the call may change it; the model is likewise
// passed by reference.
void registerRelations(host::IComponentModel& model, host::IDDRefList& relationList);
// obj is a non-const reference to a Ref, so the function may replace the object it refers to, not
// only read it.
void describeRefreshRelation(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                             host::Ref<host::IDDRefreshRelation>& obj);
void describeUnitRelation(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                          host::Ref<host::IDDUnitRelation>& obj);

void registerArrays(host::IComponentModel& model);
void registerCollections(host::IComponentModel& model);
void describeArray(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                   host::Ref<host::IDDItemArray>& obj);
void describeCollection(host::IKernel& kernel, host::IComponentModel& model, const std::string& name,
                        host::Ref<host::IDDNamedCollection>& obj);

}  // namespace relations
