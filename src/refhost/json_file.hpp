// Reading the files a user gives the host (values files, method scripts,
// datasets, simulator states).
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace refhost {

// Deepest nesting of arrays and objects a file may have; a deeper file is
// refused before anything recurses over it.
inline constexpr int deepestJsonNesting = 100;

// The most bytes a file given to the host may have: many times the largest
// dataset of a device, and little enough to hold in memory.
inline constexpr std::size_t largestInputFile = std::size_t{16} * 1024 * 1024;

// The whole file as it is. Throws BadInput "cannot read FILE: why" for a file
// that cannot be read, a directory, and a file larger than largestInputFile,
// of which no more than the limit is read.
std::string readInputFile(const std::string& path);

// The whole file as one JSON value. A file that readInputFile refuses throws
// as it does; one that is no single valid JSON value
// (trailing bytes, a NUL byte, a number out of range, nesting deeper than
// deepestJsonNesting) throws BadInput "FILE is not valid JSON: why".
// Objects are kept sorted by key, so that reading stays quick for many keys.
nlohmann::json readJsonFile(const std::string& path);

// The same for a text already in memory, named `source` in the messages.
nlohmann::json parseJsonText(const std::string& text, const std::string& source);

}  // namespace refhost
