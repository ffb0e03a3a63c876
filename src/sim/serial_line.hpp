// The simulated transmitter on a serial line, without I/O: characters in,
// reply frames (with the device's preambles) out. A gap longer than the gap
// time inside a frame drops what came so far, as a modem's receiver does,
// and the line looks for the next preambles.
#pragma once

#include <chrono>
#include <vector>

#include "sim/transmitter.hpp"

namespace sim {

// One character at 1200 bit/s: start, 8 data, parity and stop bit.
inline constexpr std::chrono::microseconds characterTime{11'000'000 / 1200};

class SerialLine {
public:
    // A pseudo-terminal has no timing of its own: the gap allowed is generous.
    SerialLine(Transmitter& transmitter, std::chrono::milliseconds gapTime)
        : transmitter_(transmitter), gap_(gapTime) {}

    // Characters received at `now`; the replies to every whole request among them.
    std::vector<Reply> receive(hart::ByteView characters, std::chrono::milliseconds now);

private:
    Transmitter& transmitter_;
    std::chrono::milliseconds gap_;
    hart::Bytes buffer_;
    std::chrono::milliseconds lastCharacter_{0};
};

}  // namespace sim
