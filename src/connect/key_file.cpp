/*
 * Loads the pre-shared key of a secured session. It checks the identity's length, then requires a
 * regular file that group and others can neither read, write nor run. It reads the file whole,
 * strips blank space around the text and decodes the hex digits into bytes, whose count must fit
 * the key limits. The file text is overwritten with zeros after decoding, whether decoding
 * succeeds or throws std::invalid_argument. The key bytes are wiped before a wrong-length error is
 * thrown.
 */
#include "connect/key_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hart/bytes.hpp"
#include "refhost/bad_input.hpp"

namespace devicelink {

using refhost::BadInput;
using refhost::shownText;

namespace {

constexpr std::size_t longestIdentity = 128;

// Keeps only the permission bits and adds a leading 0, so a mode of 0100644 prints as "0644".
std::string octal(mode_t mode) {
    std::ostringstream text;
    text << '0' << std::oct << (mode & 0777U);
    return text.str();
}

}  // namespace

PresharedKey readPresharedKey(const std::string& identity, const std::string& path) {
    // An identity of 1 to 128 characters passes. An empty one, or one of 129 characters, is
    // refused before the file is touched.
    if (identity.empty() || identity.size() > longestIdentity) {
        throw BadInput("the key identity " + shownText(identity) + " must have 1 to " +
                       std::to_string(longestIdentity) + " characters");
    }
    const auto named = "key file " + shownText(path);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw BadInput("cannot read " + named + ": " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw BadInput(named + " is no regular file");
    }
    // S_IRWXG | S_IRWXO is 077, so modes 0600 and 0400 pass while 0640 and 0604 are refused.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        throw BadInput(named + " may be read or written by others (mode " + octal(status.st_mode) +
                       "); make it the owner's alone: chmod 600 " + shownText(path));
    }
    std::ifstream file(path);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that failed to open leaves failbit set without eofbit, and it is refused here.
    if (!file.good() && !file.eof()) {
        throw BadInput("cannot read " + named);
    }
    std::vector<std::uint8_t> key;
    try {
        // Leading and trailing blank space (the newline an editor or `echo` adds) is no part of the key.
        const auto first = text.find_first_not_of(" \t\r\n");
        // With only blank space, first is npos and an empty view goes to fromHex. Otherwise "
        // ab\n" gives first 2 and last 3, so the two digits "ab" are decoded.
        const auto last = text.find_last_not_of(" \t\r\n");
        key = hart::fromHex(first == std::string::npos ? std::string_view{}
                                                       : std::string_view(text).substr(first, last - first + 1));
    } catch (const std::invalid_argument&) {
        std::fill(text.begin(), text.end(), '\0');
        throw BadInput(named + " must hold the key as hexadecimal digits, two per byte");
    }
    std::fill(text.begin(), text.end(), '\0');
    // The size is saved before wipe because the message reports it after the bytes are cleared.
    if (key.size() < shortestKey || key.size() > longestKey) {
        const auto size = key.size();
        wipe(key);
        throw BadInput(named + " holds a key of " + std::to_string(size) + " bytes; a key has " +
                       std::to_string(shortestKey) + " to " + std::to_string(longestKey) + " bytes (" +
                       std::to_string(shortestKey * 2) + " to " + std::to_string(longestKey * 2) + " hex digits)");
    }
    return {identity, std::move(key)};
}

}  // namespace devicelink
