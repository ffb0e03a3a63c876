#include "refhost/interruption.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

// Each case runs in a child process of its own, where the handlers can be installed and signals raised.
// A signal outside a clean-up asks for a stop, also when another thread gets it: a clean-up's exchanges pass the
// stop point, the operation's next one does not.
TEST(InterruptionDeathTest, ASignalAsksForAStopThatOnlyACleanUpPasses) {
    const struct {
        const char* name;
        int signal;
        bool otherThread;
    } cases[] = {
        {"SIGINT", SIGINT, false},
        {"SIGTERM", SIGTERM, false},
        {"SIGHUP", SIGHUP, false},
        {"SIGINT to another thread", SIGINT, true},
    };
    constexpr int stopped = 3;
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                refhost::clearStopRequest();
                refhost::stopOnSignals();
                refhost::stopPoint();  // nothing asked yet
                if (c.otherThread) {
                    std::thread([&c] { std::raise(c.signal); }).join();
                } else {
                    std::raise(c.signal);
                }
                {
                    const refhost::CleanupScope cleanup("the loop may still be fixed");
                    refhost::stopPoint();
                }
                try {
                    refhost::stopPoint();
                } catch (const refhost::Interrupted& interruption) {
                    std::_Exit(interruption.what() == std::string("interrupted") ? stopped : 1);
                }
                std::_Exit(0);
            },
            testing::ExitedWithCode(stopped), "")
            << c.name;
    }
}

// A signal during a clean-up ends the process at once with status 130, naming what the clean-ups under way (an
// inner one within an outer one) may leave.
TEST(InterruptionDeathTest, ASignalDuringACleanUpEndsAtOnceNamingWhatMayBeLeft) {
    EXPECT_EXIT(
        {
            refhost::stopOnSignals();
            const refhost::CleanupScope outer("the access code may not be back");
            const refhost::CleanupScope inner("the abort method may not have run");
            std::raise(SIGINT);
            std::_Exit(0);
        },
        testing::ExitedWithCode(refhost::interruptedStatus),
        "\nddhost: interrupted again, during the clean-up; the access code may not be back; the abort method may not "
        "have run\n$");
}

}  // namespace
