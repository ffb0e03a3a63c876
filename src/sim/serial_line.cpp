#include "sim/serial_line.hpp"

#include <algorithm>

namespace sim {

std::vector<Reply> SerialLine::receive(hart::ByteView characters, std::chrono::milliseconds now) {
    if (!buffer_.empty() && now - lastCharacter_ > gap_) {
        buffer_.clear();  // a gap: what came before is no part of the next frame
    }
    lastCharacter_ = now;
    std::vector<Reply> replies;
    // A frame's worth at a time, so that a flood never piles up in the buffer.
    while (!characters.empty()) {
        const auto slice = characters.first(std::min(characters.size(), longestFrame));
        characters = characters.subspan(slice.size());
        buffer_.insert(buffer_.end(), slice.begin(), slice.end());
        answerWholeFrames(replies);
    }
    return replies;
}

void SerialLine::answerWholeFrames(std::vector<Reply>& replies) {
    // Frames and noise are passed over by an index and dropped once at the end,
    // so that a long run of garbage costs each byte once.
    std::size_t start = 0;
    while (start < buffer_.size()) {
        auto parsed = hart::parseFrame(hart::ByteView(buffer_).subspan(start), hart::Medium::serial);
        if (parsed.outcome == hart::ParseResult::Outcome::needMore) {
            break;
        }
        start += parsed.count;
        if (parsed.outcome == hart::ParseResult::Outcome::frame) {
            if (auto reply = devices_.answer(parsed.frame, hart::Medium::serial)) {
                replies.push_back(std::move(*reply));
            }
        }
    }
    // What is left opens a frame at most. Preambles beyond the most a message
    // carries change nothing about it and are dropped.
    const auto rest = buffer_.begin() + static_cast<std::ptrdiff_t>(start);
    const auto preambles = static_cast<std::size_t>(
        std::find_if(rest, buffer_.end(), [](std::uint8_t byte) { return byte != hart::preamble; }) - rest);
    if (preambles > hart::maximumPreambles) {
        start += preambles - hart::maximumPreambles;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
}

}  // namespace sim
