/*
 * Builds the module's resource table on the first call of moduleResources. The table holds version
 * information, one company string, the two icon groups, and each class's default interface
 * identifier as a custom entry. Later calls return that same table.
 */
#include "frame/resources.hpp"

#include <cstdint>
#include <vector>

#include "frame/class_ids.hpp"
#include "frame/embedded_icons.hpp"

namespace frame {
namespace {

// A 4-byte little-endian length (16), then the identifier's 16 bytes.
std::vector<std::uint8_t> interfaceIdResource(const platform::Guid& id) {
    // The length prefix comes first: 16 as the low byte, then three zero bytes, so the result is
    // always 20 bytes long.
    std::vector<std::uint8_t> bytes{16, 0, 0, 0};
    const auto idBytes = id.bytes();
    bytes.insert(bytes.end(), idBytes.begin(), idBytes.end());
    return bytes;
}

platform::ResourceTable build() {
    platform::ResourceTable table;
    table.version = {
        .fileVersion = {1, 4, 188, 39},
        .productVersion = {1, 4, 0, 188},
        .fileOs = platform::fileOsWindows32,
        .fileType = platform::fileTypeDll,
        .fileFlags = 0,
        .language = 0x0409,
        .codePage = 0x04B0,
        .strings =
            {
                {"CompanyName", "Zevorudi+Vidav"},
                {"ProductName", "Dururodi M PH / ZUZ 2x3 / V2.50"},
                {"FileVersion", "1.04.0188"},
                {"ProductVersion", "1.4.188.39"},
                {"InternalName", "VEREVI_D52046337"},
                {"OriginalFilename", "VEREVI_D52046337.dll"},
                {"OLESelfRegister", ""},
            },
    };
    table.strings[companyStringId] = "ZEVORUDI+VIDAV";
    table.iconGroups[manufacturerIconGroup] = manufacturerIconFile();
    table.iconGroups[deviceIconGroup] = deviceIconFile();
    // Each entry holds the identifier in interfaceIdResource's format, under a key named after its
    // interface.
    table.custom["_IID_DDDATAMODEL/1"] = interfaceIdResource(ddDataModelDefaultInterfaceId);
    table.custom["_IID_KERNELINFORMATION/1"] = interfaceIdResource(kernelInformationDefaultInterfaceId);
    return table;
}

}  // namespace

const platform::ResourceTable& moduleResources() {
    // The table is a function-local static built by the first caller, and C++ runs its
    // initialisation once even when callers arrive concurrently.
    static const platform::ResourceTable table = build();
    return table;
}

}  // namespace frame
