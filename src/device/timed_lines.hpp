// An output that begins every line with the milliseconds since its first
// line, so that a trace shows where the time of an operation goes: the
// device's answer, a retry, the host's own work between two frames.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <streambuf>

#include "refhost/clock.hpp"

namespace refhost {

class TimedLines : public std::ostream {
public:
    // Lines written here go to `destination`, each after its time on `clock` ("   1234 ms  ").
    TimedLines(std::ostream& destination, Clock clock);
    TimedLines(const TimedLines&) = delete;
    TimedLines& operator=(const TimedLines&) = delete;
    TimedLines(TimedLines&&) = delete;
    TimedLines& operator=(TimedLines&&) = delete;
    ~TimedLines() override = default;

private:
    class Stamps : public std::streambuf {
    public:
        Stamps(std::ostream& out, Clock clock) : out_(out), clock_(std::move(clock)) {}

    protected:
        int_type overflow(int_type character) override;
        int sync() override;

    private:
        std::ostream& out_;
        Clock clock_;
        std::optional<std::chrono::milliseconds> first_;
        bool lineStarts_ = true;
    };

    Stamps stamps_;
};

}  // namespace refhost
