/*
 * Picks one language's section out of a text whose sections start at "|xx|" markers of two
 * lowercase letters. A language without a marker in the text falls back to the English part before
 * the first marker. "kt" sections lose their ".b."/".e." brackets.
 */
#include "refhost/texts.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace refhost {
namespace {

constexpr std::array<std::string_view, 3> otherLanguages{"fr", "de", "kt"};

// In a "kt" section ".b." and ".e." enclose a passage kept in Latin letters: markup, not text.
std::string withoutLatinBrackets(std::string text) {
    for (const std::string bracket : {".b.", ".e."}) {
        // The search resumes at the erase point, because erasing shifts the rest of the text left.
        for (auto at = text.find(bracket); at != std::string::npos; at = text.find(bracket, at)) {
            text.erase(at, bracket.size());
        }
    }
    return text;
}

bool isMarkerAt(const std::string& text, std::size_t at) {
    const auto lower = [&](std::size_t i) { return std::islower(static_cast<unsigned char>(text[i])) != 0; };
    // The length is checked first, so the index reads stay in range. "|fr|" matches; "|FR|" and a
    // trailing "|f" do not.
    return at + 4 <= text.size() && text[at] == '|' && lower(at + 1) && lower(at + 2) && text[at + 3] == '|';
}

}  // namespace

std::string englishSection(const std::string& text) {
    const std::size_t start = text.starts_with("|en|") ? 4 : 0;
    for (std::size_t at = start; at < text.size(); ++at) {
        // Any marker ends the English section, a later "|en|" too.
        if (isMarkerAt(text, at)) {
            return text.substr(start, at - start);
        }
    }
    return text.substr(start);
}

bool isLanguage(std::string_view language) {
    return language == "en" ||
           std::find(otherLanguages.begin(), otherLanguages.end(), language) != otherLanguages.end();
}

std::string languageSection(const std::string& text, std::string_view language) {
    if (language == "en") {
        return englishSection(text);
    }
    const auto marker = "|" + std::string(language) + "|";
    // Only the first occurrence is used, since the body returns. "Hi|fr|Salut|de|Hallo" with "fr"
    // gives "Salut".
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const auto start = at + marker.size();
        auto end = start;
        while (end < text.size() && !isMarkerAt(text, end)) {
            ++end;
        }
        const auto section = text.substr(start, end - start);
        return language == "kt" ? withoutLatinBrackets(section) : section;
    }
    return englishSection(text);
}

}  // namespace refhost
