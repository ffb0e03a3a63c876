// A transport that writes every frame it passes, both ways, as one line of
// hex and decoded fields (hart/trace.hpp), and otherwise changes nothing.
//
// A request is matched to its described transaction by command and by the
// constants of the request (the index of commands 144 and 145); its reply is
// decoded with the same transaction. Where several transactions share a
// command and its constants, one that carries a secret is taken.
//
// Secrets (access/access_codes.hpp) never show. What is masked follows from the
// request: in a frame of a transaction that carries a secret, those fields'
// bytes and values are masked. Where a frame cannot be told apart from one
// that carries a secret, every data byte is masked and no field is decoded:
// a request or reply of such a transaction that is cut short or too long, a
// reply to it that carries only an error, a frame whose constants agree with
// such a transaction as far as its data reach, a reply with another command
// number than its request, and a reply that does not parse (whose reason then
// shows no byte values either).
#pragma once

#include <iosfwd>
#include <string>

#include "link/transport.hpp"
#include "refhost/codec.hpp"

namespace refhost {

class TracedTransport : public devicelink::Transport {
public:
    TracedTransport(devicelink::Transport& inner, Session& session, std::ostream& out);

    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) override;
    void setRequestPreambles(const hart::Address& address, std::size_t count) override {
        inner_.setRequestPreambles(address, count);
    }
    [[nodiscard]] std::string name() const override { return inner_.name(); }

private:
    [[nodiscard]] const DescribedTransaction* transactionFor(const hart::Frame& request) const;
    // Whether some transaction of the frame's command that carries a secret agrees with the frame's data.
    [[nodiscard]] bool mayCarrySecret(const hart::Frame& frame) const;
    // The request's line; whether its reply is to be treated as one that carries a secret.
    bool traceRequest(const hart::Frame& request, const DescribedTransaction* transaction);
    void traceReply(const hart::Frame& request, const hart::Frame& reply, const DescribedTransaction* transaction,
                    bool secret);
    void traceFields(const hart::Frame& frame, const DescribedTransaction* transaction);

    devicelink::Transport& inner_;
    CommandCodec codec_;
    std::ostream& out_;
};

}  // namespace refhost
