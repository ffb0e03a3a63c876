#include "sim/serial_line.hpp"

namespace sim {

std::vector<Reply> SerialLine::receive(hart::ByteView characters, std::chrono::milliseconds now) {
    if (!buffer_.empty() && now - lastCharacter_ > gap_) {
        buffer_.clear();  // a gap: what came before is no part of the next frame
    }
    lastCharacter_ = now;
    buffer_.insert(buffer_.end(), characters.begin(), characters.end());
    std::vector<Reply> replies;
    while (!buffer_.empty()) {
        const auto parsed = hart::parseFrame(buffer_, hart::Medium::serial);
        if (parsed.outcome == hart::ParseResult::Outcome::needMore) {
            break;
        }
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(parsed.count));
        if (parsed.outcome == hart::ParseResult::Outcome::frame) {
            if (auto reply = transmitter_.answer(parsed.frame, hart::Medium::serial)) {
                replies.push_back(std::move(*reply));
            }
        }
    }
    return replies;
}

}  // namespace sim
