#include "refhost/bad_input.hpp"

#include <nlohmann/json.hpp>

namespace refhost {

std::string shownText(const std::string& text) {
    if (text.empty()) {
        return "\"\"";
    }
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }
    return text;
}

}  // namespace refhost
