/*
 * Wraps another transport to trace each exchange. The request is matched to a described
 * transaction before it is sent, and the masking decision taken for it carries over to its reply.
 * Replies are decoded only for the trace; the bytes returned are those of the inner transport. The
 * helpers below decide whether a frame's data fill, or merely resemble, a layout that holds a
 * secret field.
 */
#include "device/traced_transport.hpp"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "access/access_codes.hpp"
#include "hart/trace.hpp"

namespace refhost {
namespace {

static_assert(hart::maskedFieldValue == core::maskedValue, "a trace masks a secret as every other output does");

// Only variable fields count; a constant field is never treated as a secret.
bool isSecretField(const WireField& field) { return !field.isConstant && core::isSecret(field.variable); }

bool carriesSecret(const DescribedTransaction& transaction) {
    return std::any_of(transaction.request.fields.begin(), transaction.request.fields.end(), isSecretField) ||
           std::any_of(transaction.reply.fields.begin(), transaction.reply.fields.end(), isSecretField);
}

// The layout of a frame's data: a reply's layout starts with the two status bytes, which a frame keeps apart.
const WireLayout& layoutOf(const DescribedTransaction& transaction, const hart::Frame& frame) {
    return frame.fromDevice() ? transaction.reply : transaction.request;
}
// A reply's data start after the status bytes that its layout counts, so layout offsets are
// shifted by hart::statusSize; a request's offsets are not.
std::size_t statusBytes(const hart::Frame& frame) { return frame.fromDevice() ? hart::statusSize : 0; }

// Whether the data agree with every constant of the layout that they reach; one they do not reach may yet follow.
bool constantsAgree(const WireLayout& layout, std::size_t skipped, hart::ByteView data) {
    // Example: with skipped = 2, a constant at offset 5 is compared with data[3]. Constants at
    // offsets below 2 lie in the status bytes and are ignored, and those at or past the data's end
    // count as agreeing.
    return std::all_of(layout.fields.begin(), layout.fields.end(), [&](const WireField& field) {
        if (!field.isConstant || field.offset < skipped) {
            return true;
        }
        const auto at = field.offset - skipped;
        return at >= data.size() || data[at] == field.constant;
    });
}

// Whether the data are exactly the layout's bytes, constants included.
bool fills(const WireLayout& layout, std::size_t skipped, hart::ByteView data) {
    // Stricter than constantsAgree: the size must match exactly, so a frame cut short or too long
    // never fills.
    return layout.size == skipped + data.size() &&
           std::all_of(layout.fields.begin(), layout.fields.end(), [&](const WireField& field) {
               return !field.isConstant || field.offset < skipped || data[field.offset - skipped] == field.constant;
           });
}

// A frame error's reason without the byte values it names ("checksum 0x12, computed 0x34" tells of the bytes).
std::string withoutByteValues(const std::string& reason) {
    std::string text;
    // "checksum 0x12, computed 0x34" becomes "checksum 0x**, computed 0x**"; a 0x with no hex
    // digit after it stays as written.
    for (std::size_t at = 0; at < reason.size();) {
        if (reason.compare(at, 2, "0x") == 0 && at + 2 < reason.size() &&
            std::isxdigit(static_cast<unsigned char>(reason[at + 2])) != 0) {
            text += "0x**";
            at += 2;
            while (at < reason.size() && std::isxdigit(static_cast<unsigned char>(reason[at])) != 0) {
                ++at;
            }
        } else {
            text += reason[at++];
        }
    }
    return text;
}

}  // namespace

TracedTransport::TracedTransport(devicelink::Transport& inner, Session& session, std::ostream& out)
    : inner_(inner), codec_(session), out_(out) {}

std::optional<hart::Bytes> TracedTransport::exchange(const hart::Frame& request, std::chrono::milliseconds timeout) {
    // Looked up before sending, so that the request's line and the reply's masking rest on the
    // same transaction.
    const auto* transaction = transactionFor(request);
    const bool secret = traceRequest(request, transaction);
    auto reply = inner_.exchange(request, timeout);
    if (!reply) {
        out_ << "<- no answer within " << timeout.count() << " ms\n";
        return reply;
    }
    try {
        // The frame is decoded only for the trace, as an IP frame; a FrameError changes only the
        // line written, and the reply is returned as received.
        traceReply(request, hart::decodeFrame(*reply, hart::Medium::ip), transaction, secret);
    } catch (const hart::FrameError& error) {
        // Whose reply it was cannot be told: it may be a late one to an access-code request.
        out_ << "<- unreadable | " << hart::maskedBytes(reply->size()) << " | " << withoutByteValues(error.what())
             << "\n";
    }
    return reply;
}

const DescribedTransaction* TracedTransport::transactionFor(const hart::Frame& request) const {
    const DescribedTransaction* found = nullptr;
    // Unlike constantsAgree, a constant beyond the request's data makes the transaction no match.
    // The first match that carries a secret is returned at once; otherwise the first match is
    // returned, or null when none matches.
    for (const int number : codec_.transactionNumbers(request.command)) {
        const auto& transaction = codec_.transaction(request.command, number);
        const auto& fields = transaction.request.fields;
        const bool matches = std::all_of(fields.begin(), fields.end(), [&](const WireField& field) {
            return !field.isConstant ||
                   (field.offset < request.data.size() && request.data[field.offset] == field.constant);
        });
        if (!matches) {
            continue;
        }
        if (carriesSecret(transaction)) {
            return &transaction;
        }
        if (found == nullptr) {
            found = &transaction;
        }
    }
    return found;
}

bool TracedTransport::mayCarrySecret(const hart::Frame& frame) const {
    const auto numbers = codec_.transactionNumbers(frame.command);
    return std::any_of(numbers.begin(), numbers.end(), [&](int number) {
        const auto& transaction = codec_.transaction(frame.command, number);
        return carriesSecret(transaction) &&
               constantsAgree(layoutOf(transaction, frame), statusBytes(frame), frame.data);
    });
}

bool TracedTransport::traceRequest(const hart::Frame& request, const DescribedTransaction* transaction) {
    if (transaction != nullptr && carriesSecret(*transaction)) {
        // Fields are decoded, with the secret ones masked, only when the transaction has no defect
        // and the data fill its request layout exactly; otherwise the whole line is masked. Either
        // way the reply is then treated as secret.
        if (transaction->defect.empty() && fills(transaction->request, 0, request.data)) {
            traceFields(request, transaction);
        } else {
            out_ << hart::maskedTraceLine(request) << "\n";
        }
        return true;
    }
    if (mayCarrySecret(request)) {
        out_ << hart::maskedTraceLine(request) << "\n";
        return true;
    }
    traceFields(request, transaction);
    return false;
}

void TracedTransport::traceReply(const hart::Frame& request, const hart::Frame& reply,
                                 const DescribedTransaction* transaction, bool secret) {
    // A reply with another command number answers some other request, perhaps an earlier one for the code.
    if (reply.command != request.command) {
        out_ << hart::maskedTraceLine(reply) << "\n";
        return;
    }
    if (!secret && !mayCarrySecret(reply)) {
        traceFields(reply, transaction);
        return;
    }
    // A reply is decoded only when all five hold. An error-only reply fails carriesData, and a
    // secret flag raised through mayCarrySecret with a non-secret transaction fails carriesSecret,
    // so both are masked.
    const bool answersWithData =
        transaction != nullptr && transaction->defect.empty() && carriesSecret(*transaction) &&
        fills(transaction->reply, hart::statusSize, reply.data) &&
        CommandCodec::readReply(*transaction, reply.responseCode, reply.deviceStatus, reply.data).carriesData;
    if (answersWithData) {
        traceFields(reply, transaction);
    } else {
        out_ << hart::maskedTraceLine(reply) << "\n";
    }
}

void TracedTransport::traceFields(const hart::Frame& frame, const DescribedTransaction* transaction) {
    std::vector<hart::TraceField> fields;
    // With no transaction, or a defective one, the line carries no decoded fields.
    if (transaction != nullptr && transaction->defect.empty()) {
        fields = CommandCodec::traceFields(*transaction, frame);
    }
    out_ << hart::traceLine(frame, fields, core::secretVariables) << "\n";
}

}  // namespace refhost
