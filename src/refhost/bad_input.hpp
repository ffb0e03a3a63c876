// Input to the reference host that is wrong: a name that names no item, a
// value that does not fit its variable, a file that cannot be read or is no
// valid JSON, a script that does not match the run. The host throws BadInput
// where it finds such a fault; ddhost ends with status 2 on it and with
// status 1 on every other failure.
#pragma once

#include <stdexcept>
#include <string>

namespace refhost {

class BadInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A name or text as an error message shows it: as it is, or quoted as
// quotedText does when it is empty or holds control characters (an embedded
// NUL included) or bytes that are no UTF-8.
std::string shownText(const std::string& text);

// A text from a file or a device as a message or a listing shows it, without
// quotes: control characters escaped as \u00XX, bytes that are no UTF-8 as \xXX.
std::string printableText(const std::string& text);

// A text in JSON quotes, control characters escaped and bytes that are no
// UTF-8 replaced: a value as a person reads it.
std::string quotedText(const std::string& text);

}  // namespace refhost
