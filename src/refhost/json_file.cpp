#include "refhost/json_file.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "refhost/bad_input.hpp"

namespace refhost {

nlohmann::json parseJsonText(const std::string& text, const std::string& source) {
    const auto invalid = [&](const std::string& why) {
        return BadInput(shownText(source) + " is not valid JSON: " + why);
    };
    // The parser takes a NUL byte for the end of the input and would ignore what follows.
    if (const auto nul = text.find('\0'); nul != std::string::npos) {
        throw invalid("a NUL byte at offset " + std::to_string(nul));
    }
    const nlohmann::json::parser_callback_t limitDepth = [&](int depth, nlohmann::json::parse_event_t event,
                                                             nlohmann::json& /*parsed*/) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= deepestJsonNesting) {
            throw invalid("arrays and objects nest deeper than " + std::to_string(deepestJsonNesting) + " levels");
        }
        return true;
    };
    try {
        return nlohmann::json::parse(text, limitDepth);
    } catch (const nlohmann::json::exception& error) {
        // The library's messages start with its own error id: "[json.exception.parse_error.101] ".
        const std::string what = error.what();
        const auto idEnd = what.find("] ");
        throw invalid(what.starts_with("[json.exception.") && idEnd != std::string::npos ? what.substr(idEnd + 2)
                                                                                         : what);
    }
}

nlohmann::json readJsonFile(const std::string& path) {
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
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw cannotRead(std::strerror(errno));
    }
    return parseJsonText(text, path);
}

}  // namespace refhost
