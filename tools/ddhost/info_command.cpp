/*
 * Implements `ddhost info`: it prints the identity the loaded component describes and, when
 * --device was given, first what the device at that URL answers about itself. addInfoCommand
 * registers the subcommand and sets fromDevice as soon as a device value is parsed, so infoCommand
 * can only be called after parsing. The device part opens a session and link through OpenedDevice,
 * connects, and reads just the tag variable. The identity part prints fields of the JSON that
 * describeIdentity returns.
 */
#include "tools/ddhost/info_command.hpp"

#include <iostream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "refhost/describe.hpp"

namespace ddhost {

namespace {

// Prints the identity JSON as aligned label lines, then the standard menu entries and the sizes of
// the two icons; each field read with get must be present with that type.
void printIdentity(const nlohmann::ordered_json& identity, std::ostream& out) {
    out << "Device:        " << identity["device_name"].get<std::string>() << "\n"
        << "Description:   " << identity["device_description"].get<std::string>() << "\n"
        << "Manufacturer:  " << identity["manufacturer_name"].get<std::string>() << "\n"
        << "Component:     " << identity["server_name"].get<std::string>() << "\n"
        << "Location:      " << identity["server_path"].get<std::string>() << "\n"
        << "Version:      " << identity["local_version"].get<std::string>() << "\n"
        << "Standard menus:\n";
    // Lists only entries whose value is a non-empty string, so an id with no menu, or with a value
    // of another type, leaves no line.
    for (const auto& [id, menu] : identity["std_menu_entries"].items()) {
        if (menu.is_string() && !menu.get<std::string>().empty()) {
            out << "  " << id << ": " << menu.get<std::string>() << "\n";
        }
    }
    // Formats one picture object: width 64, height 48 and 8 bits per pixel give "64x48, 8 bits per
    // pixel".
    const auto icon = [](const nlohmann::ordered_json& picture) {
        return std::to_string(picture["width"].get<int>()) + "x" + std::to_string(picture["height"].get<int>()) + ", " +
               std::to_string(picture["bits_per_pixel"].get<int>()) + " bits per pixel";
    };
    out << "Icons:         manufacturer " << icon(identity["manufacturer_icon"]) << "; device "
        << icon(identity["device_icon"]) << "\n";
}

// What the device answers about itself: command 0, and the tag.
void printDevice(const refhost::Component& component, const InfoOptions& options, std::ostream& out) {
    refhost::Session session(component);
    prepare(session);
    OpenedDevice opened(options.link, options.address, component, session, std::cerr);
    auto& device = opened.device();
    // With leaveUnread, the tag line below can print the reason for a tag left in notRead instead
    // of the command ending on it.
    device.setFetchFailure(refhost::DeviceSession::FetchFailure::leaveUnread);
    device.connect();
    const auto& identity = device.identity();
    const auto tag = refhost::readVariables(device, {"tag"});
    // The tag's value is taken from the session's variable; the result of readVariables is
    // consulted only for its notRead entries.
    out << "At " << device.deviceName() << ":\n"
        << "  " << refhost::describe(identity) << "\n"
        << "  revisions: universal " << identity.universalRevision << ", transmitter " << identity.transmitterRevision
        << ", software " << identity.softwareRevision << ", hardware " << identity.hardwareRevision << "\n"
        << "  tag: "
        << (tag.notRead.contains("tag") ? "not read, " + tag.notRead.at("tag")
                                        : "\"" + session.variable("tag").value.get<std::string>() + "\"")
        << "\n"
        << (device.isDescribedDevice() ? "  the device this description is for\n"
                                       : "  another device: this description is not for it; only the universal "
                                         "commands reach it\n")
        << "\n";
}

}  // namespace

CLI::App* addInfoCommand(CLI::App& app, InfoOptions& options) {
    auto* info = app.add_subcommand("info", "show who the device is: as the description says, and as it answers");
    info->footer("Example: ddhost info --device hart-ip://127.0.0.1:5094");
    auto* device = addOptionalDevice(*info, options.link, options.address, "also ask the device at this URL");
    // Runs for each value given to the device option, so fromDevice stays false when --device is
    // absent.
    device->each([&options](const std::string&) { options.fromDevice = true; });
    return info;
}

void infoCommand(const refhost::Component& component, const InfoOptions& options, std::ostream& out) {
    // The device is asked first, so a failure to reach it throws before the description's identity
    // is printed.
    if (options.fromDevice) {
        printDevice(component, options, out);
    }
    printIdentity(refhost::describeIdentity(component), out);
}

}  // namespace ddhost
