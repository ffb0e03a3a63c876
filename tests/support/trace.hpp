// What ddhost --trace wrote: its lines, each without the milliseconds it
// begins with, and those times.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace support {

struct Trace {
    std::vector<std::string> frames;  // "-> ..." and "<- ...", in order
    std::vector<long> milliseconds;   // of each, since the first
};

// The trace's lines; a line without its time fails the test.
inline Trace traceOf(const std::string& text) {
    static const std::regex timed(R"( *(\d+) ms  (.*))");
    Trace trace;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch parts;
        if (line.starts_with("ddhost: ")) {
            continue;  // a notice, not a frame
        }
        if (!std::regex_match(line, parts, timed)) {
            ADD_FAILURE() << "a trace line without its time: " << line;
            continue;
        }
        trace.milliseconds.push_back(std::stol(parts[1]));
        trace.frames.push_back(parts[2]);
    }
    return trace;
}

}  // namespace support
