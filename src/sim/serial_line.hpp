// The simulated transmitter on a serial line, without I/O: characters in,
// reply frames (with the device's preambles) out. A gap longer than the gap
// time inside a frame drops what came so far, as a modem's receiver does,
// and the line looks for the next preambles. Runs of preambles and garbage
// are passed over in time linear in their length, and the line never holds
// more than the preambles and bytes of one frame.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "sim/transmitter.hpp"

namespace sim {

// One character at 1200 bit/s: start, 8 data, parity and stop bit.
inline constexpr std::chrono::microseconds characterTime{11'000'000 / 1200};

// The longest frame after its preambles: delimiter, long address, command,
// byte count, 255 bytes of data and the checksum.
inline constexpr std::size_t longestFrame = 1 + 5 + 2 + 255 + 1;

class SerialLine {
public:
    // A pseudo-terminal has no timing of its own: the gap allowed is generous.
    SerialLine(Loop& devices, std::chrono::milliseconds gapTime) : devices_(devices), gap_(gapTime) {}

    // Characters received at `now`; the replies to every whole request among them.
    std::vector<Reply> receive(hart::ByteView characters, std::chrono::milliseconds now);

    // The characters kept for a frame not yet whole: at most the most
    // preambles a message carries and one frame less a byte.
    [[nodiscard]] std::size_t buffered() const { return buffer_.size(); }

private:
    void answerWholeFrames(std::vector<Reply>& replies);

    Loop& devices_;
    std::chrono::milliseconds gap_;
    hart::Bytes buffer_;
    std::chrono::milliseconds lastCharacter_{0};
};

}  // namespace sim
