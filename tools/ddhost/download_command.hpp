// `ddhost download FILE [--dry-run] [--all] [--yes] [--no-verify] [--verbose]
// [--json]`: first the device is read and what the download would change is
// shown (as `ddhost diff` shows it); then, when the dataset is of another
// unit or tag, the user is asked; then only what differs (--all: everything)
// is written through the component's download hooks, read back and compared,
// with a short report: counts, then what needs attention.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "refhost/component.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct DownloadOptions {
    LinkOptions link;
    int address = 0;
    std::string file;
    bool yes = false;  // accepts the questions: another unit or tag, the operating-mode warning
    bool noVerify = false;
    bool dryRun = false;  // show what would change, write nothing
    bool all = false;     // write every value, not only what differs
    bool verbose = false;
    bool json = false;
    std::string language = "en";
};

CLI::App* addDownloadCommand(CLI::App& app, DownloadOptions& options);

// Downloads and prints the report to `out`; questions, notices and the
// progress bar (`terminal` only) go to `prompts`. A question is asked on `in`
// only when `terminal`; otherwise only --yes answers it, and without it the
// download is refused before anything is written. False when the download was
// refused, anything was refused by the device, did not read back as written,
// or the download stopped: ddhost then ends with status 1.
bool downloadCommand(const refhost::Component& component, const DownloadOptions& options, std::istream& in,
                     std::ostream& out, std::ostream& prompts, bool terminal, bool progressBar);

}  // namespace ddhost
