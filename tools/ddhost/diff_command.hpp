// `ddhost diff A.json B.json`: what differs between two datasets (two backups
// of a transmitter), and `ddhost diff A.json --device URL`: between a backup and
// the device as it is now; in the words of the description: labels, entry
// texts and units in the chosen language. The configuration is compared:
// values that change while the device runs are left out unless --all.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <set>
#include <string>

#include "refhost/component.hpp"
#include "tools/ddhost/comparison.hpp"
#include "tools/ddhost/device_commands.hpp"

namespace ddhost {

struct DiffOptions {
    std::string a;
    std::string b;  // empty with --device
    LinkOptions link;
    int address = 0;
    bool all = false;
    std::string language = "en";
    bool json = false;
};

CLI::App* addDiffCommand(CLI::App& app, DiffOptions& options);

// Prints the differences and returns whether there are none. Values compare as
// their variables hold them: a float only to a float's precision, texts as
// written. A file that is no dataset of this description throws BadInput naming
// it; a device that does not answer, DeviceError.
bool diffCommand(const refhost::Component& component, const DiffOptions& options, std::ostream& out);

// Shows what differs between `a` and `b` as `ddhost diff` does, in the options' language and form (--json,
// --all); `leftOut` names the values already left out of `a`. Returns whether they are equal.
bool showDifferences(const DiffOptions& options, ComparedSide& a, ComparedSide& b, std::set<std::string> leftOut,
                     std::ostream& out);

}  // namespace ddhost
