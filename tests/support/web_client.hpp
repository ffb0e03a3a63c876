// A plain HTTP/1.1 client and a page's WebSocket, as far as the tests of the
// browser face need them: one request a connection, text messages read.
#pragma once

#include <asio.hpp>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

using asio::ip::tcp;

// Filled in two steps: replyHead gives the status and headers, and the caller adds the body; a
// header that comes twice keeps only its last value, since the map entry is overwritten.
struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// Each character goes through unsigned char because std::tolower is undefined for negative values
// other than EOF, which a plain char above 0x7F would give.
inline std::string lowerCase(std::string text) {
    for (auto& character : text) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return text;
}

// The status line and headers of a reply.
inline HttpReply replyHead(std::string_view head) {
    HttpReply reply;
    // The code is the three characters after the first space: in "HTTP/1.1 101 Switching
    // Protocols" the space is at 8, so "101" is parsed; std::stoi throws if they are not digits.
    reply.status = std::stoi(std::string(head.substr(head.find(' ') + 1, 3)));
    auto rest = head.substr(head.find("\r\n") + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const auto line = rest.substr(0, end);
        if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            // The value starts two characters past the colon, so one space after the colon is
            // expected: "Upgrade: websocket" gives "websocket". A line without a colon is skipped.
            reply.headers[lowerCase(std::string(line.substr(0, colon)))] = std::string(line.substr(colon + 2));
        }
        // Callers cut the head before its blank line, so the last header has no CRLF; npos then
        // empties rest and ends the loop.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    }
    return reply;
}

// Host is added only when no header is named exactly "Host"; the comparison is case-sensitive. A
// non-empty body is always sent as JSON with its length.
inline std::string requestText(const std::string& method, const std::string& target, std::uint16_t port,
                               const Headers& headers, const std::string& body) {
    std::string text = method + " " + target + " HTTP/1.1\r\n";
    bool hostGiven = false;
    for (const auto& [name, value] : headers) {
        text += name + ": " + value + "\r\n";
        hostGiven = hostGiven || name == "Host";
    }
    if (!hostGiven) {
        text += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    }
    if (!body.empty()) {
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    // Connection: close comes last, so the server ends the connection after its reply; httpRequest
    // reads until that close, and LiveSocket finds this header and replaces it.
    return text + "Connection: close\r\n\r\n" + body;
}

inline HttpReply httpRequest(std::uint16_t port, const std::string& method, const std::string& target,
                             const Headers& headers = {}, const std::string& body = "") {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(socket, asio::buffer(requestText(method, target, port, headers, body)));
    std::string received;
    asio::error_code error;
    // Reading runs until the server closes; the end-of-file that error then holds is the expected
    // end, so it is not checked.
    asio::read(socket, asio::dynamic_buffer(received), error);
    const auto headEnd = received.find("\r\n\r\n");
    auto reply = replyHead(std::string_view(received).substr(0, headEnd));
    // The head is all before the first blank line, and the body starts four bytes later, past
    // "\r\n\r\n".
    reply.body = received.substr(headEnd + 4);
    return reply;
}

// A page's WebSocket: the upgrade's reply, then the server's text messages one by one.
class LiveSocket {
public:
    LiveSocket(std::uint16_t port, const Headers& headers) : socket_(io_) {
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
        Headers upgrade{{"Upgrade", "websocket"},
                        {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                        {"Sec-WebSocket-Version", "13"}};
        upgrade.insert(upgrade.end(), headers.begin(), headers.end());
        auto text = requestText("GET", "/api/live", port, upgrade, "");
        // 17 is the length of "Connection: close", so exactly that header is swapped for the
        // upgrade.
        text.replace(text.find("Connection: close"), 17, "Connection: Upgrade");
        asio::write(socket_, asio::buffer(text));
        // read_until may read beyond the head; length includes the four-byte delimiter, so length
        // - 4 leaves just the head, and the bytes past it stay in buffer_ as the start of the
        // first message.
        const auto length = asio::read_until(socket_, asio::dynamic_buffer(buffer_), "\r\n\r\n");
        reply = replyHead(std::string_view(buffer_).substr(0, length - 4));
        buffer_.erase(0, length);
    }

    std::string nextMessage() {
        const auto header = take(2);
        // Only the low seven bits of the second byte are read as the length; the first byte is not
        // examined. 126 means a 16-bit big-endian length follows, 127 a 64-bit one: 0x7E then 0x01
        // 0x00 gives 256.
        std::size_t size = static_cast<unsigned char>(header[1]) & 0x7FU;
        if (size == 126) {
            const auto extended = take(2);
            size = (static_cast<std::size_t>(static_cast<unsigned char>(extended[0])) << 8U) |
                   static_cast<unsigned char>(extended[1]);
        } else if (size == 127) {
            const auto extended = take(8);
            size = 0;
            for (const auto byte : extended) {
                size = (size << 8U) | static_cast<unsigned char>(byte);
            }
        }
        return take(size);
    }

    HttpReply reply;

private:
    std::string take(std::size_t count) {
        // Only the shortfall is asked for, and at least that much is read; whatever arrives beyond
        // it stays buffered for the next call.
        if (buffer_.size() < count) {
            asio::read(socket_, asio::dynamic_buffer(buffer_), asio::transfer_at_least(count - buffer_.size()));
        }
        auto taken = buffer_.substr(0, count);
        buffer_.erase(0, count);
        return taken;
    }

    asio::io_context io_;
    tcp::socket socket_;
    std::string buffer_;
};

}  // namespace support
