// The page's files, built into the program: what the server serves and
// nothing else.
#pragma once

#include <string_view>
#include <vector>

namespace web {

struct EmbeddedFile {
    std::string_view path;         // as the browser asks for it: "/", "/app.js"
    std::string_view contentType;  // a text type: every file is UTF-8
    std::string_view content;
};

const std::vector<EmbeddedFile>& embeddedFiles();

}  // namespace web
