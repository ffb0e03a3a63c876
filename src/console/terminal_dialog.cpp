/*
 * Runs a method's user dialog over a pair of streams: each prompt is written out and answered by
 * one typed line, and "q" or the end of input counts as a cancel. ask is the only place that reads
 * input, and askNumber repeats it until a whole number in range arrives. The acknowledge, list,
 * local-value and device-value prompts are all built on these two. getDeviceValue first shows what
 * the device reports for the variable through reportedValue. It then passes each typed line to the
 * caller's store until one is accepted or the user cancels.
 */
#include "console/terminal_dialog.hpp"

#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "device/device_session.hpp"
#include "hart/numbers.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/describe.hpp"
#include "refhost/display.hpp"
#include "refhost/interruption.hpp"
#include "refhost/texts.hpp"

namespace refhost {
namespace {

// What the device reports for the variable. A value the host holds only as its own (unread, or an edit the
// device has not taken, such as one it refused) is read from the device first; the host's edit stays.
// Empty when the device does not give it.
Variant reportedValue(Variable& variable) {
    // A variable with no source, or one already current, is returned as it is held, with no device
    // read.
    if (variable.source == nullptr || variable.state == ValueState::current) {
        return variable.value;
    }
    // The held value and whether it was an edit are saved before the state is set to unread, so
    // that get_Value goes to the device. An edit is put back on both the normal and the NoAnswer
    // path, so the user's pending value outlives the read.
    const auto held = variable.value;
    const bool edited = variable.state == ValueState::edited;
    variable.state = ValueState::unread;
    Variant reported;
    try {
        static_cast<void>(variable.get_Value());
        // Only a read that leaves the state current counts as reported; any other outcome leaves
        // the result empty.
        if (variable.state == ValueState::current) {
            reported = variable.value;
        }
    } catch (const NoAnswer&) {
        if (edited) {
            variable.edit(held);
        }
        throw;  // a device that has gone silent ends the run
    } catch (const DeviceError&) {
        // A refused read: the prompt says the value was not read.
    }
    if (edited) {
        variable.edit(held);
    }
    return reported;
}

}  // namespace

TerminalDialog::TerminalDialog(Session& session, std::istream& in, std::ostream& out, Wait wait)
    : session_(session), in_(in), out_(out), wait_(std::move(wait)) {}

std::optional<std::string> TerminalDialog::ask(const std::string& question) {
    // stopPoint is checked before the prompt and again after a failed read. A stop asked for while
    // waiting is therefore seen before the failed read is taken as a cancel.
    stopPoint();
    out_ << question << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
        out_ << "\n";
        stopPoint();  // a signal broke into the read
        return std::nullopt;
    }
    // Drops a trailing carriage return from CRLF input, so "q\r" still cancels.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line == "q" ? std::nullopt : std::optional(line);
}

std::optional<std::int32_t> TerminalDialog::askNumber(const std::string& question, std::int32_t lowest,
                                                      std::int32_t highest) {
    for (;;) {
        const auto line = ask(question);
        if (!line) {
            return std::nullopt;
        }
        // Parsing as 64-bit lets the bounds check reject numbers outside int32 instead of
        // overflowing. For example, "3000000000" fails against highest 2147483647, and the hint is
        // printed before asking again.
        const auto number = hart::wholeNumber<std::int64_t>(*line);
        if (number && *number >= lowest && *number <= highest) {
            return static_cast<std::int32_t>(*number);
        }
        out_ << "Please enter a whole number from " << lowest << " to " << highest << ".\n";
    }
}

bool TerminalDialog::acknowledge(const CallSite& /*site*/, const std::string& prompt) {
    out_ << prompt << "\n";
    return ask("[Enter: OK, q: cancel] ").has_value();
}

bool TerminalDialog::delay(const CallSite& /*site*/, std::int32_t seconds, const std::string& prompt) {
    out_ << prompt << " (" << seconds << " s)\n" << std::flush;
    // The wait goes through wait_, so a test can pass one that returns at once; the delay itself
    // always reports success.
    wait_(seconds);
    return true;
}

void TerminalDialog::tell(const std::string& message) { out_ << message << "\n" << std::flush; }

bool TerminalDialog::displayResponseStatus(const CallSite& /*site*/, std::int16_t command, std::int16_t responseCode) {
    out_ << "Command " << command << ", response code " << responseCode << ": "
         << responseCodeText(session_, command, responseCode) << "\n";
    return ask("[Enter: OK, q: cancel] ").has_value();
}

std::optional<std::int32_t> TerminalDialog::selectFromList(const CallSite& /*site*/, const std::string& prompt,
                                                           const std::vector<std::string>& options) {
    out_ << prompt << "\n";
    for (std::size_t i = 0; i < options.size(); ++i) {
        out_ << "  " << i + 1 << ") " << options[i] << "\n";
    }
    const auto count = static_cast<std::int32_t>(options.size());
    // Options are shown from 1 and the answer is turned back into a zero-based index: choosing 2
    // of three returns 1. With an empty list, count is 0 and lowest 1 exceeds highest, so only a
    // cancel ends the loop.
    const auto choice = askNumber("Choose 1-" + std::to_string(count) + " (q: cancel): ", 1, count);
    return choice ? std::optional(*choice - 1) : std::nullopt;
}

std::optional<Dialog::LocalInput> TerminalDialog::getLocalValue(const CallSite& /*site*/, const std::string& prompt,
                                                                std::int32_t /*current*/) {
    out_ << prompt << "\n";
    const auto number = askNumber("Number (q: cancel): ", std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
    // The whole int32 range is accepted, the current value is ignored, and the number is returned
    // with 0 as the first field of LocalInput.
    return number ? std::optional(LocalInput{0, number}) : std::nullopt;
}

bool TerminalDialog::getDeviceValue(const CallSite& /*site*/, const std::string& prompt, const std::string& variable,
                                    const StoreValue& store) {
    out_ << prompt << "\n";
    auto& held = session_.variable(variable);
    // Without a source the variable "has no value"; with a source but an empty report, the device
    // did not give it.
    if (const auto reported = reportedValue(held); reported.isEmpty()) {
        out_ << variable << (held.source == nullptr ? " has no value" : " is not read: the device did not give it")
             << "\n";
    } else {
        // Secret variables are shown only as the mask, never as their value.
        out_ << variable << " is now " << (isSecret(variable) ? std::string(maskedValue) : toJson(reported).dump())
             << "\n";
    }
    for (;;) {
        const auto line = ask("New value (q: cancel): ");
        if (!line) {
            return false;
        }
        try {
            // store signals a rejected line with BadInput, whose message is shown before asking
            // again; any other exception leaves the dialog.
            store(*line);
            return true;
        } catch (const BadInput& error) {
            out_ << error.what() << "\n";
        }
    }
}

}  // namespace refhost
