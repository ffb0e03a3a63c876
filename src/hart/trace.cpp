/*
 * Builds one trace line per frame. header gives the part every frame has; traceLine appends the
 * data in hex and the decoded fields, hiding the bytes and the value of each field whose name is
 * in the masked list. maskedTraceLine hides every data byte and decodes no field.
 */
#include "hart/trace.hpp"

#include <algorithm>

#include "hart/status.hpp"

namespace hart {
namespace {

std::string_view arrow(FrameType type) {
    switch (type) {
        case FrameType::request:
            return "->";
        case FrameType::reply:
            return "<-";
        case FrameType::burst:
            break;
    }
    // A burst frame, and any value outside the enum, shows as "<<".
    return "<<";
}

bool isMasked(std::string_view name, std::span<const std::string_view> masked) {
    return std::find(masked.begin(), masked.end(), name) != masked.end();
}

// The arrow, address, command, byte count and status of a line.
std::string header(const Frame& frame) {
    std::string line(arrow(frame.type));
    line +=
        " " + describe(frame.address) + (frame.address.burst ? " B" : "") + (frame.address.primaryMaster ? " P" : " S");
    line += " cmd " + std::to_string(frame.command) + " bc " + std::to_string(frame.byteCount());
    if (frame.fromDevice()) {
        // A communication-error byte is shown in place of response code and device status, since
        // the second byte then carries no device status.
        if (isCommunicationError(frame.responseCode)) {
            line += " comm " + hexNumber(frame.responseCode, 2);
        } else {
            line += " rc " + std::to_string(frame.responseCode) + " ds " + hexNumber(frame.deviceStatus, 2);
        }
    }
    return line;
}

}  // namespace

std::string maskedBytes(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? "**" : " **";
    }
    return text;
}

std::string maskedTraceLine(const Frame& frame) {
    auto line = header(frame);
    return frame.data.empty() ? line : line + " | " + maskedBytes(frame.data.size());
}

std::string traceLine(const Frame& frame, std::span<const TraceField> fields,
                      std::span<const std::string_view> masked) {
    auto line = header(frame);
    if (frame.data.empty()) {
        return line;
    }
    // One flag per data byte, so overlapping masked fields and bytes no field covers need no
    // special case.
    std::vector<bool> hidden(frame.data.size(), false);
    for (const auto& field : fields) {
        if (isMasked(field.name, masked)) {
            // The field's range is clamped to the data. A field starting past the end hides
            // nothing, and one that runs over hides only the bytes present: offset 2, length 4
            // over 3 bytes hides byte 2 alone.
            const auto end = std::min(field.offset + field.length, hidden.size());
            for (auto i = std::min(field.offset, end); i < end; ++i) {
                hidden[i] = true;
            }
        }
    }
    line += " |";
    for (std::size_t i = 0; i < frame.data.size(); ++i) {
        line += hidden[i] ? std::string(" **") : " " + toHex(ByteView(frame.data).subspan(i, 1));
    }
    if (!fields.empty()) {
        line += " |";
        for (const auto& field : fields) {
            // Fields are listed in the given order; a masked one shows maskedFieldValue in place
            // of its value.
            line +=
                " " + field.name + "=" + (isMasked(field.name, masked) ? std::string(maskedFieldValue) : field.value);
        }
    }
    return line;
}

}  // namespace hart
