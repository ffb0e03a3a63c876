// A method script (`ddhost run --script`) from JSON text: text that is no
// valid JSON is refused by the reader, a document that is no valid script by
// Script::parse with a ScriptError, each with a message; nothing else may
// escape. A script taken keeps every answer it was given.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "refhost/json_file.hpp"
#include "refhost/script.hpp"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "script: %s\n", what);
        std::abort();
    }
}

std::size_t entries(const nlohmann::json& document, const char* key) {
    const auto found = document.find(key);
    return found == document.end() ? 0 : found->size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::json document;
    try {
        document = refhost::parseJsonText(std::string(reinterpret_cast<const char*>(data), size), "script.json");
    } catch (const refhost::BadInput& error) {
        check(std::string(error.what()).size() > std::string("script.json is not valid JSON: ").size(),
              "a JSON refusal without its reason");
        return 0;
    }
    try {
        const auto script = refhost::Script::parse(document);
        check(document.is_object(), "a script that is no object taken");
        check(script.values.size() == entries(document, "values"), "values lost");
        check(script.dialog.size() == entries(document, "dialog"), "dialog answers lost");
        check(script.device.size() == entries(document, "device"), "device answers lost");
    } catch (const refhost::ScriptError& error) {
        check(error.what()[0] != '\0', "a script refused without a message");
    }
    return 0;
}
