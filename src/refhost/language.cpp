#include "refhost/language.hpp"

#include <cctype>

#include "refhost/method_run.hpp"

namespace refhost {
namespace {

bool isMarkerAt(const std::string& text, std::size_t at) {
    const auto lower = [&](std::size_t i) { return std::islower(static_cast<unsigned char>(text[i])) != 0; };
    return at + 4 <= text.size() && text[at] == '|' && lower(at + 1) && lower(at + 2) && text[at + 3] == '|';
}

std::string withoutLatinBrackets(std::string text) {
    for (const std::string bracket : {".b.", ".e."}) {
        for (auto at = text.find(bracket); at != std::string::npos; at = text.find(bracket, at)) {
            text.erase(at, bracket.size());
        }
    }
    return text;
}

}  // namespace

const std::vector<std::string>& textLanguages() {
    static const std::vector<std::string> languages{"en", "fr", "de", "it", "kt"};
    return languages;
}

std::string languageSection(const std::string& text, const std::string& language) {
    const auto marker = "|" + language + "|";
    for (std::size_t at = 0; language != "en" && at < text.size(); ++at) {
        if (!isMarkerAt(text, at) || text.compare(at, marker.size(), marker) != 0) {
            continue;
        }
        auto end = at + marker.size();
        while (end < text.size() && !isMarkerAt(text, end)) {
            ++end;
        }
        const auto section = text.substr(at + marker.size(), end - at - marker.size());
        return language == "kt" ? withoutLatinBrackets(section) : section;
    }
    return englishSection(text);
}

}  // namespace refhost
