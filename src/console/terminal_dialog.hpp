// The user dialog of a method run on a terminal: prompts in English, option
// lists numbered from 1, numbers typed in; "q" or the end of the input
// cancels, which aborts the run. A stop asked for (interruption.hpp) while it
// waits for a line throws Interrupted instead.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "refhost/method_run.hpp"
#include "refhost/session.hpp"

namespace refhost {

class TerminalDialog final : public Dialog {
public:
    // How a Delay waits; a test passes one that does not.
    using Wait = std::function<void(std::int32_t seconds)>;

    TerminalDialog(Session& session, std::istream& in, std::ostream& out, Wait wait);

    bool acknowledge(const CallSite& site, const std::string& prompt) override;
    bool delay(const CallSite& site, std::int32_t seconds, const std::string& prompt) override;
    bool displayResponseStatus(const CallSite& site, std::int16_t command, std::int16_t responseCode) override;
    std::optional<std::int32_t> selectFromList(const CallSite& site, const std::string& prompt,
                                               const std::vector<std::string>& options) override;
    std::optional<LocalInput> getLocalValue(const CallSite& site, const std::string& prompt,
                                            std::int32_t current) override;
    bool getDeviceValue(const CallSite& site, const std::string& prompt, const std::string& variable,
                        const StoreValue& store) override;
    void tell(const std::string& message) override;

private:
    // The next line typed, or nothing when the user cancels ("q" or end of input).
    std::optional<std::string> ask(const std::string& question);
    std::optional<std::int32_t> askNumber(const std::string& question, std::int32_t lowest, std::int32_t highest);

    Session& session_;
    std::istream& in_;
    std::ostream& out_;
    Wait wait_;
};

}  // namespace refhost
