// One line per frame for traces:
//
//   -> 26:4D:0A13EC P cmd 145 bc 4 | 89 00 ** ** | unit_none=0 manu_alarm_enable_code=****
//   <- 26:4D:0A13EC P cmd 3 bc 26 rc 0 ds 0x40 | 41 40 00 00 ... | meas_analog_value=12 ...
//
// "->" a request, "<-" a reply, "<<" a burst frame; the address (and B when
// the burst flag is set), P or S for the primary or secondary master, the
// command, the byte count, for device frames the response code and the device
// status, the data in hex, and the decoded fields where the caller knows the
// command's layout. The bytes and the value of a masked field show as
// asterisks.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "hart/frame.hpp"

namespace hart {

// A decoded field: where it lies in the frame's data (status bytes not counted) and its value as text.
struct TraceField {
    std::string name;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::string value;
};

// What a masked field's value shows as.
inline constexpr std::string_view maskedFieldValue = "****";

std::string traceLine(const Frame& frame, std::span<const TraceField> fields = {},
                      std::span<const std::string_view> masked = {});
// The line with every data byte masked and no field decoded, for a frame that
// may carry a secret where it cannot be told which bytes hold it.
std::string maskedTraceLine(const Frame& frame);
// `count` masked bytes as a trace line shows them: "** ** **".
std::string maskedBytes(std::size_t count);

}  // namespace hart
