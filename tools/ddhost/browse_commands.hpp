// `ddhost list` finds items by kind and by words of their names and labels;
// `ddhost show NAME` tells a user everything about one item in readable form.
// Both work on the description alone, under current values (--values), or
// under a device's values (--device), read as the description's conditions
// ask for them; a value the device does not give stays unread and is said so.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "refhost/component.hpp"
#include "refhost/describe.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct ListOptions {
    std::vector<std::string> words;  // a kind first (optional), then words the name or label must hold
    std::string language = "en";
    std::optional<std::string> valuesFile;
    LinkOptions link;
    bool fromDevice = false;  // --device given
    int address = 0;
    bool json = false;
};

CLI::App* addListCommand(CLI::App& app, ListOptions& options);

// One line per item: name, label, what it is. With values or a device: only
// the items valid under them, variables with their handling.
void listCommand(const refhost::Component& component, const ListOptions& options, const refhost::Values& values,
                 std::ostream& out);

struct ShowOptions {
    std::string name;
    std::string language = "en";
    std::optional<std::string> valuesFile;
    LinkOptions link;
    bool fromDevice = false;  // --device given
    int address = 0;
    bool json = false;
};

CLI::App* addShowCommand(CLI::App& app, ShowOptions& options);

// Everything about the items of that name (a name may stand for items of
// several kinds). An unknown name throws BadInput with the closest names.
void showCommand(const refhost::Component& component, const ShowOptions& options, const refhost::Values& values,
                 std::ostream& out);

}  // namespace ddhost
