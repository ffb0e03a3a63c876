// ddhost: the reference host on the command line.
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "refhost/describe.hpp"
#include "tools/ddhost/run_command.hpp"
#include "tools/ddhost/serve_command.hpp"

namespace {

using json = nlohmann::ordered_json;

// Exit status for bad input (unknown names, malformed files, wrong kinds).
constexpr int badInput = 2;

refhost::Values readValues(const std::string& file, const std::vector<std::string>& settings) {
    refhost::Values values;
    if (!file.empty()) {
        std::ifstream in(file);
        if (!in) {
            throw std::invalid_argument("cannot read values file " + file);
        }
        json document;
        try {
            document = json::parse(in);
        } catch (const json::parse_error& error) {
            throw std::invalid_argument("values file " + file + " is not valid JSON: " + error.what());
        }
        if (!document.is_object()) {
            throw std::invalid_argument("values file " + file + " must hold a JSON object of variable values");
        }
        for (const auto& [name, value] : document.items()) {
            values[name] = value;
        }
    }
    for (const auto& setting : settings) {
        const auto equals = setting.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw std::invalid_argument("--set takes NAME=VALUE, not " + setting);
        }
        const auto name = setting.substr(0, equals);
        const auto text = setting.substr(equals + 1);
        const auto number = json::parse(text, nullptr, false);
        values[name] = number.is_number() ? number : json(text);
    }
    return values;
}

void printSummary(const json& description) {
    const auto& identity = description["identity"];
    std::cout << identity["device_name"].get<std::string>() << "\n"
              << "  " << identity["device_description"].get<std::string>() << ", by "
              << identity["manufacturer_name"].get<std::string>() << "\n"
              << "  component " << identity["server_name"].get<std::string>() << " version"
              << identity["local_version"].get<std::string>() << " in " << identity["server_path"].get<std::string>()
              << "\n\n";
    for (const char* kind : {"variables", "commands", "arrays", "collections", "menus", "methods", "relations"}) {
        std::cout << "  " << kind << ": " << description[kind].size() << "\n";
    }
    std::cout << "  description errors reported: " << description["reports"].size() << "\n";
}

void printIdentity(const json& identity) {
    std::cout << "Device:        " << identity["device_name"].get<std::string>() << "\n"
              << "Description:   " << identity["device_description"].get<std::string>() << "\n"
              << "Manufacturer:  " << identity["manufacturer_name"].get<std::string>() << "\n"
              << "Component:     " << identity["server_name"].get<std::string>() << "\n"
              << "Location:      " << identity["server_path"].get<std::string>() << "\n"
              << "Version:      " << identity["local_version"].get<std::string>() << "\n"
              << "Standard menus:\n";
    for (const auto& [id, menu] : identity["std_menu_entries"].items()) {
        if (menu.is_string() && !menu.get<std::string>().empty()) {
            std::cout << "  " << id << ": " << menu.get<std::string>() << "\n";
        }
    }
    const auto icon = [](const json& picture) {
        return std::to_string(picture["width"].get<int>()) + "x" + std::to_string(picture["height"].get<int>()) + ", " +
               std::to_string(picture["bits_per_pixel"].get<int>()) + " bits per pixel";
    };
    std::cout << "Icons:         manufacturer " << icon(identity["manufacturer_icon"]) << "; device "
              << icon(identity["device_icon"]) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"ddhost: loads the pH/ORP transmitter's device-description component and works with it"};
    app.require_subcommand(1);
    std::string componentPath = refhost::defaultComponentPath();
    app.add_option("--component", componentPath, "the component to load")->capture_default_str();

    auto* info = app.add_subcommand("info", "show who the device is");

    auto* describe = app.add_subcommand("describe", "describe every item of the device");
    bool asJson = false;
    std::string valuesFile;
    std::vector<std::string> settings;
    describe->add_flag("--json", asJson, "print the whole description as JSON (format 1)");
    describe->add_option("--values", valuesFile, "JSON object of current variable values");
    describe->add_option("--set", settings, "set one current value, NAME=VALUE (wins over --values)");

    ddhost::RunOptions runOptions;
    auto* run = ddhost::addRunCommand(app, runOptions);

    ddhost::ServeOptions serveOptions;
    auto* serve = ddhost::addServeCommand(app, serveOptions);

    CLI11_PARSE(app, argc, argv);

    try {
        const refhost::Component component(componentPath);
        if (info->parsed()) {
            printIdentity(refhost::describeIdentity(component));
        } else if (describe->parsed()) {
            const auto description = refhost::describeDevice(component, readValues(valuesFile, settings));
            if (asJson) {
                std::cout << description.dump(2) << "\n";
            } else {
                printSummary(description);
            }
        } else if (run->parsed()) {
            ddhost::runCommand(component, runOptions, std::cin, std::cout, std::cerr);
        } else if (serve->parsed()) {
            ddhost::serveCommand(component, serveOptions, std::cout);
        }
    } catch (const std::invalid_argument& error) {
        std::cerr << "ddhost: " << error.what() << "\n";
        return badInput;
    } catch (const std::exception& error) {
        std::cerr << "ddhost: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
