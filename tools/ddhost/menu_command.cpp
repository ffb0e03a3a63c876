#include "tools/ddhost/menu_command.hpp"

#include <chrono>
#include <thread>

#include "link/device_url.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/menu_browser.hpp"

namespace ddhost {
namespace {

// The device behind the menus: values come with the fewest plain reads that carry them.
class DeviceReader final : public refhost::MenuReader {
public:
    explicit DeviceReader(refhost::DeviceSession& device)
        : device_(device), readable_(readableNames(device.codec(), !device.isDescribedDevice())) {}

    std::set<std::string> read(const std::set<std::string>& names) override {
        std::set<std::string> wanted;
        std::set<std::string> missing;
        for (const auto& name : names) {
            (readable_.contains(name) ? wanted : missing).insert(name);
        }
        for (const auto* transaction : readPlan(device_.codec(), wanted, !device_.isDescribedDevice())) {
            if (!device_.exchange(transaction->command, transaction->number).carriesData) {
                // A refused read leaves what it carries without a value; the screen says so.
                for (const auto& field : transaction->reply.fields) {
                    if (!field.isConstant && !field.info && wanted.contains(field.variable)) {
                        missing.insert(field.variable);
                    }
                }
            }
        }
        return missing;
    }

private:
    refhost::DeviceSession& device_;
    std::set<std::string> readable_;
};

}  // namespace

CLI::App* addMenuCommand(CLI::App& app, MenuOptions& options) {
    auto* menu = app.add_subcommand("menu", "browse the device's menus at the terminal");
    addLinkOptions(*menu, options.link);
    menu->add_option("--address", options.address, "the device's polling address")
        ->check(CLI::Range(0, 63))
        ->capture_default_str();
    menu->add_option("name", options.menu, "the menu to start from")->capture_default_str();
    menu->add_option("--lang", options.language, "language of the texts: en, fr, de or kt")->capture_default_str();
    return menu;
}

void menuCommand(const refhost::Component& component, const MenuOptions& options, std::istream& in, std::ostream& out) {
    const auto language = refhost::parseLanguage(options.language);
    const auto url = devicelink::parseDeviceUrl(options.link.device);
    refhost::Session session(component);
    session.registerAll();
    session.describeRegisteredItems();
    if (!session.model.items().find(options.menu, host::kindMenu)) {
        throw refhost::BadInput("unknown menu " + refhost::shownText(options.menu));
    }
    const auto transport = devicelink::openTransport(url, component, std::chrono::milliseconds(options.link.timeoutMs));
    refhost::DeviceSession device(session, *transport, static_cast<std::uint8_t>(options.address),
                                  retryPolicy(options.link));
    device.connect();
    DeviceReader reader(device);
    refhost::MenuBrowser browser(session, {reader}, language, in, out, [](std::int32_t seconds) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    });
    browser.run(options.menu);
}

}  // namespace ddhost
