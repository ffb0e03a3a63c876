// What a person sees at the end of a method run: what the method changed on
// the device, and one line that says how it ended ("Loop test: done",
// "...: cancelled", "...: failed: why").
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "refhost/method_run.hpp"
#include "refhost/session.hpp"

namespace ddhost {

// Passes every call to the user's dialog and notes whether the user cancelled one.
class CancelWatch final : public refhost::Dialog {
public:
    explicit CancelWatch(refhost::Dialog& user) : user_(user) {}

    bool acknowledge(const refhost::CallSite& site, const std::string& prompt) override {
        return noted(user_.acknowledge(site, prompt));
    }
    bool delay(const refhost::CallSite& site, std::int32_t seconds, const std::string& prompt) override {
        return noted(user_.delay(site, seconds, prompt));
    }
    bool displayResponseStatus(const refhost::CallSite& site, std::int16_t command,
                               std::int16_t responseCode) override {
        return noted(user_.displayResponseStatus(site, command, responseCode));
    }
    std::optional<std::int32_t> selectFromList(const refhost::CallSite& site, const std::string& prompt,
                                               const std::vector<std::string>& options) override {
        return noted(user_.selectFromList(site, prompt, options));
    }
    std::optional<LocalInput> getLocalValue(const refhost::CallSite& site, const std::string& prompt,
                                            std::int32_t current) override {
        return noted(user_.getLocalValue(site, prompt, current));
    }
    bool getDeviceValue(const refhost::CallSite& site, const std::string& prompt, const std::string& variable,
                        const StoreValue& store) override {
        return noted(user_.getDeviceValue(site, prompt, variable, store));
    }
    void tell(const std::string& message) override { user_.tell(message); }

    [[nodiscard]] bool cancelled() const { return cancelled_; }

private:
    bool noted(bool answered) {
        cancelled_ = cancelled_ || !answered;
        return answered;
    }
    template <class Answer>
    std::optional<Answer> noted(std::optional<Answer> answer) {
        cancelled_ = cancelled_ || !answer;
        return answer;
    }

    refhost::Dialog& user_;
    bool cancelled_ = false;
};

// The labelled variables that the run's write commands carried to the device, each once, in the order sent;
// variables without a label (helpers such as the unit a request carries along) are left out.
std::vector<std::string> writtenByRun(refhost::Session& session, const nlohmann::ordered_json& result);

// "LABEL: done", "LABEL: cancelled" when the user cancelled, "LABEL: failed: TEXT" with the texts the run
// reported as errors. A method that ends itself through its abort methods (the loop test's End) is done.
std::string outcomeLine(refhost::Session& session, const std::string& method, const nlohmann::ordered_json& result,
                        bool cancelled);

}  // namespace ddhost
