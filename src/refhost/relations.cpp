/*
 * Answers the host's two relation questions by walking the model's items in order. It asks the
 * data model to compute each unit or refresh relation by name into a fresh object, then reads the
 * item lists out of that object. refreshedByWriting builds on unitVariables, so each call of it
 * computes every unit relation again.
 */
#include "refhost/relations.hpp"

#include <algorithm>

namespace refhost {
namespace {

std::set<std::string> namesOf(const Ref<host::IDDItemRefList>& list) {
    std::set<std::string> names;
    // A null list gives an empty set.
    if (const auto refs = std::static_pointer_cast<ItemRefList>(list)) {
        for (const auto& ref : refs->entries) {
            names.insert(ref->Name());
        }
    }
    return names;
}

template <class Visit>
void eachRelation(Session& session, std::int32_t kind, const Visit& visit) {
    for (const auto& item : session.model.items().inOrder()) {
        if (item->ItemRef()->Kind() == kind) {
            visit(item->ItemRef()->Name());
        }
    }
}

}  // namespace

std::map<std::string, std::string> unitVariables(Session& session) {
    std::map<std::string, std::string> units;
    eachRelation(session, host::kindUnitRelation, [&](const std::string& name) {
        host::Ref<host::IDDUnitRelation> object = session.model.objects().newUnitRelation();
        session.dataModel().ComputeUnitSpecifier(session.kernel, session.model, name, object);
        // A reference dynamic_cast throws std::bad_cast if the computed object is not a
        // UnitRelation.
        const auto& relation = dynamic_cast<const UnitRelation&>(*object);
        if (relation.unitVariable) {
            for (const auto& dependent : namesOf(relation.dependentItems)) {
                // A variable that several unit relations name takes the unit variable of the last
                // one in item order.
                units[dependent] = relation.unitVariable->Name();
            }
        }
    });
    return units;
}

std::set<std::string> refreshedByWriting(Session& session, const std::set<std::string>& written) {
    std::set<std::string> refreshed;
    eachRelation(session, host::kindRefreshRelation, [&](const std::string& name) {
        host::Ref<host::IDDRefreshRelation> object = session.model.objects().newRefreshRelation();
        session.dataModel().ComputeRefreshSpecifier(session.kernel, session.model, name, object);
        const auto& relation = dynamic_cast<const RefreshRelation&>(*object);
        const auto triggers = namesOf(relation.triggerItems);
        if (std::any_of(triggers.begin(), triggers.end(),
                        [&](const auto& trigger) { return written.contains(trigger); })) {
            // merge moves the names in; a name already present is kept once.
            refreshed.merge(namesOf(relation.refreshItems));
        }
    });
    // Dependents of a written unit variable join the set even when no refresh relation names them.
    for (const auto& [dependent, unit] : unitVariables(session)) {
        if (written.contains(unit)) {
            refreshed.insert(dependent);
        }
    }
    return refreshed;
}

}  // namespace refhost
