// The languages a user may read the device's texts in, and the section of a
// multilingual text ("Default|fr|...|de|...") for one of them.
#pragma once

#include <string>

namespace refhost {

enum class Language { en, fr, de, kt };

// "en", "fr", "de" or "kt"; anything else is BadInput naming the choices.
Language parseLanguage(const std::string& code);

// The English section of a multilingual text: the text before the first
// "|xx|" marker; a text that starts with "|en|" gives that section.
std::string englishSection(const std::string& text);

// The section for the language, the English one where the text has none. The
// ".b." and ".e." around a passage kept in Latin letters in "kt" are markup,
// not text, and are dropped.
std::string textIn(const std::string& text, Language language);

}  // namespace refhost
