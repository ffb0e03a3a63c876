/*
 * Tests the kernel-information object a device component exposes: its identity strings, server
 * path, standard and extra menu entries, and icons. Most tests share a fixture that loads the
 * component from its usual path and creates one information object. One test instead loads a copy
 * of the module by a relative path through `dlopen`. It then walks the class-object route by hand,
 * `DllGetClassObject` then `CreateInstance`, and also registers the server, to check that both
 * report absolute canonical paths.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/class_ids.hpp"
#include "platform/class_registry.hpp"
#include "refhost/component.hpp"
#include "support/paths.hpp"
#include "support/scratch.hpp"

namespace {

class KernelInformation : public testing::Test {
protected:
    refhost::Component component{support::componentPath};
    // Created after `component` because members initialise in declaration order, and the
    // information object comes from the component.
    platform::ComPtr<host::IKernelInformation> info = component.newKernelInformation();
};

TEST_F(KernelInformation, AnswersWhoTheDeviceIs) {
    EXPECT_EQ(info->ManufacturerName(), "Zevorudi+Vidav");
    EXPECT_EQ(info->DeviceName(), "Dururodi M PH / ZUZ 2x3 / V2.50");
    EXPECT_EQ(info->DeviceDescription(), "Electrochemical Analyser (pH)");
    EXPECT_EQ(info->ExternalHelpFile(), "");
    EXPECT_EQ(info->ServerName(), "VEREVI_D52046337.dll");
    EXPECT_EQ(info->GetLocalVersion(), " 1.4.188.39");
}

TEST_F(KernelInformation, ServerPathIsTheFolderOfTheLoadedModule) {
    const auto folder = std::filesystem::path(support::componentPath).parent_path();
    // Both sides are canonicalised, so symlinks or `..` in the component path do not cause a false
    // mismatch. The server path is a folder without a trailing slash.
    EXPECT_EQ(std::filesystem::canonical(info->ServerPath()), std::filesystem::canonical(folder));
    EXPECT_NE(info->ServerPath().back(), '/');
}

TEST(KernelInformationServerPath, IsAFullPathWhenTheModuleWasOpenedByARelativeOne) {
    // A copy, so that the loader opens a module of its own by the relative path.
    const support::ScratchDirectory scratch;
    // A copy in a scratch folder lives at a new path, so `dlopen` maps a separate module rather
    // than reusing the one already loaded.
    const auto copy = scratch / "VEREVI_D52046337.so";
    std::filesystem::copy_file(support::componentPath, copy);
    const auto relative = std::filesystem::relative(copy);
    ASSERT_TRUE(relative.is_relative());
    void* module = dlopen(relative.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto getClassObject = reinterpret_cast<platform::DllGetClassObjectFn>(dlsym(module, "DllGetClassObject"));
    const auto registerServer = reinterpret_cast<platform::DllRegisterServerFn>(dlsym(module, "DllRegisterServer"));
    ASSERT_TRUE(getClassObject && registerServer);
    {
        void* factory = nullptr;
        ASSERT_EQ(getClassObject(frame::kernelInformationClassId, platform::IClassFactory::iid, &factory),
                  platform::HResult::ok);
        // `adopt` takes over the reference `DllGetClassObject` already added, without adding
        // another.
        const auto classObject =
            platform::ComPtr<platform::IClassFactory>::adopt(static_cast<platform::IClassFactory*>(factory));
        const auto info = platform::ComPtr<host::IKernelInformation>::adopt(
            static_cast<host::IKernelInformation*>(classObject->CreateInstance(host::IKernelInformation::iid)));
        ASSERT_TRUE(info);
        // Even though the module was opened by a relative path, the reported folder must be the
        // absolute canonical scratch folder.
        EXPECT_EQ(info->ServerPath(), std::filesystem::canonical(scratch.path()).string());

        ASSERT_EQ(registerServer(), platform::HResult::ok);
        const auto registered = platform::ClassRegistry::instance().find(frame::kernelInformationClassId);
        ASSERT_TRUE(registered);
        // Registration records the module file itself, not its folder.
        EXPECT_EQ(registered->serverPath, std::filesystem::canonical(copy).string());
    }
    dlclose(module);
}

TEST_F(KernelInformation, StandardMenuEntries) {
    // Ids 1 to 12 name an entry, and ids 7 to 10 name an empty one, which differs from the absent
    // result given for 0, negatives, 13 and above.
    const std::vector<std::pair<int, std::optional<std::string>>> cases{
        {-1, std::nullopt},
        {0, std::nullopt},
        {1, "DTMUploadDownloadMenu"},
        {2, "menu_Print_Offline"},
        {3, "menu_Print_Online"},
        {4, "__RIR__process_variables"},
        {5, "__RIR__process_variables"},
        {6, "__RIR__status_display"},
        {7, ""},
        {8, ""},
        {9, ""},
        {10, ""},
        {11, "menu_Simulation"},
        {12, "__RIR__connection_menu"},
        {13, std::nullopt},
        {1000, std::nullopt},
    };
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(info->StdMenuEntry(id), expected) << "menu id " << id;
    }
}

TEST_F(KernelInformation, OffersNoExtraMenuEntriesAndLeavesTheirDescriptionAlone) {
    for (const int index : {-5, 0, 1, 7, 99}) {
        EXPECT_EQ(info->ExtMenuEntry(index), 0);
        // The out parameters are pre-filled with sentinels, so any write by
        // `GetExtMenuDescription` would show up as a changed value.
        std::int32_t application = 1234;
        std::string name = "name";
        std::string description = "description";
        info->GetExtMenuDescription(index, application, name, description);
        EXPECT_EQ(application, 1234);
        EXPECT_EQ(name, "name");
        EXPECT_EQ(description, "description");
    }
}

TEST_F(KernelInformation, IconsAreLoadedFromTheResourcesOnEveryCall) {
    const auto manufacturer = info->ManufacturerIcon();
    const auto device = info->DeviceIcon();
    ASSERT_TRUE(manufacturer && device);
    EXPECT_EQ(manufacturer->Type(), platform::PictureType::icon);
    EXPECT_EQ(manufacturer->Width(), 32);
    EXPECT_EQ(manufacturer->Height(), 32);
    EXPECT_EQ(manufacturer->BitsPerPixel(), 24);
    // 24 bits per pixel is three bytes, so a 32 by 32 icon has 3072 bytes of pixels.
    EXPECT_EQ(manufacturer->Pixels().size(), 32U * 32U * 3U);
    EXPECT_EQ(device->Width(), 48);
    EXPECT_EQ(device->Height(), 48);
    EXPECT_EQ(device->BitsPerPixel(), 24);
    // Each call builds a new picture object, but one with identical pixel data.
    EXPECT_NE(info->DeviceIcon().get(), device.get());
    EXPECT_EQ(info->DeviceIcon()->Pixels(), device->Pixels());
}

}  // namespace
