#include "refhost/json_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "refhost/bad_input.hpp"

namespace refhost {

namespace {

// Whether arrays and objects nest deeper than deepestJsonNesting, strings
// passed over. A scan before the parse: the parser's own callbacks could count
// the depth, but they make an array of objects cost time quadratic in its length.
bool nestsTooDeep(const std::string& text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepestJsonNesting) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace

nlohmann::json parseJsonText(const std::string& text, const std::string& source) {
    const auto invalid = [&](const std::string& why) {
        return BadInput(shownText(source) + " is not valid JSON: " + why);
    };
    // The parser takes a NUL byte for the end of the input and would ignore what follows.
    if (const auto nul = text.find('\0'); nul != std::string::npos) {
        throw invalid("a NUL byte at offset " + std::to_string(nul));
    }
    if (nestsTooDeep(text)) {
        throw invalid("arrays and objects nest deeper than " + std::to_string(deepestJsonNesting) + " levels");
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // The library's messages start with its own error id, "[json.exception.parse_error.101] ",
        // and quote the bytes last read as they are.
        const std::string what = error.what();
        const auto idEnd = what.find("] ");
        throw invalid(printableText(
            what.starts_with("[json.exception.") && idEnd != std::string::npos ? what.substr(idEnd + 2) : what));
    }
}

std::string readInputFile(const std::string& path) {
    const auto cannotRead = [&](const std::string& why) {
        return BadInput("cannot read " + shownText(path) + ": " + why);
    };
    if (path.empty()) {
        throw BadInput("cannot read \"\": an empty path names no file");
    }
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw cannotRead("it is a directory");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw cannotRead(std::strerror(errno));
    }
    // In pieces up to one byte past the limit: a device that never ends (/dev/zero) is refused as soon.
    std::string text;
    std::array<char, 65536> piece{};
    while (in && text.size() <= largestInputFile) {
        in.read(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), largestInputFile + 1 - text.size())));
        text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        throw cannotRead(std::strerror(errno));
    }
    if (text.size() > largestInputFile) {
        throw cannotRead("it is larger than " + std::to_string(largestInputFile >> 20) +
                         " MiB, the most a file given to the host may have");
    }
    return text;
}

nlohmann::json readJsonFile(const std::string& path) { return parseJsonText(readInputFile(path), path); }

}  // namespace refhost
