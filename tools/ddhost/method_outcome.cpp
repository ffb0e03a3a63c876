/*
 * Turns the JSON result of a method run into what the user is told afterwards. writtenByRun goes
 * through the recorded calls, keeps those that send a command, looks up the transaction through
 * the session's codec, and for write transactions collects the labels of the request's variable
 * fields. outcomeLine computes the method's attributes to find its label, then joins it with the
 * run's reports and the cancel flag.
 */
#include "tools/ddhost/method_outcome.hpp"

#include <algorithm>

#include "refhost/codec.hpp"
#include "refhost/display.hpp"
#include "refhost/objects.hpp"
#include "refhost/texts.hpp"

namespace ddhost {

namespace {

// "Security locking (manu_alarm_enable_code)"; empty for a variable without a label, a helper of the host's
// (the unit a request carries along).
std::string labelOf(refhost::Session& session, const std::string& variable) {
    // The label's English section is used. An unlabelled variable gives an empty string, which
    // writtenByRun takes as a sign to skip it.
    const auto described = session.describeVariable(variable);
    const auto label = described->label ? refhost::languageSection(*described->label, "en") : "";
    return label.empty() ? "" : label + " (" + variable + ")";
}

}  // namespace

std::vector<std::string> writtenByRun(refhost::Session& session, const nlohmann::ordered_json& result) {
    const refhost::CommandCodec codec(session);
    std::vector<std::string> written;
    for (const auto& call : result["calls"]) {
        const auto& op = call["op"];
        // Only these operations carry a command to the device; all other calls are ignored.
        if (op != "Send" && op != "SendTrans" && op != "SendCommandTrans") {
            continue;
        }
        const auto& args = call["args"];
        const auto command = args.at(0).get<int>();
        const auto numbers = codec.transactionNumbers(command);
        // A second integer argument names the transaction. Without it the command must have
        // exactly one transaction to be unambiguous: a command with transactions {0, 1} and no
        // number is skipped.
        const bool named = args.size() > 1 && args.at(1).is_number_integer();
        if (numbers.empty() || (!named && numbers.size() != 1)) {
            continue;
        }
        const auto number = named ? args.at(1).get<int>() : numbers.front();
        // A named number that is not among the command's transactions is skipped instead of being
        // looked up.
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
            continue;
        }
        const auto& transaction = codec.transaction(command, number);
        if (transaction.operation != host::operationWrite) {
            continue;
        }
        for (const auto& field : transaction.request.fields) {
            // Constant fields carry no variable of the device.
            if (field.isConstant) {
                continue;
            }
            const auto label = labelOf(session, field.variable);
            // The linear search keeps each label once, at its first place, so the order is the
            // order sent.
            if (!label.empty() && std::find(written.begin(), written.end(), label) == written.end()) {
                written.push_back(label);
            }
        }
    }
    return written;
}

std::string outcomeLine(refhost::Session& session, const std::string& method, const nlohmann::ordered_json& result,
                        bool cancelled) {
    host::Ref<host::IDDMethod> object = session.model.objects().newMethod();
    session.dataModel().ComputeMethodAttrs(session.kernel, session.model, method, object);
    // The dynamic_cast to a reference throws std::bad_cast if the computed object is not a
    // refhost::Method.
    const auto& described = dynamic_cast<const refhost::Method&>(*object);
    const auto label = refhost::languageSection(described.label.value_or(method), "en");
    std::string failure;
    for (const auto& report : result["reports"]) {
        failure += (failure.empty() ? "" : "; ") + report.get<std::string>();
    }
    // A failure takes precedence over a cancellation. For example, reports ["A", "B"] give
    // "failed: A; B" even when the user also cancelled.
    const auto ending = !failure.empty() ? "failed: " + failure : cancelled ? std::string("cancelled") : "done";
    return label + ": " + ending;
}

}  // namespace ddhost
