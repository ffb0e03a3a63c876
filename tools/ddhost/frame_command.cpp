/*
 * Parses the arguments of `frame encode` and `frame decode` and runs the command codec against a
 * session that describes every registered item with the given values applied, with no device
 * involved. Encode splits COMMAND[/TRANSACTION], picks the transaction and prints the request
 * frame as hex. Decode parses hex, picks the medium from the first byte, refuses request frames
 * and reads the reply through the described transaction when the command has one. Argument errors
 * become refhost::BadInput, frame errors hart::FrameError.
 */
#include "tools/ddhost/frame_command.hpp"

#include <ostream>
#include <stdexcept>

#include "hart/bytes.hpp"
#include "hart/frame.hpp"
#include "hart/numbers.hpp"
#include "refhost/bad_input.hpp"
#include "refhost/codec.hpp"
#include "refhost/display.hpp"

namespace ddhost {
namespace {

using json = nlohmann::ordered_json;

// Parses a non-negative whole number: "7" gives 7, while "-1" or text that does not parse throws
// BadInput naming `what`.
int number(std::string_view text, const std::string& what) {
    const auto value = hart::wholeNumber<int>(text);
    if (!value || *value < 0) {
        throw refhost::BadInput(what + " must be a number, not \"" + std::string(text) + "\"");
    }
    return *value;
}

// The transaction a frame of `command` means: the one named, or the only one the command has.
int chosenTransaction(const refhost::CommandCodec& codec, int command, std::optional<int> named,
                      const std::string& howToName) {
    // A named transaction is returned unchecked; namedTransaction then checks that the description
    // has it.
    if (named) {
        return *named;
    }
    const auto numbers = codec.transactionNumbers(command);
    // With none named, a command with several transactions is ambiguous: transactions {0, 1} of
    // command 48 throw "command 48 has 2 transactions: name one, as 48/N". A command with none
    // yields 0, one with exactly one yields that number.
    if (numbers.size() > 1) {
        throw refhost::BadInput("command " + std::to_string(command) + " has " + std::to_string(numbers.size()) +
                                " transactions: name one, " + howToName);
    }
    return numbers.empty() ? 0 : numbers.front();
}

// The transaction the user named; one the description does not have is bad input.
const refhost::DescribedTransaction& namedTransaction(const refhost::CommandCodec& codec, int command, int number) {
    try {
        return codec.transaction(command, number);
    } catch (const std::invalid_argument& refusal) {
        throw refhost::BadInput(refusal.what());
    }
}

void encode(refhost::Session& session, const FrameOptions& options, std::ostream& out) {
    const refhost::CommandCodec codec(session);
    // For "48/1" slash is 2, so the command is parsed from "48" and the transaction from "1"; for
    // "48" slash is npos and substr(0, npos) keeps the whole text.
    const auto slash = options.target.find('/');
    const auto command = number(options.target.substr(0, slash), "the command");
    std::optional<int> named;
    if (slash != std::string::npos) {
        named = number(options.target.substr(slash + 1), "the transaction");
    }
    const auto& transaction = namedTransaction(
        codec, command, chosenTransaction(codec, command, named, "as " + std::to_string(command) + "/N"));
    hart::Frame frame;
    // Every value here is the user's, so a value the request cannot carry is bad input.
    try {
        // The request goes to the address the described session gives, not to one taken from the
        // command line.
        frame = codec.requestFrame(transaction, refhost::describedDeviceAddress(session));
    } catch (const std::invalid_argument& refusal) {
        throw refhost::BadInput(refusal.what());
    }
    out << hart::toHex(hart::encodeFrame(frame)) << "\n";
}

void decode(refhost::Session& session, const FrameOptions& options, std::ostream& out) {
    hart::Bytes bytes;
    try {
        bytes = hart::fromHex(options.target);
    } catch (const std::invalid_argument& error) {
        // Hex that does not parse is reported as a frame error, so it takes the same path as a
        // frame that does not decode.
        throw hart::FrameError(std::string("no frame in hex: ") + error.what());
    }
    // A frame that begins with the preamble byte is read as serial, anything else, an empty string
    // included, as IP.
    const auto medium = !bytes.empty() && bytes[0] == hart::preamble ? hart::Medium::serial : hart::Medium::ip;
    const auto frame = hart::decodeFrame(bytes, medium);
    if (!frame.fromDevice()) {
        throw hart::FrameError("a request frame (command " + std::to_string(frame.command) +
                               "): frame decode reads what a device sends");
    }
    const refhost::CommandCodec codec(session);
    refhost::ReplyReading reading;
    const refhost::DescribedTransaction* transaction = nullptr;
    // A command the description lacks is still reported: response code, device status and a
    // generic meaning come from the frame alone, and no fields are read.
    if (codec.transactionNumbers(frame.command).empty()) {
        reading.responseCode = frame.responseCode;
        reading.deviceStatus = frame.deviceStatus;
        reading.meaning = hart::responseMeaning(frame.responseCode, {});
    } else {
        transaction = &namedTransaction(
            codec, frame.command, chosenTransaction(codec, frame.command, options.transaction, "with --transaction N"));
        reading = refhost::CommandCodec::readReply(*transaction, frame.responseCode, frame.deviceStatus, frame.data);
    }
    // For a communication error the status byte is not reported: JSON gives null and the text
    // leaves out the status line.
    const bool communicationError = hart::isCommunicationError(frame.responseCode);
    if (options.json) {
        json values = json::object();
        for (const auto& [field, value] : reading.fields) {
            // Constant fields are left out, and secret variables show the mask instead of their
            // value, in both outputs.
            if (!field->isConstant) {
                values[field->variable] =
                    refhost::isSecret(field->variable) ? json(refhost::maskedValue) : refhost::toJson(value);
            }
        }
        const json document = {{"format", 1},
                               {"command", frame.command},
                               {"response_code", frame.responseCode},
                               {"device_status", communicationError ? json(nullptr) : json(frame.deviceStatus)},
                               {"values", values}};
        // The replace error handler substitutes invalid UTF-8 in values instead of letting dump
        // throw.
        out << document.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
        return;
    }
    out << (frame.type == hart::FrameType::burst ? "burst frame" : "reply") << " from " << hart::describe(frame.address)
        << (frame.address.primaryMaster ? " to the primary master" : " to the secondary master") << "\n";
    out << "command " << static_cast<int>(frame.command);
    if (transaction != nullptr) {
        out << " (" << transaction->commandName << "), transaction " << transaction->number << "\n";
    } else {
        out << ": not in the description, data not decoded\n";
    }
    out << "response code " << static_cast<int>(frame.responseCode) << ": " << reading.meaning.text << " ("
        << hart::className(reading.meaning.responseClass) << ")\n";
    if (!communicationError) {
        out << "device status " << hart::hexNumber(frame.deviceStatus, 2) << ": "
            << hart::describeBits(frame.deviceStatus, hart::deviceStatusBits) << "\n";
    }
    // Said only for a described transaction; for an undescribed command the line above already
    // says the data was not decoded.
    if (transaction != nullptr && !reading.carriesData) {
        out << "no data to store\n";
    }
    for (const auto& [field, value] : reading.fields) {
        if (!field->isConstant) {
            const auto shown =
                refhost::isSecret(field->variable) ? std::string(refhost::maskedValue) : refhost::valueText(value);
            out << "  " << field->variable << " = " << shown << (field->info ? " (info)" : "") << "\n";
        }
    }
}

}  // namespace

CLI::App* addFrameCommand(CLI::App& app, FrameOptions& options) {
    auto* frame = app.add_subcommand("frame", "encode a request frame or decode a reply frame, without a device");
    frame->require_subcommand(1);
    auto* encodeCommand = frame->add_subcommand("encode", "print a command's request frame in hex");
    // Encode and decode share target, holding the command text or the hex frame; each subcommand's
    // callback records which one ran.
    encodeCommand->add_option("command", options.target, "COMMAND or COMMAND/TRANSACTION")->required();
    encodeCommand->add_option("--values", options.valuesFile, "JSON object of current variable values");
    encodeCommand->add_option("--set", options.settings, "set one current value, NAME=VALUE (wins over --values)");
    encodeCommand->callback([&options] { options.mode = FrameOptions::Mode::encode; });
    auto* decodeCommand = frame->add_subcommand("decode", "say what a reply frame means");
    decodeCommand->add_option("frame", options.target, "the frame in hex, from the preambles or the delimiter on")
        ->required();
    decodeCommand->add_option("--transaction", options.transaction, "the transaction of a command with several");
    decodeCommand->add_flag("--json", options.json, "print the meaning as JSON (format 1)");
    decodeCommand->callback([&options] { options.mode = FrameOptions::Mode::decode; });
    return frame;
}

void frameCommand(const refhost::Component& component, const FrameOptions& options, const refhost::Values& values,
                  std::ostream& out) {
    refhost::Session session(component);
    // The description is built before the values are applied, and both happen before encoding or
    // decoding reads the session.
    session.registerAll();
    session.describeRegisteredItems();
    refhost::applyValues(session, values);
    if (options.mode == FrameOptions::Mode::encode) {
        encode(session, options, out);
    } else {
        decode(session, options, out);
    }
}

}  // namespace ddhost
