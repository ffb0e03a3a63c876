// Time for the host: how long it has been, and waiting. The real clock sleeps;
// a test's clock moves on when the host waits, so retries, busy waits and the
// wait for a restarting device take no time in a test. The simulator's clock
// has the same `now`, so one test clock can drive both ends.
#pragma once

#include <chrono>
#include <functional>

namespace refhost {

struct Clock {
    std::function<std::chrono::milliseconds()> now;        // time since an arbitrary start
    std::function<void(std::chrono::milliseconds)> sleep;  // returns once that much time has passed
};

// The steady clock of this machine, with a real sleep.
Clock steadyClock();

}  // namespace refhost
