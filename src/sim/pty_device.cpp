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

PtyDevice::PtyDevice(asio::io_context& io, Transmitter& transmitter, bool lineTiming, Clock clock)
    : io_(io),
      master_(io, openMaster(path_)),
      line_(transmitter, ptyGapTime),
      clock_(std::move(clock)),
      lineTiming_(lineTiming),
      pacer_(io),
      slave_(openSlave(path_)) {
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
        for (const auto& reply : line_.receive(hart::ByteView(buffer_.data(), count), clock_())) {
            send(reply);
        }
        read();
    });
}

void PtyDevice::send(const Reply& reply) {
    if (!lineTiming_ && reply.delay.count() == 0) {
        asio::error_code ignored;
        asio::write(master_, asio::buffer(reply.bytes), ignored);
        return;
    }
    auto timer = std::make_shared<asio::steady_timer>(io_, reply.delay);
    auto bytes = std::make_shared<hart::Bytes>(reply.bytes);
    timer->async_wait([this, timer, bytes](const asio::error_code& error) {
        if (error || stopped_) {
            return;
        }
        if (!lineTiming_) {
            asio::error_code ignored;
            asio::write(master_, asio::buffer(*bytes), ignored);
            return;
        }
        outgoing_.insert(outgoing_.end(), bytes->begin(), bytes->end());
        if (!writing_) {
            writeNext();
        }
    });
}

// One character per character time, so that the wire time is real.
void PtyDevice::writeNext() {
    if (outgoing_.empty() || stopped_) {
        writing_ = false;
        return;
    }
    writing_ = true;
    const std::uint8_t character = outgoing_.front();
    outgoing_.pop_front();
    asio::error_code ignored;
    asio::write(master_, asio::buffer(&character, 1), ignored);
    pacer_.expires_after(characterTime);
    pacer_.async_wait([this](const asio::error_code& error) {
        if (!error) {
            writeNext();
        }
    });
}

}  // namespace sim
