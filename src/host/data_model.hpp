// The two interfaces a device-description component implements for the host:
// IDDDataModel (registration, description, validity, method bodies) and
// IKernelInformation (device identity).
//
// Contract: the component keeps no state between calls. Attribute operations
// fill `obj` and return it; an unknown name returns `obj` unchanged. Host
// failures pass out of every operation unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/kernel.hpp"
#include "platform/collection.hpp"
#include "platform/picture.hpp"
#include "platform/unknown.hpp"

namespace host {

// IDDDataModel is the side the component implements. The Init* calls fill the two lists passed in,
// and the Compute* calls fill one object per call, chosen by name. Each Compute* takes `obj` by
// non-const reference and returns a Ref of the same type, so the host gets back the object it
// passed in.
class IDDDataModel : public platform::IUnknown {
public:
    static constexpr platform::Guid iid{0x5D2A0B11, 0x6E3C, 0x4B7A, {0x9E, 0x21, 0x40, 0x8F, 0x1C, 0x77, 0x2A, 0x01}};

    // The attributes come back in a platform collection held through ComPtr, not in a Ref like the
    // other results.
    virtual platform::ComPtr<platform::ICollection> GetCompilerAttrs() = 0;
    // All eight Init* calls share one signature. Entries go in through IDDRefList::Add, where
    // position 0 appends and position 1 puts the entry first, so the order of calls decides the
    // final list order.
    virtual void InitVariables(IComponentModel& model, IDDRefList& commandList, IDDRefList& relationList) = 0;
    virtual void InitCommands(IComponentModel& model, IDDRefList& commandList, IDDRefList& relationList) = 0;
    virtual void InitCollections(IComponentModel& model, IDDRefList& commandList, IDDRefList& relationList) = 0;
    virtual void InitMenus(IComponentModel& model, IDDRefList& commandList, IDDRefList& relationList) = 0;
    virtual void InitEditDisplays(IComponentModel& model, IDDRefList& commandList, IDDRefList& relationList) = 0;
    virtual void InitMethods(IComponentModel& model, IDDRefList& commandList, IDDRefList& relationList) = 0;
    virtual void InitRelations(IComponentModel& model, IDDRefList& commandList, IDDRefList& relationList) = 0;
    virtual void InitArrays(IComponentModel& model, IDDRefList& commandList, IDDRefList& relationList) = 0;
    // `kernel` resolves references to other items during the call. Its Variable, ItemArray and
    // Collection give nothing for an unknown item, and using that nothing throws Failure.
    virtual Ref<IDDItemArray> ComputeArrayAttrs(IKernel& kernel, IComponentModel& model, const std::string& name,
                                                Ref<IDDItemArray>& obj) = 0;
    virtual Ref<IDDHartCommand> ComputeCmdAttrs(IKernel& kernel, IComponentModel& model, const std::string& name,
                                                Ref<IDDHartCommand>& obj) = 0;
    virtual Ref<IDDNamedCollection> ComputeCollectionAttrs(IKernel& kernel, IComponentModel& model,
                                                           const std::string& name, Ref<IDDNamedCollection>& obj) = 0;
    virtual Ref<IDDObject> ComputeEditDisplayAttrs(IKernel& kernel, IComponentModel& model, const std::string& name,
                                                   Ref<IDDObject>& obj) = 0;
    virtual Ref<IDDMenu> ComputeMenuAttrs(IKernel& kernel, IComponentModel& model, const std::string& name,
                                          Ref<IDDMenu>& obj) = 0;
    virtual Ref<IDDMethod> ComputeMethodAttrs(IKernel& kernel, IComponentModel& model, const std::string& name,
                                              Ref<IDDMethod>& obj) = 0;
    // Refresh, unit and write-as-one relations are filled through the same name-and-object pattern
    // as the item attributes.
    virtual Ref<IDDRefreshRelation> ComputeRefreshSpecifier(IKernel& kernel, IComponentModel& model,
                                                            const std::string& name, Ref<IDDRefreshRelation>& obj) = 0;
    virtual Ref<IDDUnitRelation> ComputeUnitSpecifier(IKernel& kernel, IComponentModel& model, const std::string& name,
                                                      Ref<IDDUnitRelation>& obj) = 0;
    virtual Ref<IDDVariable> ComputeVarAttrs(IKernel& kernel, IComponentModel& model, const std::string& name,
                                             Ref<IDDVariable>& obj) = 0;
    virtual Ref<IDDObject> ComputeWriteAsOneSpecifier(IKernel& kernel, IComponentModel& model, const std::string& name,
                                                      Ref<IDDObject>& obj) = 0;
    // `obj` has the same type as the run argument of IComponentModel::MethodContext, and `inAbort`
    // is a Bool passed by reference. A failing method service throws and ends the body. A wait for
    // the user or the device may leave the run aborted.
    virtual void ExecuteMethodBody(IKernel& kernel, IComponentModel& model, const std::string& name,
                                   Ref<IDDObject>& obj, Bool& inAbort) = 0;
    // The result is a Bool, -1 for valid and 0 for not valid, rather than a filled `obj`.
    virtual Bool ComputeMethodValidity(IKernel& kernel, IComponentModel& model, const std::string& name,
                                       Ref<IDDMethod>& obj) = 0;
    // Fills the variable's type, which the variable holds as a separate IDDVariableType object.
    virtual Ref<IDDVariable> ComputeVarType(IKernel& kernel, IComponentModel& model, const std::string& name,
                                            Ref<IDDVariable>& obj) = 0;
    // Like ComputeMethodValidity, the answer is the returned Bool.
    virtual Bool ComputeVarValidity(IKernel& kernel, IComponentModel& model, const std::string& name,
                                    Ref<IDDVariable>& obj) = 0;

protected:
    // Protected and non-virtual, so code that holds only this interface cannot delete the object
    // through it.
    ~IDDDataModel() = default;
};

// A string that may never have been assigned (null), as distinct from "".
using OptionalString = std::optional<std::string>;

// IKernelInformation answers the host's questions about device identity: icons, names, help file,
// menu entries, server and version.
class IKernelInformation : public platform::IUnknown {
public:
    static constexpr platform::Guid iid{0x5D2A0B12, 0x6E3C, 0x4B7A, {0x9E, 0x21, 0x40, 0x8F, 0x1C, 0x77, 0x2A, 0x02}};

    virtual platform::ComPtr<platform::IPicture> ManufacturerIcon() = 0;
    virtual std::string ManufacturerName() = 0;
    virtual platform::ComPtr<platform::IPicture> DeviceIcon() = 0;
    virtual std::string DeviceName() = 0;
    virtual std::string DeviceDescription() = 0;
    virtual std::string ExternalHelpFile() = 0;
    // Returns nullopt when the entry was never assigned, which is kept apart from an empty string.
    virtual OptionalString StdMenuEntry(std::int32_t menuId) = 0;
    virtual std::int32_t ExtMenuEntry(std::int32_t index) = 0;
    // Fills its three out-parameters for the same `index` that ExtMenuEntry takes.
    virtual void GetExtMenuDescription(std::int32_t index, std::int32_t& applicationId, std::string& name,
                                       std::string& description) = 0;
    virtual std::string ServerPath() = 0;
    virtual std::string ServerName() = 0;
    virtual std::string GetLocalVersion() = 0;

protected:
    // Protected for the same reason as IDDDataModel's destructor.
    ~IKernelInformation() = default;
};

}  // namespace host
