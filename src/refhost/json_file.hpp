// Reading the JSON files a user gives the host (values files, method scripts).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace refhost {

// Deepest nesting of arrays and objects a file may have; a deeper file is
// refused before anything recurses over it.
inline constexpr int deepestJsonNesting = 100;

// The whole file as one JSON value. A file that cannot be read throws
// BadInput "cannot read FILE: why"; one that is no single valid JSON value
// (trailing bytes, a NUL byte, a number out of range, nesting deeper than
// deepestJsonNesting) throws BadInput "FILE is not valid JSON: why".
// Objects are kept sorted by key, so that reading stays quick for many keys.
nlohmann::json readJsonFile(const std::string& path);

// The same for a text already in memory, named `source` in the messages.
nlohmann::json parseJsonText(const std::string& text, const std::string& source);

}  // namespace refhost
