// A dialog for tests that run methods without a user: every acknowledgement
// gets the same answer and is kept, delays pass, nothing is chosen or typed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "refhost/method_run.hpp"

namespace support {

class AnsweringDialog final : public refhost::Dialog {
public:
    bool acknowledge(const refhost::CallSite&, const std::string& prompt) override {
        prompts.push_back(prompt);
        return accept;
    }
    bool delay(const refhost::CallSite&, std::int32_t, const std::string&) override { return true; }
    bool displayResponseStatus(const refhost::CallSite&, std::int16_t, std::int16_t) override { return true; }
    std::optional<std::int32_t> selectFromList(const refhost::CallSite&, const std::string&,
                                               const std::vector<std::string>&) override {
        return std::nullopt;
    }
    std::optional<LocalInput> getLocalValue(const refhost::CallSite&, const std::string&, std::int32_t) override {
        return std::nullopt;
    }
    bool getDeviceValue(const refhost::CallSite&, const std::string&, const std::string&, const StoreValue&) override {
        return false;
    }

    bool accept = true;
    std::vector<std::string> prompts;
};

}  // namespace support
