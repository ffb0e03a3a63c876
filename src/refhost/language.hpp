// The languages of the description's texts, and the section of a
// multilingual text ("Tag|fr|Repère|de|Messstelle") in one of them.
#pragma once

#include <string>
#include <vector>

namespace refhost {

// "en", "fr", "de", "it", "kt": the languages the description's texts carry.
const std::vector<std::string>& textLanguages();

// The text in `language`: its section, or the default (English) text when it
// has no section in that language. In a "kt" section the ".b." and ".e."
// brackets around Latin passages are dropped: they are markup, not text.
std::string languageSection(const std::string& text, const std::string& language);

}  // namespace refhost
