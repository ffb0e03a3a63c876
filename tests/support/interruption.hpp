// Interrupting an operation in-process as a signal would: the stop request
// cleared around a test that makes one, and a user's input that a Ctrl-C
// breaks into.
#pragma once

#include <streambuf>
#include <string>

#include "refhost/interruption.hpp"

namespace support {

// Clears the process's stop request before and after a test that asks for one.
struct StopRequestCleared {
    StopRequestCleared() { refhost::clearStopRequest(); }
    StopRequestCleared(const StopRequestCleared&) = delete;
    StopRequestCleared& operator=(const StopRequestCleared&) = delete;
    StopRequestCleared(StopRequestCleared&&) = delete;
    StopRequestCleared& operator=(StopRequestCleared&&) = delete;
    ~StopRequestCleared() { refhost::clearStopRequest(); }
};

// The input of a user who typed `typed` and then pressed Ctrl-C while the
// host waited for the next line: the read ends as one a signal broke into.
class InterruptedInput final : public std::streambuf {
public:
    explicit InterruptedInput(std::string typed) : typed_(std::move(typed)) {
        setg(typed_.data(), typed_.data(), typed_.data() + typed_.size());
    }

protected:
    int_type underflow() override {
        refhost::requestStop();
        return traits_type::eof();
    }

private:
    std::string typed_;
};

}  // namespace support
