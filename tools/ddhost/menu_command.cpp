#include "tools/ddhost/menu_command.hpp"

#include <chrono>
#include <thread>

#include "link/device_url.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/connected_device.hpp"
#include "refhost/menu_browser.hpp"

namespace ddhost {

CLI::App* addMenuCommand(CLI::App& app, MenuOptions& options) {
    auto* menu = app.add_subcommand("menu", "browse the device's menus at the terminal");
    addLinkOptions(*menu, options.link);
    menu->add_option("--address", options.address, "the device's polling address")
        ->check(CLI::Range(0, 63))
        ->capture_default_str();
    menu->add_option("name", options.menu, "the menu to start from")->capture_default_str();
    addLanguageOption(*menu, options.language);
    return menu;
}

void menuCommand(const refhost::Component& component, const MenuOptions& options, std::istream& in, std::ostream& out) {
    const auto url = devicelink::parseDeviceUrl(options.link.device);
    refhost::Session session(component);
    prepare(session);
    if (!session.model.items().find(options.menu, host::kindMenu)) {
        throw refhost::BadInput("unknown menu " + refhost::shownText(options.menu));
    }
    const auto transport = devicelink::openTransport(url, component, std::chrono::milliseconds(options.link.timeoutMs));
    refhost::DeviceSession device(session, *transport, static_cast<std::uint8_t>(options.address),
                                  retryPolicy(options.link));
    refhost::ConnectedDevice methodDevice(device, [&out](const std::string& message) { out << message << "\n"; });
    refhost::DeviceMenuServices services(device, methodDevice);
    refhost::MenuBrowser browser(
        session, {services, &services, &services}, options.language, in, out,
        [](std::int32_t seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); });
    browser.run(options.menu);
}

}  // namespace ddhost
