// The device the pages look at. One thread talks to it: it refreshes the
// status at the interval and, between refreshes, runs what the pages ask
// for, one job at a time, as HART wants one transaction at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "config/device_status.hpp"
#include "connect/opened_device.hpp"
#include "refhost/component.hpp"
#include "refhost/session.hpp"

namespace web {

struct DeviceOptions {
    devicelink::LinkOptions link;
    int address = 0;
    std::string language = "en";
    std::chrono::milliseconds interval{1000};  // from one status refresh to the next
};

// What a job works with: the session and the device, on the device's thread.
struct DeviceContext {
    refhost::Session& session;
    refhost::DeviceSession& device;
    const std::string& language;
};

class DeviceWorker {
public:
    // `published` gets every refresh as a message for the pages (JSON text), on the device's thread.
    DeviceWorker(const refhost::Component& component, DeviceOptions options,
                 std::function<void(const std::string&)> published);
    ~DeviceWorker();
    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;
    DeviceWorker(DeviceWorker&&) = delete;
    DeviceWorker& operator=(DeviceWorker&&) = delete;

    // Runs `job` on the device's thread before the next refresh; with nullptr when the device could
    // not be opened (lastStatus() says why).
    using Job = std::function<void(DeviceContext*)>;
    void post(Job job);
    // The last refresh's message; nothing before the first.
    [[nodiscard]] std::optional<std::string> lastStatus() const;

private:
    void run();

    const refhost::Component& component_;
    DeviceOptions options_;
    std::function<void(const std::string&)> published_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::optional<std::string> lastStatus_;
    bool stopping_ = false;
    std::thread thread_;
};

// Milliseconds since the epoch, as the pages' clocks count.
std::int64_t epochMilliseconds();

}  // namespace web
