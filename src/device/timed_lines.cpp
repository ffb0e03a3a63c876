/*
 * With no put area, every character reaches Stamps::overflow. It writes the elapsed milliseconds
 * when the first character of a line arrives, not at the preceding newline, and then forwards the
 * character to the destination.
 */
#include "device/timed_lines.hpp"

#include <iomanip>

namespace refhost {

TimedLines::TimedLines(std::ostream& destination, Clock clock)
    : std::ostream(nullptr), stamps_(destination, std::move(clock)) {
    // stamps_ is built after the base, so the buffer can only be attached here.
    rdbuf(&stamps_);
}

TimedLines::Stamps::int_type TimedLines::Stamps::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof())) {
        return traits_type::not_eof(character);
    }
    if (lineStarts_) {
        const auto now = clock_.now();
        if (!first_) {
            first_ = now;
        }
        constexpr int width = 7;  // up to 2.7 hours before the column widens
        out_ << std::setw(width) << (now - *first_).count() << " ms  ";
        lineStarts_ = false;
    }
    const auto written = traits_type::to_char_type(character);
    out_.put(written);
    lineStarts_ = written == '\n';
    return out_ ? character : traits_type::eof();
}

int TimedLines::Stamps::sync() {
    out_.flush();
    return out_ ? 0 : -1;
}

}  // namespace refhost
