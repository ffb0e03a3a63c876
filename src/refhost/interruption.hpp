// Stopping an operation that changes a device, and putting the device back.
//
// ddhost turns SIGINT, SIGTERM and SIGHUP into a stop request while a
// download, a write, a method run or the menus may change a device. The
// request is noticed before the next exchange with the device (the link is an
// InterruptibleTransport) and when a prompt's read ends: both throw
// Interrupted. An operation that has something to put back catches every
// failure, Interrupted or any other, puts the device back as its normal end
// would (the download's post hook, a method's abort methods), adds a note of
// what it put back, or of what it could not and how to do that by hand, and
// passes the failure on. ddhost ends an interruption with status 130 and the
// notes on standard error.
//
// A clean-up runs inside a CleanupScope: its exchanges go out although a stop
// was asked for, and a signal during it ends the process at once, naming
// what the clean-up may leave undone.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace refhost {

// The exit status of a process that a signal stopped.
constexpr int interruptedStatus = 130;

// The operation was stopped on request. The notes say what was put back.
class Interrupted : public std::runtime_error {
public:
    Interrupted();
    // Stopped, with what the clean-up did.
    explicit Interrupted(std::string note);
    void addNote(std::string note) { notes_->push_back(std::move(note)); }
    [[nodiscard]] const std::vector<std::string>& notes() const { return *notes_; }

private:
    // Shared, so that copying the exception cannot throw.
    std::shared_ptr<std::vector<std::string>> notes_;
};

// Asks the operation under way to stop. Safe in a signal handler.
void requestStop() noexcept;
// Forgets the request, so that the next operation in this process starts without one.
void clearStopRequest() noexcept;
// Throws Interrupted when a stop was asked for and no clean-up is under way.
void stopPoint();

// While it lives, a clean-up is under way (see above).
class CleanupScope {
public:
    // `mayBeLeft` says what is left undone when the process ends during the
    // clean-up, and how to put it back by hand; a scope inside another adds to the outer one's.
    explicit CleanupScope(const std::string& mayBeLeft);
    CleanupScope(const CleanupScope&) = delete;
    CleanupScope& operator=(const CleanupScope&) = delete;
    CleanupScope(CleanupScope&&) = delete;
    CleanupScope& operator=(CleanupScope&&) = delete;
    ~CleanupScope();

private:
    std::string mayBeLeft_;
    const std::string* outer_;
};

// From now on SIGINT, SIGTERM and SIGHUP ask for a stop, or during a clean-up
// end the process with status 130 after naming what it may leave. A blocking
// read that a signal breaks into is not restarted, so a prompt notices it.
void stopOnSignals();

}  // namespace refhost
