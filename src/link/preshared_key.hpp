// The pre-shared key of secured HART-IP sessions: an identity (text) and a
// key of 16 to 64 bytes (connect/key_file.hpp reads it). The key is wiped
// when it goes and never appears in a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devicelink {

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

// Overwrites the bytes in a way the compiler may not drop as a dead store.
void wipe(std::vector<std::uint8_t>& bytes);

}  // namespace devicelink
