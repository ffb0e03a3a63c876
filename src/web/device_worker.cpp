/*
 * Runs one thread per worker that opens the device once and then loops: it runs posted jobs first,
 * and when the queue is empty and the refresh time has come, it publishes one status message.
 * post() and lastStatus() are called from other threads and share jobs_, lastStatus_ and stopping_
 * under mutex_. wake_ rouses the loop for a new job or for stop. The destructor sets stopping_ and
 * joins, so a job or refresh in progress finishes first, and any jobs still queued then are not
 * run.
 */
#include "web/device_worker.hpp"

#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "connect/device_url.hpp"

namespace web {

std::int64_t epochMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

DeviceWorker::DeviceWorker(const refhost::Component& component, DeviceOptions options,
                           std::function<void(const std::string&)> published)
    : component_(component), options_(std::move(options)), published_(std::move(published)) {
    // The thread is started in the constructor body, after every member it reads has been
    // initialised.
    thread_ = std::thread([this] { run(); });
}

DeviceWorker::~DeviceWorker() {
    {
        const std::scoped_lock lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for the job or refresh in progress, or a slow open, to finish.
    thread_.join();
}

void DeviceWorker::post(Job job) {
    {
        const std::scoped_lock lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

std::optional<std::string> DeviceWorker::lastStatus() const {
    const std::scoped_lock lock(mutex_);
    return lastStatus_;
}

void DeviceWorker::run() {
    using json = nlohmann::ordered_json;
    // The session and the opened device live on this thread's stack, so only code running here,
    // jobs included, reaches them.
    refhost::Session session(component_);
    devicelink::prepare(session);
    // The link's notices (the built-in simulator) are for a terminal, not for the pages.
    std::ostringstream notices;
    std::optional<devicelink::OpenedDevice> opened;
    std::optional<refhost::DeviceStatus> status;
    std::string openFailure;
    try {
        opened.emplace(options_.link, options_.address, component_, session, notices);
        status.emplace(session, opened->device(), options_.language,
                       devicelink::parseDeviceUrl(options_.link.device).text, options_.address);
    } catch (const std::exception& error) {
        // There is no second attempt: the failure text stays for the worker's life, every refresh
        // publishes it as an error, and every job gets nullptr.
        openFailure = error.what();
    }
    // The first refresh is due at once.
    auto nextRefresh = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            // Unlocked while the job talks to the device, so post() and lastStatus() never wait on
            // device I/O.
            lock.unlock();
            if (opened) {
                DeviceContext context{session, opened->device(), options_.language};
                job(&context);
            } else {
                job(nullptr);
            }
            lock.lock();
            continue;
        }
        if (std::chrono::steady_clock::now() < nextRefresh) {
            // Returns early on a notify from post() or the destructor; continue then checks the
            // stop flag and the queue again.
            wake_.wait_until(lock, nextRefresh);
            continue;
        }
        lock.unlock();
        json message{{"type", "status"}, {"time", epochMilliseconds()}};
        std::string problem = openFailure;
        if (status) {
            try {
                status->refresh();
                message["status"] = status->asJson();
                // The terminal's screen as it reads: values in their display format with their units.
                json screen = json::array();
                for (const auto& row : status->rows()) {
                    screen.push_back({row.heading, row.value});
                }
                message["screen"] = screen;
            } catch (const std::exception& error) {
                // A dead link or a silent device: said on the pages, tried again at the next refresh.
                problem = error.what();
            }
        }
        if (!problem.empty()) {
            // An open or refresh failure replaces the whole status message with an error message
            // carrying that text.
            message = json{{"type", "error"}, {"time", epochMilliseconds()}, {"message", problem}};
        }
        auto text = message.dump();
        // Called without the lock held, so a slow receiver delays only this thread.
        published_(text);
        lock.lock();
        lastStatus_ = std::move(text);
        // Measured from the end of this refresh, so the period stretches with it: an interval of
        // 1000 ms and a refresh of 300 ms put messages about 1.3 s apart.
        nextRefresh = std::chrono::steady_clock::now() + options_.interval;
    }
}

}  // namespace web
