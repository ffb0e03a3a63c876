/*
 * Passes requests and replies through another transport unchanged and writes a trace line for
 * each. A request is traced with the transaction the codec describes for it. Its reply is decoded
 * and traced with that same transaction only when the reply's command matches. The secret names
 * mask fields in the trace lines and the whole hex of an undecodable reply.
 */
#include "refhost/traced_transport.hpp"

#include <algorithm>
#include <ostream>

namespace refhost {
namespace {

// As many masked bytes as `count`, the way a trace line shows them: "** **".
std::string maskedBytes(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // One space between groups and none leading: 3 gives "** ** **", 0 an empty text.
        text += i == 0 ? "**" : " **";
    }
    return text;
}

}  // namespace

TracedTransport::TracedTransport(devicelink::Transport& inner, Session& session, std::vector<std::string> secrets,
                                 std::ostream& out)
    : inner_(inner), codec_(session), secrets_(std::move(secrets)), out_(out) {}

std::optional<hart::Bytes> TracedTransport::exchange(const hart::Frame& request, std::chrono::milliseconds timeout) {
    const auto* transaction = transactionFor(request);
    trace(request, transaction);
    auto reply = inner_.exchange(request, timeout);
    if (!reply) {
        // A missing reply is returned as is after its line, with nothing decoded.
        out_ << "<- no answer within " << timeout.count() << " ms\n";
        return reply;
    }
    try {
        const auto frame = hart::decodeFrame(*reply, hart::Medium::ip);
        // A reply with another command is traced without fields, since the request's transaction
        // would describe the wrong layout.
        trace(frame, frame.command == request.command ? transaction : nullptr);
    } catch (const hart::FrameError& error) {
        // For a secret-carrying transaction, only the byte count of an undecodable reply shows.
        const bool secret = transaction != nullptr && carriesSecret(*transaction);
        out_ << "<- unreadable | " << (secret ? maskedBytes(reply->size()) : hart::toHex(*reply)) << " | "
             << error.what() << "\n";
    }
    return reply;
}

const DescribedTransaction* TracedTransport::transactionFor(const hart::Frame& request) const {
    const DescribedTransaction* found = nullptr;
    for (const int number : codec_.transactionNumbers(request.command)) {
        const auto& transaction = codec_.transaction(request.command, number);
        const auto& fields = transaction.request.fields;
        const bool matches = std::all_of(fields.begin(), fields.end(), [&](const WireField& field) {
            // Only constant fields must match, and a constant whose offset lies past the request
            // data fails rather than being read.
            return !field.isConstant ||
                   (field.offset < request.data.size() && request.data[field.offset] == field.constant);
        });
        if (!matches) {
            continue;
        }
        // A secret-carrying match wins at once. Otherwise the first match in transactionNumbers
        // order is kept, and null when none matches.
        if (carriesSecret(transaction)) {
            return &transaction;
        }
        if (found == nullptr) {
            found = &transaction;
        }
    }
    return found;
}

bool TracedTransport::carriesSecret(const DescribedTransaction& transaction) const {
    const auto secret = [&](const WireField& field) {
        // Only non-constant fields naming a secret count. One in the request or the reply is
        // enough.
        return !field.isConstant && std::find(secrets_.begin(), secrets_.end(), field.variable) != secrets_.end();
    };
    return std::any_of(transaction.request.fields.begin(), transaction.request.fields.end(), secret) ||
           std::any_of(transaction.reply.fields.begin(), transaction.reply.fields.end(), secret);
}

void TracedTransport::trace(const hart::Frame& frame, const DescribedTransaction* transaction) {
    std::vector<hart::TraceField> fields;
    // A transaction with a recorded defect gives no decoded fields, so the line shows the frame
    // alone.
    if (transaction != nullptr && transaction->defect.empty()) {
        fields = CommandCodec::traceFields(*transaction, frame);
    }
    const std::vector<std::string_view> masked(secrets_.begin(), secrets_.end());
    out_ << hart::traceLine(frame, fields, masked) << "\n";
}

}  // namespace refhost
