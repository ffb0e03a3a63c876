/*
 * Implements the host's data-model interface by forwarding calls to subsystems. Each Init call
 * goes to the register procedure of the variables, commands, relations, menus or methods
 * subsystem. Each Compute call goes to the matching describe or validity procedure, which fills
 * the named object passed in by the host, and the method then hands that same reference back.
 * Objects come only from newDDDataModel and are reference-counted through ModuleObject, so the
 * module counts as in use while one is alive.
 */
#include "frame/dd_data_model.hpp"

#include "commands/commands.hpp"
#include "frame/class_ids.hpp"
#include "frame/module_usage.hpp"
#include "menus/menus.hpp"
#include "methods/methods.hpp"
#include "platform/class_object.hpp"
#include "relations/relations.hpp"
#include "variables/variables.hpp"

namespace frame {
namespace {

using host::IComponentModel;
using host::IDDRefList;
using host::IKernel;
using host::Ref;

// Every operation hands its arguments to one procedure of a subsystem and
// returns `obj` as that procedure left it. The class keeps no state.
class DDDataModel final : public host::IDDDataModel, public ModuleObject<DDDataModel> {
public:
    // Three identifiers are answered, all with the same IDDDataModel pointer: the host interface,
    // IUnknown and the class's default interface. Any other gives null and adds no reference.
    void* QueryInterface(const platform::Guid& interfaceId) override {
        if (interfaceId == host::IDDDataModel::iid || interfaceId == platform::iidUnknown ||
            interfaceId == ddDataModelDefaultInterfaceId) {
            // The returned pointer carries this extra reference, which the caller must release.
            AddRef();
            return static_cast<host::IDDDataModel*>(this);
        }
        return nullptr;
    }
    std::uint32_t AddRef() override { return addRefImpl(); }
    std::uint32_t Release() override { return releaseImpl(); }

    // A new collection is made on every call, and nothing is added to it here.
    platform::ComPtr<platform::ICollection> GetCompilerAttrs() override { return platform::newCollection(); }

    // Only the model is used here; the command list is filled by InitCommands and the relation
    // list by InitRelations.
    void InitVariables(IComponentModel& model, IDDRefList& /*commandList*/, IDDRefList& /*relationList*/) override {
        variables::registerVariables(model);
    }
    void InitCommands(IComponentModel& model, IDDRefList& commandList, IDDRefList& /*relationList*/) override {
        commands::registerCommands(model, commandList);
    }
    void InitCollections(IComponentModel& model, IDDRefList& /*commandList*/, IDDRefList& /*relationList*/) override {
        relations::registerCollections(model);
    }
    void InitMenus(IComponentModel& model, IDDRefList& /*commandList*/, IDDRefList& /*relationList*/) override {
        menus::registerMenus(model);
    }
    // The device has no edit displays.
    void InitEditDisplays(IComponentModel& /*model*/, IDDRefList& /*commandList*/,
                          IDDRefList& /*relationList*/) override {}
    void InitMethods(IComponentModel& model, IDDRefList& /*commandList*/, IDDRefList& /*relationList*/) override {
        methods::registerMethods(model);
    }
    // Besides InitCommands, this is the only Init call that hands one of the two lists to a
    // subsystem.
    void InitRelations(IComponentModel& model, IDDRefList& /*commandList*/, IDDRefList& relationList) override {
        relations::registerRelations(model, relationList);
    }
    // Arrays are registered by the relations subsystem, like collections and relations.
    void InitArrays(IComponentModel& model, IDDRefList& /*commandList*/, IDDRefList& /*relationList*/) override {
        relations::registerArrays(model);
    }

    // The subsystem fills `obj` in place, and the same reference is returned, so the host gets
    // back the object it passed.
    Ref<host::IDDItemArray> ComputeArrayAttrs(IKernel& kernel, IComponentModel& model, const std::string& name,
                                              Ref<host::IDDItemArray>& obj) override {
        relations::describeArray(kernel, model, name, obj);
        return obj;
    }
    Ref<host::IDDHartCommand> ComputeCmdAttrs(IKernel& kernel, IComponentModel& model, const std::string& name,
                                              Ref<host::IDDHartCommand>& obj) override {
        commands::describeCommand(kernel, model, name, obj);
        return obj;
    }
    Ref<host::IDDNamedCollection> ComputeCollectionAttrs(IKernel& kernel, IComponentModel& model,
                                                         const std::string& name,
                                                         Ref<host::IDDNamedCollection>& obj) override {
        relations::describeCollection(kernel, model, name, obj);
        return obj;
    }
    // Returned untouched, because InitEditDisplays registers nothing for this call to describe.
    Ref<host::IDDObject> ComputeEditDisplayAttrs(IKernel& /*kernel*/, IComponentModel& /*model*/,
                                                 const std::string& /*name*/, Ref<host::IDDObject>& obj) override {
        return obj;
    }
    Ref<host::IDDMenu> ComputeMenuAttrs(IKernel& kernel, IComponentModel& model, const std::string& name,
                                        Ref<host::IDDMenu>& obj) override {
        menus::describeMenu(kernel, model, name, obj);
        return obj;
    }
    Ref<host::IDDMethod> ComputeMethodAttrs(IKernel& kernel, IComponentModel& model, const std::string& name,
                                            Ref<host::IDDMethod>& obj) override {
        methods::describeMethod(kernel, model, name, obj);
        return obj;
    }
    Ref<host::IDDRefreshRelation> ComputeRefreshSpecifier(IKernel& kernel, IComponentModel& model,
                                                          const std::string& name,
                                                          Ref<host::IDDRefreshRelation>& obj) override {
        relations::describeRefreshRelation(kernel, model, name, obj);
        return obj;
    }
    Ref<host::IDDUnitRelation> ComputeUnitSpecifier(IKernel& kernel, IComponentModel& model, const std::string& name,
                                                    Ref<host::IDDUnitRelation>& obj) override {
        relations::describeUnitRelation(kernel, model, name, obj);
        return obj;
    }
    Ref<host::IDDVariable> ComputeVarAttrs(IKernel& kernel, IComponentModel& model, const std::string& name,
                                           Ref<host::IDDVariable>& obj) override {
        variables::describeVariable(kernel, model, name, obj);
        return obj;
    }
    // The device has no write-as-one relations.
    Ref<host::IDDObject> ComputeWriteAsOneSpecifier(IKernel& /*kernel*/, IComponentModel& /*model*/,
                                                    const std::string& /*name*/, Ref<host::IDDObject>& obj) override {
        return obj;
    }
    // `inAbort` goes to the method executor by reference, so any change it makes is seen by the
    // host.
    void ExecuteMethodBody(IKernel& kernel, IComponentModel& model, const std::string& name, Ref<host::IDDObject>& obj,
                           host::Bool& inAbort) override {
        methods::executeMethodBody(kernel, model, name, obj, inAbort);
    }
    host::Bool ComputeMethodValidity(IKernel& kernel, IComponentModel& model, const std::string& name,
                                     Ref<host::IDDMethod>& obj) override {
        return methods::methodValidity(kernel, model, name, obj);
    }
    // Goes through the interface, so it fills exactly what ComputeVarAttrs fills.
    Ref<host::IDDVariable> ComputeVarType(IKernel& kernel, IComponentModel& model, const std::string& name,
                                          Ref<host::IDDVariable>& obj) override {
        // Type and attributes both come from describeVariable, so a change there alters both
        // answers.
        return static_cast<host::IDDDataModel*>(this)->ComputeVarAttrs(kernel, model, name, obj);
    }
    host::Bool ComputeVarValidity(IKernel& kernel, IComponentModel& model, const std::string& name,
                                  Ref<host::IDDVariable>& obj) override {
        // Validity comes straight from the variables subsystem, without a describeVariable call
        // first.
        return variables::variableValidity(kernel, model, name, obj);
    }
};

}  // namespace

// Each call makes a new object; DllGetClassObject passes this function to a class factory, which
// calls it once per CreateInstance.
platform::ComPtr<host::IDDDataModel> newDDDataModel() {
    return platform::ComPtr<host::IDDDataModel>(new DDDataModel());
}

}  // namespace frame
