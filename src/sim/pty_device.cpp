#include "sim/pty_device.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <system_error>

namespace sim {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal delivers characters whenever the kernel passes them on:
// gaps shorter than this are taken as no gap.
constexpr auto ptyGapTime = 200ms;

int openMaster(std::string& path) {
    const int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::system_error(error, std::generic_category(), "cannot open a pseudo-terminal");
    }
    path = ptsname(fd);
    termios settings{};
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

// The terminal's other end, held open by the device itself so that the terminal stays up between clients.
int openSlave(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);  // NOLINT(cppcoreguidelines-pro-type-vararg): open(2)
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot open " + path);
    }
    return fd;
}

}  // namespace

PtyDevice::PtyDevice(asio::io_context& io, Loop& devices, bool lineTiming, Clock clock)
    : master_(io, openMaster(path_)),
      line_(devices, ptyGapTime),
      clock_(std::move(clock)),
      lineTiming_(lineTiming),
      pacer_(io),
      slave_(openSlave(path_)) {
    master_.non_blocking(true);
    read();
}

PtyDevice::~PtyDevice() {
    try {
        stop();
    } catch (const std::exception&) {
        // Only cancelling the timer can fail, and its wait ends with the io_context anyway.
    }
}

void PtyDevice::stop() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    asio::error_code ignored;
    pacer_.cancel();
    master_.close(ignored);
    ::close(slave_);
}

void PtyDevice::read() {
    master_.async_read_some(asio::buffer(buffer_), [this](const asio::error_code& error, std::size_t count) {
        if (stopped_) {
            return;
        }
        if (error) {
            return;  // the terminal is gone
        }
        if (!answering_) {
            // Requests behind the first one in these characters came while the device answered it.
            const auto replies = line_.receive(hart::ByteView(buffer_.data(), count), clock_());
            if (!replies.empty()) {
                send(replies.front());
            }
        }
        read();
    });
}

void PtyDevice::send(const Reply& reply) {
    if (!lineTiming_ && reply.delay.count() == 0) {
        writeOut(reply.bytes);
        return;
    }
    answering_ = true;
    outgoing_.assign(reply.bytes.begin(), reply.bytes.end());
    pacer_.expires_after(reply.delay);
    pacer_.async_wait([this](const asio::error_code& error) {
        if (!error) {
            writeNext();
        }
    });
}

// With line timing one character per character time, so that the wire time is real.
void PtyDevice::writeNext() {
    if (stopped_) {
        return;
    }
    if (!lineTiming_) {
        writeOut(hart::Bytes(outgoing_.begin(), outgoing_.end()));
        outgoing_.clear();
    }
    if (outgoing_.empty()) {
        answering_ = false;
        return;
    }
    const std::uint8_t character = outgoing_.front();
    outgoing_.pop_front();
    writeOut(hart::ByteView(&character, 1));
    pacer_.expires_after(characterTime);
    pacer_.async_wait([this](const asio::error_code& error) {
        if (!error) {
            writeNext();
        }
    });
}

void PtyDevice::writeOut(hart::ByteView bytes) {
    asio::error_code error;
    if (master_.write_some(asio::buffer(bytes.data(), bytes.size()), error) == bytes.size()) {
        return;
    }
    // The terminal is full: nobody reads it, and what it holds (a part of this reply too) is stale.
    ::tcflush(slave_, TCIFLUSH);
    master_.write_some(asio::buffer(bytes.data(), bytes.size()), error);
}

}  // namespace sim
