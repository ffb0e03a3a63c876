// The pre-shared key of secured HART-IP sessions: an identity (text) and a
// key of 16 to 64 bytes, read from a file that holds the key as hexadecimal
// digits and that only its owner may read. The key is wiped when it goes and
// never appears in a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace refhost {

class PresharedKey {
public:
    PresharedKey(std::string identity, std::vector<std::uint8_t> key);
    PresharedKey(const PresharedKey&) = default;
    PresharedKey& operator=(const PresharedKey&) = default;
    PresharedKey(PresharedKey&&) = default;
    PresharedKey& operator=(PresharedKey&&) = default;
    ~PresharedKey();

    [[nodiscard]] const std::string& identity() const { return identity_; }
    [[nodiscard]] const std::vector<std::uint8_t>& key() const { return key_; }

private:
    std::string identity_;
    std::vector<std::uint8_t> key_;
};

inline constexpr std::size_t shortestKey = 16;
inline constexpr std::size_t longestKey = 64;

// Throws BadInput naming the file (never its content) when it cannot be read,
// when its group or others may read it, when it holds no hexadecimal key or a
// key of another length; and naming the identity when it is empty or longer
// than 128 characters.
PresharedKey readPresharedKey(const std::string& identity, const std::string& path);

}  // namespace refhost
