// Reading the pre-shared key of secured HART-IP sessions from a file that
// holds it as hexadecimal digits and that only its owner may read.
#pragma once

#include <string>

#include "link/preshared_key.hpp"

namespace devicelink {

// Throws BadInput naming the file (never its content) when it cannot be read,
// when its group or others may read it, when it holds no hexadecimal key or a
// key of another length; and naming the identity when it is empty or longer
// than 128 characters.
PresharedKey readPresharedKey(const std::string& identity, const std::string& path);

}  // namespace devicelink
