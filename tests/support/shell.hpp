// Running the outside programs some tests check our bytes against (tshark,
// text2pcap): whether one is installed, a path as one shell word, and what a
// command writes.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace support {

inline bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A path as one word of a shell command, whatever it holds.
inline std::string quoted(const std::string& path) {
    std::string word = "'";
    for (const char c : path) {
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

// What the command writes on standard output; empty when it cannot start.
inline std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 4096> buffer{};
    std::size_t read = 0;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.append(buffer.data(), read);
    }
    pclose(pipe);
    return output;
}

}  // namespace support
