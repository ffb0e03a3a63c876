/*
 * Answers the host's questions about the device's identity. Names, server file name and version
 * come from core/identity, and icons are loaded from the module's resource table. Standard menu
 * entries come from a fixed table of twelve menu names. Objects are made by newKernelInformation
 * and counted through ModuleObject, like the data model.
 */
#include "frame/kernel_information.hpp"

#include <array>
#include <string_view>

#include "core/identity.hpp"
#include "frame/class_ids.hpp"
#include "frame/module_usage.hpp"
#include "frame/resources.hpp"
#include "platform/class_object.hpp"
#include "platform/module.hpp"

namespace frame {
namespace {

// The menus that stand for the host's standard menu entries 1 to 12.
constexpr std::array<std::string_view, 12> standardMenuEntries{
    "DTMUploadDownloadMenu",     // 1
    "menu_Print_Offline",        // 2
    "menu_Print_Online",         // 3
    "__RIR__process_variables",  // 4
    "__RIR__process_variables",  // 5
    "__RIR__status_display",     // 6
    "",                          // 7
    "",                          // 8
    "",                          // 9
    "",                          // 10
    "menu_Simulation",           // 11
    "__RIR__connection_menu",    // 12
};

class KernelInformation final : public host::IKernelInformation, public ModuleObject<KernelInformation> {
public:
    void* QueryInterface(const platform::Guid& interfaceId) override {
        if (interfaceId == host::IKernelInformation::iid || interfaceId == platform::iidUnknown ||
            interfaceId == kernelInformationDefaultInterfaceId) {
            AddRef();
            return static_cast<host::IKernelInformation*>(this);
        }
        return nullptr;
    }
    std::uint32_t AddRef() override { return addRefImpl(); }
    std::uint32_t Release() override { return releaseImpl(); }

    platform::ComPtr<platform::IPicture> ManufacturerIcon() override {
        // The group is looked up with at(), so a group missing from the table throws instead of
        // loading nothing; build() in resources.cpp fills both groups used here.
        return platform::loadIconPicture(moduleResources().iconGroups.at(manufacturerIconGroup));
    }
    std::string ManufacturerName() override { return std::string(core::manufacturerName); }
    platform::ComPtr<platform::IPicture> DeviceIcon() override {
        return platform::loadIconPicture(moduleResources().iconGroups.at(deviceIconGroup));
    }
    std::string DeviceName() override { return std::string(core::deviceName); }
    std::string DeviceDescription() override { return std::string(core::deviceDescription); }
    std::string ExternalHelpFile() override { return ""; }

    host::OptionalString StdMenuEntry(std::int32_t menuId) override {
        // Ids start at 1, so menuId 1 reads index 0 and menuId 12 reads index 11; zero, negative
        // ids and 13 upwards give nullopt.
        if (menuId < 1 || menuId > static_cast<std::int32_t>(standardMenuEntries.size())) {
            return std::nullopt;
        }
        return std::string(standardMenuEntries[static_cast<std::size_t>(menuId - 1)]);
    }
    // No extension menus are offered: every index gives 0, and GetExtMenuDescription leaves its
    // outputs unchanged.
    std::int32_t ExtMenuEntry(std::int32_t /*index*/) override { return 0; }
    void GetExtMenuDescription(std::int32_t /*index*/, std::int32_t& /*applicationId*/, std::string& /*name*/,
                               std::string& /*description*/) override {}

    std::string ServerPath() override {
        // The folder of this module's file, found from the address of newKernelInformation, a
        // function inside the module.
        return platform::folderOf(platform::modulePathOf(reinterpret_cast<const void*>(&newKernelInformation)));
    }
    std::string ServerName() override { return std::string(core::serverFileName); }
    std::string GetLocalVersion() override { return std::string(core::localVersion); }
};

}  // namespace

platform::ComPtr<host::IKernelInformation> newKernelInformation() {
    return platform::ComPtr<host::IKernelInformation>(new KernelInformation());
}

}  // namespace frame
