/*
 * Holds a key's identity and bytes; the destructor zeroes the bytes in place with one volatile
 * write each.
 */
#include "link/preshared_key.hpp"

#include <utility>

namespace devicelink {

void wipe(std::vector<std::uint8_t>& bytes) {
    volatile std::uint8_t* byte = bytes.data();
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        byte[index] = 0;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic): a volatile write per byte
    }
}

PresharedKey::PresharedKey(std::string identity, std::vector<std::uint8_t> key)
    : identity_(std::move(identity)), key_(std::move(key)) {}

// Each copy wipes its own bytes when it goes.
PresharedKey::~PresharedKey() { wipe(key_); }

}  // namespace devicelink
