/*
 * Builds the machine's real clock: now measures from the moment steadyClock was called, and sleep
 * blocks the calling thread.
 */
#include "refhost/clock.hpp"

#include <thread>

namespace refhost {

Clock steadyClock() {
    const auto start = std::chrono::steady_clock::now();
    // Each Clock captures its own start, so two clocks made at different times give different
    // readings.
    return {[start] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            },
            [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }};
}

}  // namespace refhost
