// `ddhost completion bash`: a bash completion script made from ddhost's own
// tables: the commands and options of its command line, and the names of
// the description's variables, methods and menus where a command takes them.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "refhost/component.hpp"

namespace ddhost {

struct CompletionOptions {
    std::string shell = "bash";
};

CLI::App* addCompletionCommand(CLI::App& app, CompletionOptions& options);

// The script for `app`'s commands and options, with the names the component registers.
void completionCommand(const refhost::Component& component, const CLI::App& app, std::ostream& out);

}  // namespace ddhost
