// `ddhost dataset new FILE --mode MODE [--force]`: a dataset made without a
// device, to be edited with `ddhost menu --dataset FILE` and written into a
// unit with `ddhost download FILE`. Its values are those a unit starts with
// (the description's defaults, and the simulated transmitter's documented
// starting values for what the description gives none), set to the chosen
// operating mode the way an edit of the mode sets them (its post-edit
// method sets the unit of the measured value). It names no unit: device id 0
// and an empty tag, so that a download asks before it writes it.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "refhost/component.hpp"

namespace ddhost {

struct DatasetOptions {
    std::string file;
    std::string mode;  // an entry of the operating mode: its number or its text in any language
    bool force = false;
};

CLI::App* addDatasetCommand(CLI::App& app, DatasetOptions& options);

// Writes the new dataset and says what it holds on `out`. BadInput for a mode
// that is no entry of the operating mode and for a file that exists (without --force).
void datasetNewCommand(const refhost::Component& component, const DatasetOptions& options, std::ostream& out);

}  // namespace ddhost
