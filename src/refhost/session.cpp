/*
 * Binds a component's data model to a host-side model, kernel and command and relation lists, and
 * drives the model through registration and description. registerAll fills the model's items.
 * describeRegisteredItems and every variable lookup read those items, so they come after it.
 * describeVariable asks the component for a fresh description under the current values.
 */
#include "refhost/session.hpp"

#include "refhost/bad_input.hpp"

namespace refhost {

Session::Session(const Component& component, const CallLogPtr& log)
    : model(log), dataModel_(component.newDataModel()) {}

void Session::registerAll() {
    auto& dm = *dataModel_;
    dm.InitVariables(model, commandList, relationList);
    dm.InitCommands(model, commandList, relationList);
    dm.InitCollections(model, commandList, relationList);
    dm.InitMenus(model, commandList, relationList);
    dm.InitEditDisplays(model, commandList, relationList);
    dm.InitMethods(model, commandList, relationList);
    dm.InitRelations(model, commandList, relationList);
    dm.InitArrays(model, commandList, relationList);
}

void Session::describeRegisteredItems() {
    for (const auto& item : model.items().inOrder()) {
        const auto ref = item->ItemRef();
        // An item is tried as an array first, then as a collection. An item that offers neither is
        // left to the second pass.
        if (auto array = item->ArrayView()) {
            dataModel_->ComputeArrayAttrs(kernel, model, ref->Name(), array);
        } else if (auto collection = item->CollectionView()) {
            dataModel_->ComputeCollectionAttrs(kernel, model, ref->Name(), collection);
        }
    }
    // Then the variables, as a host fills its own objects: some variables
    // copy their entry texts from the entries of others (the code tables).
    for (const auto& item : model.items().inOrder()) {
        if (auto variable = item->VariableView()) {
            dataModel_->ComputeVarAttrs(kernel, model, item->ItemRef()->Name(), variable);
        }
    }
}

std::shared_ptr<Variable> Session::describeVariable(const std::string& name) {
    // The lookup only checks that the name is registered: an unknown name throws BadInput before
    // any object is created.
    static_cast<void>(variable(name));
    host::Ref<host::IDDVariable> described = model.objects().newVariable();
    dataModel_->ComputeVarAttrs(kernel, model, name, described);
    // Null when the new object is not a Variable.
    return std::dynamic_pointer_cast<Variable>(described);
}

Variable& Session::variable(const std::string& name) const {
    const auto item = model.items().find(name, host::kindVariable);
    if (!item) {
        throw BadInput("unknown variable: " + shownText(name));
    }
    // A dynamic_cast to a reference throws std::bad_cast when the view is not a Variable.
    return dynamic_cast<Variable&>(*item->VariableView());
}

}  // namespace refhost
