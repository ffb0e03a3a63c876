#include "refhost/interruption.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string_view>

namespace refhost {
namespace {

// What the signal handler shares with the program: atomics it may touch, and the thread it wakes.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
std::atomic<bool> stopAsked{false};
std::atomic<const std::string*> cleanupLeaves{nullptr};
pthread_t promptThread{};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<const std::string*>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

void writeToStandardError(std::string_view text) noexcept {
    while (!text.empty()) {
        const auto written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

extern "C" void onStopSignal(int signal) {
    const int savedErrno = errno;
    // Any thread may get a signal meant for the process; the one at a prompt must see it to stop waiting.
    if (pthread_equal(pthread_self(), promptThread) == 0) {
        pthread_kill(promptThread, signal);
        errno = savedErrno;
        return;
    }
    if (const auto* leaves = cleanupLeaves.load(); leaves != nullptr) {
        writeToStandardError("\nddhost: interrupted again, during the clean-up; ");
        writeToStandardError(*leaves);
        writeToStandardError("\n");
        _exit(interruptedStatus);
    }
    stopAsked.store(true);
    errno = savedErrno;
}

}  // namespace

Interrupted::Interrupted() : std::runtime_error("interrupted"), notes_(std::make_shared<std::vector<std::string>>()) {}

Interrupted::Interrupted(std::string note) : Interrupted() { addNote(std::move(note)); }

void requestStop() noexcept { stopAsked.store(true); }

void clearStopRequest() noexcept { stopAsked.store(false); }

void stopPoint() {
    if (stopAsked.load() && cleanupLeaves.load() == nullptr) {
        throw Interrupted();
    }
}

CleanupScope::CleanupScope(const std::string& mayBeLeft) : outer_(cleanupLeaves.load()) {
    mayBeLeft_ = outer_ == nullptr ? mayBeLeft : *outer_ + "; " + mayBeLeft;
    cleanupLeaves.store(&mayBeLeft_);
}

CleanupScope::~CleanupScope() { cleanupLeaves.store(outer_); }

void stopOnSignals() {
    promptThread = pthread_self();
    struct sigaction action {};
    action.sa_handler = onStopSignal;  // NOLINT(cppcoreguidelines-pro-type-union-access): sigaction(2)
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read at a prompt returns
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace refhost
