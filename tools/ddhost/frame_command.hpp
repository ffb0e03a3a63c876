// `ddhost frame encode COMMAND[/TRANSACTION] [--values FILE] [--set NAME=VALUE]`
// and `ddhost frame decode HEX [--transaction N] [--json]`: the command codec
// without a device, for comparing our frames with a protocol analyser.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "refhost/component.hpp"
#include "refhost/describe.hpp"

namespace ddhost {

struct FrameOptions {
    enum class Mode { encode, decode };
    Mode mode = Mode::encode;
    std::string target;  // encode: COMMAND[/TRANSACTION]; decode: the frame in hex
    std::optional<std::string> valuesFile;
    std::vector<std::string> settings;
    std::optional<int> transaction;  // decode
    bool json = false;               // decode
};

CLI::App* addFrameCommand(CLI::App& app, FrameOptions& options);

// Encode prints the request frame in hex, from the delimiter on, to the long
// address of the description's device. Decode prints what a reply or burst
// frame means. A frame that does not parse, or a reply the codec refuses,
// throws std::runtime_error (exit 1); a bad argument, or a value the request
// cannot carry, refhost::BadInput (exit 2).
void frameCommand(const refhost::Component& component, const FrameOptions& options, const refhost::Values& values,
                  std::ostream& out);

}  // namespace ddhost
