/*
 * Picks one language's section out of a text marked with "|xx|" markers. parseLanguage maps a code
 * to Language by its position in codes. textIn looks for that language's marker and cuts the text
 * up to the next marker, using the English section where the marker is absent or the language is
 * English.
 */
#include "refhost/language.hpp"

#include <array>
#include <cctype>

#include "refhost/bad_input.hpp"

namespace refhost {
namespace {

// The enum Language is cast from the index into this array, so the order here must match the
// enum's order.
constexpr std::array<const char*, 4> codes{"en", "fr", "de", "kt"};

bool isMarkerAt(const std::string& text, std::size_t at) {
    const auto lower = [&](std::size_t i) { return std::islower(static_cast<unsigned char>(text[i])) != 0; };
    // A marker is '|', two lowercase letters, then '|': "|fr|" matches, while "|FR|" and "|f|" do
    // not.
    return at + 4 <= text.size() && text[at] == '|' && lower(at + 1) && lower(at + 2) && text[at + 3] == '|';
}

// From `start` to the next marker or the end.
std::string sectionFrom(const std::string& text, std::size_t start) {
    auto end = start;
    while (end < text.size() && !isMarkerAt(text, end)) {
        ++end;
    }
    return text.substr(start, end - start);
}

std::string withoutLatinMarks(std::string text) {
    for (const char* mark : {".b.", ".e."}) {
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
            text.erase(at, 3);
        }
    }
    return text;
}

}  // namespace

Language parseLanguage(const std::string& code) {
    for (std::size_t index = 0; index < codes.size(); ++index) {
        if (code == codes[index]) {
            return static_cast<Language>(index);
        }
    }
    throw BadInput("unknown language " + shownText(code) + ": choose en, fr, de or kt");
}

// The rfind at position 0 is a starts-with test. A leading "|en|" is skipped, so its section is
// returned.
std::string englishSection(const std::string& text) { return sectionFrom(text, text.rfind("|en|", 0) == 0 ? 4 : 0); }

std::string textIn(const std::string& text, Language language) {
    const std::string marker = std::string("|") + codes[static_cast<std::size_t>(language)] + "|";
    const auto at = text.find(marker);
    // If the marker is present but nothing follows it before the next marker, the result is an
    // empty section, not the English one.
    if (language == Language::en || at == std::string::npos) {
        return englishSection(text);
    }
    const auto section = sectionFrom(text, at + marker.size());
    return language == Language::kt ? withoutLatinMarks(section) : section;
}

}  // namespace refhost
