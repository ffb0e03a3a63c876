// A transport that writes every frame it passes, both ways, as one line of
// hex and decoded fields (hart/trace.hpp), and otherwise changes nothing.
//
// A request is matched to its described transaction by command and by the
// constants of the request (the index of commands 144 and 145); its reply is
// decoded with the same transaction. Secrets never show: in a transaction
// that carries one of the secret variables (the access code), those fields'
// bytes and values are masked, and so is every byte of a reply to it that
// cannot be decoded. Where several transactions share a command and its
// constants, one that carries a secret is taken, so that its bytes are masked
// whichever of them was meant.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "link/transport.hpp"
#include "refhost/codec.hpp"

namespace refhost {

class TracedTransport : public devicelink::Transport {
public:
    TracedTransport(devicelink::Transport& inner, Session& session, std::vector<std::string> secrets,
                    std::ostream& out);

    std::optional<hart::Bytes> exchange(const hart::Frame& request, std::chrono::milliseconds timeout) override;
    void setRequestPreambles(const hart::Address& address, std::size_t count) override {
        inner_.setRequestPreambles(address, count);
    }
    [[nodiscard]] std::string name() const override { return inner_.name(); }

private:
    [[nodiscard]] const DescribedTransaction* transactionFor(const hart::Frame& request) const;
    [[nodiscard]] bool carriesSecret(const DescribedTransaction& transaction) const;
    void trace(const hart::Frame& frame, const DescribedTransaction* transaction);

    devicelink::Transport& inner_;
    CommandCodec codec_;
    std::vector<std::string> secrets_;
    std::ostream& out_;
};

}  // namespace refhost
