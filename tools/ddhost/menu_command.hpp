// `ddhost menu [NAME]`: the device's menus at the terminal, from `root_menu`
// or the menu named (the hot key menu, the reset menus and the others the
// root does not lead to), with the values read from the device as each
// screen needs them.
//
// `ddhost menu --dataset FILE [NAME]`: the same on a dataset, from
// `offline_root_menu`, with no device; `w` writes the edits back to the file.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>

#include "refhost/component.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct MenuOptions {
    LinkOptions link;
    int address = 0;
    std::string language = "en";
    std::string menu;                    // empty: the root of the online or the offline tree
    std::optional<std::string> dataset;  // the file to browse offline
};

CLI::App* addMenuCommand(CLI::App& app, MenuOptions& options);

// Browses the menus, reading the user's choices from `in` and drawing on `out`.
void menuCommand(const refhost::Component& component, const MenuOptions& options, std::istream& in, std::ostream& out);

}  // namespace ddhost
