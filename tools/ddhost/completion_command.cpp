/*
 * Writes a bash completion script built from the CLI11 command tree and the description's item
 * names. completionCommand registers every item in a fresh session, collects all subcommands, and
 * emits a shell function. At run time that function takes the first non-option word as the
 * command, skipping the word after --component. A case per command then sets the options, the
 * options that take a value, and, for commands in namesTaken, the item names with their suffix.
 * The last branch completes files after a value-taking option, options after a dash, and names
 * otherwise.
 */
#include "tools/ddhost/completion_command.hpp"

#include <algorithm>
#include <array>
#include <ostream>
#include <vector>

#include "host/items.hpp"
#include "refhost/session.hpp"

namespace ddhost {
namespace {

// The names a command takes as its words, and what follows each name.
struct NamesTaken {
    const char* command;
    std::vector<std::int32_t> kinds;
    const char* suffix;  // "=" for NAME=VALUE
};

// A command not listed here gets no names; show takes all three kinds.
const std::array<NamesTaken, 5> namesTaken{{
    {"read", {host::kindVariable}, ""},
    {"write", {host::kindVariable}, "="},
    {"run", {host::kindMethod}, ""},
    {"menu", {host::kindMenu}, ""},
    {"show", {host::kindVariable, host::kindMethod, host::kindMenu}, ""},
}};

// The option words of commands, each once: "--device --timeout ... -h"; with `valuesOnly`, those of the
// options that take a value, as a bash pattern ("--device|--timeout"), after which the shell completes files.
std::string optionWords(const std::vector<const CLI::App*>& commands, bool valuesOnly) {
    std::vector<std::string> words;
    for (const auto* command : commands) {
        for (const auto* option : command->get_options()) {
            // Positional arguments are skipped; in valuesOnly mode flags (no value expected) are
            // skipped too.
            if (!option->nonpositional() || (valuesOnly && option->get_expected_max() == 0)) {
                continue;
            }
            for (const auto& name : option->get_lnames()) {
                words.push_back("--" + name);
            }
            for (const auto& name : option->get_snames()) {
                words.push_back("-" + name);
            }
        }
    }
    std::string joined;
    // Keeps each word's first occurrence, so an option that both a command and the app define,
    // such as -h, appears once.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (std::find(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i), words[i]) ==
            words.begin() + static_cast<std::ptrdiff_t>(i)) {
            // The "|" separator makes the pattern the script tests as "|$values|": values
            // "--device|--timeout" with previous "--timeout" matches "*|--timeout|*".
            joined += (joined.empty() ? "" : valuesOnly ? "|" : " ") + words[i];
        }
    }
    return joined;
}

std::string itemWords(const refhost::Session& session, const std::vector<std::int32_t>& kinds, const char* suffix) {
    std::string words;
    // Names appear in the model's order, each followed by the suffix, e.g. "name=" for write.
    for (const auto& item : session.model.items().inOrder()) {
        const auto ref = item->ItemRef();
        // The host's own methods ("__..."), which the download runs, are no names a user types.
        if (std::find(kinds.begin(), kinds.end(), ref->Kind()) != kinds.end() && !ref->Name().starts_with("__")) {
            words += (words.empty() ? "" : " ") + ref->Name() + suffix;
        }
    }
    return words;
}

}  // namespace

CLI::App* addCompletionCommand(CLI::App& app, CompletionOptions& options) {
    auto* completion = app.add_subcommand("completion", "print a shell completion script for ddhost");
    // IsMember rejects any shell but bash.
    completion->add_option("shell", options.shell, "the shell: bash")
        ->check(CLI::IsMember({"bash"}))
        ->capture_default_str();
    completion->footer("Example: source <(ddhost completion bash)");
    return completion;
}

void completionCommand(const refhost::Component& component, const CLI::App& app, std::ostream& out) {
    refhost::Session session(component);
    // Every item is registered so that itemWords sees all of the description's names.
    session.registerAll();
    // The predicate accepts every subcommand.
    const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
    std::string commandWords;
    for (const auto* command : commands) {
        commandWords += (commandWords.empty() ? "" : " ") + command->get_name();
    }
    out << "# bash completion for ddhost: `source <(ddhost completion bash)`, or put it in\n"
           "# ~/.local/share/bash-completion/completions/ddhost. Made by `ddhost completion bash`.\n"
           "_ddhost() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]} command= i\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case ${COMP_WORDS[i]} in\n"
           "            -*) ;;\n"
           "            *) [[ -z $command && ${COMP_WORDS[i-1]} != --component ]] && command=${COMP_WORDS[i]} ;;\n"
           "        esac\n"
           "    done\n"
           "    local options= values= names= suffix=\n"
           "    case $command in\n"
           "        '') COMPREPLY=($(compgen -W '"
        << commandWords << " " << optionWords({&app}, false) << "' -- \"$cur\")); return ;;\n";
    for (const auto* command : commands) {
        out << "        " << command->get_name() << ")\n"
            << "            options='" << optionWords({command, &app}, false) << "'\n"
            << "            values='" << optionWords({command, &app}, true) << "'\n";
        // Only commands in namesTaken set names and suffix; for the rest both stay empty.
        for (const auto& taken : namesTaken) {
            if (command->get_name() == taken.command) {
                out << "            names='" << itemWords(session, taken.kinds, taken.suffix) << "'\n"
                    << "            suffix='" << taken.suffix << "'\n";
            }
        }
        out << "            ;;\n";
    }
    // complete -o default falls back to bash's default completion when the function offers
    // nothing.
    out << "    esac\n"
           "    if [[ \"|$values|\" == *\"|$previous|\"* ]]; then\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    elif [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -W \"$names\" -- \"$cur\"))\n"
           "        [[ -n $suffix ]] && compopt -o nospace 2>/dev/null\n"
           "    fi\n"
           "}\n"
           "complete -o default -F _ddhost ddhost\n";
}

}  // namespace ddhost
