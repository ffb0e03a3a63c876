// The description's multilingual texts: an English section first, then
// sections for other languages, each after a "|xx|" marker.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace refhost {

// The languages of the description's texts, English first.
inline constexpr std::array<std::string_view, 4> languages{"en", "fr", "de", "kt"};

// The English section of a multilingual text: the text before the first
// "|xx|" marker; a text that starts with "|en|" gives that section.
std::string englishSection(const std::string& text);

// The languages of the description's texts; English is the default section.
bool isLanguage(std::string_view language);

// The section of a multilingual text for the language ("en", "fr", "de",
// "kt"); the English section when the text has none for it.
std::string languageSection(const std::string& text, std::string_view language);

}  // namespace refhost
