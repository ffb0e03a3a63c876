/*
 * Implements `ddhost menu`: an interactive menu browser that reads commands from in and writes to
 * out, working on a device over a link or on a dataset file with no link. addMenuCommand makes
 * --dataset exclusive with each link option, so the two modes cannot be mixed on one line. Both
 * paths prepare a session, choose the start menu and give a MenuBrowser one services object as
 * reader, writer and store. They differ in what that object reaches: the dataset file or the
 * opened device.
 */
#include "tools/ddhost/menu_command.hpp"

#include <filesystem>
#include <iostream>

#include "console/dataset_menu.hpp"
#include "console/menu_browser.hpp"
#include "device/connected_device.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/names.hpp"

namespace ddhost {

CLI::App* addMenuCommand(CLI::App& app, MenuOptions& options) {
    auto* menu = app.add_subcommand("menu", "browse the device's menus at the terminal");
    addDeviceOptions(*menu, options.link, options.address);
    menu->add_option("name", options.menu,
                     "the menu to start from (default: root_menu, with --dataset offline_root_menu)");
    auto* dataset = menu->add_option("--dataset", options.dataset,
                                     "browse and edit this dataset file instead of a device (w writes it back)");
    // A dataset is edited with no link at all.
    for (const auto* linkOption : {"--device", "--address", "--timeout", "--retries", "--trace"}) {
        // CLI11 turns a line that gives --dataset together with any of these options into a parse
        // error.
        dataset->excludes(menu->get_option(linkOption));
    }
    addLanguageOption(*menu, options.language);
    return menu;
}

namespace {

void browseDataset(const refhost::Component& component, const MenuOptions& options, std::istream& in,
                   std::ostream& out) {
    refhost::Session session(component);
    prepare(session);
    const auto start =
        options.menu.empty() ? std::string("offline_root_menu") : refhost::resolveMenu(session, options.menu);
    // A missing file is refused with a message naming two commands that can make one.
    if (!std::filesystem::exists(*options.dataset)) {
        throw refhost::BadInput("cannot read " + refhost::shownText(*options.dataset) +
                                ": there is no such file; ddhost dataset new " + refhost::shownText(*options.dataset) +
                                " --mode pH makes one, ddhost upload -o " + refhost::shownText(*options.dataset) +
                                " reads one from a device");
    }
    refhost::DatasetMenuServices services(session, *options.dataset);
    // One services object acts as reader, writer and store; writer and store are taken by pointer,
    // so services must outlive browser, as it does in this scope.
    refhost::MenuBrowser browser(session, {.reader = services, .writer = &services, .store = &services},
                                 options.language, in, out, waitSeconds);
    browser.run(start);
}

}  // namespace

void menuCommand(const refhost::Component& component, const MenuOptions& options, std::istream& in, std::ostream& out) {
    if (options.dataset) {
        browseDataset(component, options, in, out);
        return;
    }
    refhost::Session session(component);
    prepare(session);
    // Without a name the device path starts at root_menu instead of offline_root_menu, and the
    // menu is resolved before the device is opened.
    const auto start = options.menu.empty() ? std::string("root_menu") : refhost::resolveMenu(session, options.menu);
    OpenedDevice opened(options.link, options.address, component, session, std::cerr);
    auto& device = opened.device();
    // Messages from methods started from the menus are printed to out, one per line.
    refhost::ConnectedDevice methodDevice(device, [&out](const std::string& message) { out << message << "\n"; });
    refhost::DeviceMenuServices services(device, methodDevice);
    // The same arrangement as the dataset path, written with positional rather than designated
    // initializers.
    refhost::MenuBrowser browser(session, {services, &services, &services}, options.language, in, out, waitSeconds);
    browser.run(start);
}

}  // namespace ddhost
