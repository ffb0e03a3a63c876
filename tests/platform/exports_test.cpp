/*
 * Loads the built component module with dlopen and calls its four exported entry points directly.
 * The tests cover registration into the process-wide class registry, class-object lookup, instance
 * creation through the returned factories, and the unload check that depends on live objects and
 * server locks. SetUp resolves all four symbols and stops the test if any is missing, and TearDown
 * closes the handle after each test. The last test reads the module's embedded resources through
 * the same handle and compares version data, strings, icon groups and the custom interface-id
 * records.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "frame/class_ids.hpp"
#include "host/data_model.hpp"
#include "platform/class_object.hpp"
#include "platform/class_registry.hpp"
#include "platform/resources.hpp"
#include "support/paths.hpp"

namespace {

// The module opened directly, without the reference host's loader.
class Exports : public testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here instead
        // of at the first call. RTLD_LOCAL keeps the module's symbols out of the global namespace.
        handle = dlopen(support::componentPath, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        getClassObject = reinterpret_cast<platform::DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<platform::DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
        registerServer = reinterpret_cast<platform::DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<platform::DllUnregisterServerFn>(dlsym(handle, "DllUnregisterServer"));
        // All four exports must resolve. A fatal assertion in SetUp ends it, and gtest then skips
        // the test body.
        ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && unregisterServer);
    }
    void TearDown() override {
        // The handle stays null when dlopen failed in SetUp.
        if (handle != nullptr) {
            dlclose(handle);
        }
    }

    // Requests the class object's IClassFactory and adopts the returned reference, so the ComPtr
    // releases it. A failing call only records an EXPECT failure, and the test goes on with
    // whatever pointer came back.
    platform::ComPtr<platform::IClassFactory> classObject(const platform::Guid& clsid) const {
        void* out = nullptr;
        EXPECT_EQ(getClassObject(clsid, platform::IClassFactory::iid, &out), platform::HResult::ok);
        return platform::ComPtr<platform::IClassFactory>::adopt(static_cast<platform::IClassFactory*>(out));
    }

    void* handle = nullptr;
    platform::DllGetClassObjectFn getClassObject = nullptr;
    platform::DllCanUnloadNowFn canUnloadNow = nullptr;
    platform::DllRegisterServerFn registerServer = nullptr;
    platform::DllUnregisterServerFn unregisterServer = nullptr;
};

TEST_F(Exports, RegisterAndUnregisterBothClasses) {
    // The registry is the process-wide instance, so the entries DllRegisterServer writes are
    // visible to the test directly.
    auto& registry = platform::ClassRegistry::instance();
    ASSERT_EQ(registerServer(), platform::HResult::ok);
    const auto model = registry.find(frame::ddDataModelClassId);
    const auto info = registry.find(frame::kernelInformationClassId);
    ASSERT_TRUE(model && info);
    EXPECT_EQ(model->progId, "VEREVI_D52046337.DDDataModel");
    EXPECT_EQ(info->progId, "VEREVI_D52046337.KernelInformation");
    EXPECT_EQ(model->typeLibrary, frame::libraryId);
    // Checks only that the module's file name appears in the path, so the install folder does not
    // matter.
    EXPECT_NE(model->serverPath.find("VEREVI_D52046337.so"), std::string::npos);

    ASSERT_EQ(unregisterServer(), platform::HResult::ok);
    EXPECT_FALSE(registry.find(frame::ddDataModelClassId));
    EXPECT_FALSE(registry.find(frame::kernelInformationClassId));
}

// Each factory makes only its own class. The data-model object gives null for the
// kernel-information interface through both QueryInterface and CreateInstance.
TEST_F(Exports, ClassObjectsCreateTheTwoClasses) {
    const auto factory = classObject(frame::ddDataModelClassId);
    ASSERT_TRUE(factory);
    auto* raw = factory->CreateInstance(host::IDDDataModel::iid);
    ASSERT_NE(raw, nullptr);
    const auto model = platform::ComPtr<host::IDDDataModel>::adopt(static_cast<host::IDDDataModel*>(raw));
    EXPECT_EQ(model->QueryInterface(host::IKernelInformation::iid), nullptr);
    EXPECT_EQ(factory->CreateInstance(host::IKernelInformation::iid), nullptr);

    const auto infoFactory = classObject(frame::kernelInformationClassId);
    auto* infoRaw = infoFactory->CreateInstance(host::IKernelInformation::iid);
    ASSERT_NE(infoRaw, nullptr);
    const auto info =
        platform::ComPtr<host::IKernelInformation>::adopt(static_cast<host::IKernelInformation*>(infoRaw));
    // The reported server name ends in .dll even though the loaded module file ends in .so.
    EXPECT_EQ(info->ServerName(), "VEREVI_D52046337.dll");
}

TEST_F(Exports, EachClassAnswersItsDefaultInterface) {
    const struct {
        const char* name;
        platform::Guid clsid;
        platform::Guid defaultInterface;
    } classes[] = {
        {"DDDataModel", frame::ddDataModelClassId, frame::ddDataModelDefaultInterfaceId},
        {"KernelInformation", frame::kernelInformationClassId, frame::kernelInformationDefaultInterfaceId},
    };
    // SCOPED_TRACE labels any failure inside the loop with the class name.
    for (const auto& entry : classes) {
        SCOPED_TRACE(entry.name);
        const auto factory = classObject(entry.clsid);
        ASSERT_TRUE(factory);
        auto* object = static_cast<platform::IUnknown*>(factory->CreateInstance(entry.defaultInterface));
        ASSERT_NE(object, nullptr);
        // QueryInterface adds a reference of its own, so again and object are each released once.
        auto* again = static_cast<platform::IUnknown*>(object->QueryInterface(entry.defaultInterface));
        EXPECT_EQ(again, object);
        if (again != nullptr) {
            again->Release();
        }
        object->Release();
    }
}

TEST_F(Exports, RejectUnknownClassesAndMissingOutput) {
    // The output is seeded with a non-null value to show that the export clears it on failure. The
    // library id serves as a class id this module does not provide.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(frame::libraryId, platform::IClassFactory::iid, &out),
              platform::HResult::classNotAvailable);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(getClassObject(frame::ddDataModelClassId, platform::IClassFactory::iid, nullptr),
              platform::HResult::invalidArgument);
    // Requesting an instance interface from the class object, instead of IClassFactory, gives
    // noInterface.
    EXPECT_EQ(getClassObject(frame::ddDataModelClassId, host::IDDDataModel::iid, &out), platform::HResult::noInterface);
}

// DllCanUnloadNow counts both live objects and server locks. The factory alone keeps the module in
// use. After the factory is released at the end of the block, the lock from LockServer(true) still
// keeps it. A fresh temporary class object then drops the lock, and once that temporary is
// destroyed at the end of its statement, the module can unload.
TEST_F(Exports, ModuleStaysInUseWhileObjectsOrLocksLive) {
    EXPECT_EQ(canUnloadNow(), platform::HResult::ok);
    {
        const auto factory = classObject(frame::ddDataModelClassId);
        EXPECT_EQ(canUnloadNow(), platform::HResult::falseResult);
        factory->LockServer(true);
    }
    EXPECT_EQ(canUnloadNow(), platform::HResult::falseResult) << "a server lock keeps the module";
    classObject(frame::ddDataModelClassId)->LockServer(false);
    EXPECT_EQ(canUnloadNow(), platform::HResult::ok);
}

TEST_F(Exports, ResourcesCarryTheIdentity) {
    const auto& resources = platform::loadModuleResources(handle);
    const auto& version = resources.version;
    EXPECT_EQ(version.fileVersion, (std::array<std::uint16_t, 4>{1, 4, 188, 39}));
    EXPECT_EQ(version.productVersion, (std::array<std::uint16_t, 4>{1, 4, 0, 188}));
    EXPECT_EQ(version.fileOs, platform::fileOsWindows32);
    EXPECT_EQ(version.fileType, platform::fileTypeDll);
    EXPECT_EQ(version.fileFlags, 0U);
    EXPECT_EQ(version.language, 0x0409);
    EXPECT_EQ(version.codePage, 0x04B0);
    const std::vector<std::pair<std::string, std::string>> strings{
        {"CompanyName", "Zevorudi+Vidav"},
        {"ProductName", "Dururodi M PH / ZUZ 2x3 / V2.50"},
        {"FileVersion", "1.04.0188"},
        {"ProductVersion", "1.4.188.39"},
        {"InternalName", "VEREVI_D52046337"},
        {"OriginalFilename", "VEREVI_D52046337.dll"},
        {"OLESelfRegister", ""},
    };
    EXPECT_EQ(version.strings, strings);
    EXPECT_EQ(resources.strings.at(1000), "ZEVORUDI+VIDAV");
    EXPECT_EQ(resources.iconGroups.size(), 2U);

    for (const auto& [key, id] : {std::pair{"_IID_DDDATAMODEL/1", frame::ddDataModelDefaultInterfaceId},
                                  std::pair{"_IID_KERNELINFORMATION/1", frame::kernelInformationDefaultInterfaceId}}) {
        const auto& bytes = resources.custom.at(key);
        ASSERT_EQ(bytes.size(), 20U) << key;
        EXPECT_EQ(bytes[0], 16);
        // Bytes 1 to 3 must be zero, so together with byte 0 the first four bytes hold a count of
        // 16.
        EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
        const auto idBytes = id.bytes();
        // The 16 bytes after the count are the interface id in the byte order that Guid::bytes
        // produces.
        EXPECT_TRUE(std::equal(idBytes.begin(), idBytes.end(), bytes.begin() + 4)) << key;
    }
}

}  // namespace
