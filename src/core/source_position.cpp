/*
 * Builds a position as source, colon, line padded to four and column padded to three. Numbers
 * wider than their field are kept whole, unpadded.
 */
#include "core/source_position.hpp"

namespace core {
namespace {

std::string rightAligned(int number, std::size_t width) {
    auto digits = std::to_string(number);
    return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

}  // namespace

std::string sourcePosition(std::string_view source, int line, int column) {
    return std::string(source) + ":" + rightAligned(line, 4) + "," + rightAligned(column, 3);
}

}  // namespace core
