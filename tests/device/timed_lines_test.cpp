// Each line of a trace after the milliseconds since the first line.
#include "device/timed_lines.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/clock.hpp"

namespace {

using namespace std::chrono_literals;

TEST(TimedLines, StampsEachLineWithTheTimeSinceTheFirst) {
    support::ManualClock time;
    time.now = 5000ms;  // the clock's start is no line's: the first line is at 0
    std::ostringstream out;
    refhost::TimedLines lines(out, time.hostClock());
    lines << "-> first\n";
    time.now += 12ms;
    lines << "<- a line written ";
    time.now += 3ms;  // in parts: the time is the one at its start
    lines << "in two parts\n";
    time.now += 1234567ms;
    lines << "-> late" << std::endl;
    EXPECT_EQ(out.str(),
              "      0 ms  -> first\n"
              "     12 ms  <- a line written in two parts\n"
              "1234582 ms  -> late\n");
}

TEST(TimedLines, WritesNothingOfItsOwnBeforeALineBegins) {
    support::ManualClock time;
    std::ostringstream out;
    refhost::TimedLines lines(out, time.hostClock());
    lines.flush();
    EXPECT_EQ(out.str(), "");
    lines << "\n";
    EXPECT_EQ(out.str(), "      0 ms  \n") << "an empty line has its time too";
}

}  // namespace
