// A values file (`ddhost describe --values`): the bytes go through the JSON
// reader and, when they hold an object, into the variables of a loaded
// session. Bad input must raise BadInput with a message that names the file,
// and nothing else; what is read must be the JSON the bytes hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "refhost/bad_input.hpp"
#include "refhost/component.hpp"
#include "refhost/describe.hpp"
#include "refhost/json_file.hpp"
#include "refhost/session.hpp"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "values file: %s\n", what);
        std::abort();
    }
}

int nesting(const nlohmann::json& value) {
    int deepest = 0;
    if (value.is_structured()) {
        for (const auto& element : value) {
            deepest = std::max(deepest, nesting(element));
        }
        return deepest + 1;
    }
    return 0;
}

// The component loaded once, every item registered and described, as ddhost does.
struct LoadedDevice {
    LoadedDevice() : session(component) {
        session.registerAll();
        session.describeRegisteredItems();
    }
    refhost::Component component{DD_COMPONENT_PATH};
    refhost::Session session;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source = "values.json";
    const std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::json document;
    try {
        document = refhost::parseJsonText(text, source);
    } catch (const refhost::BadInput& error) {
        const std::string message = error.what();
        const std::string prefix = source + " is not valid JSON: ";
        check(message.starts_with(prefix) && message.size() > prefix.size(), "a refusal without its reason");
        return 0;
    }
    check(text.find('\0') == std::string::npos, "a NUL byte taken");
    check(nesting(document) <= refhost::deepestJsonNesting, "nesting deeper than the limit taken");
    check(refhost::parseJsonText(document.dump(), source) == document, "a value that reads back otherwise");
    if (!document.is_object()) {
        return 0;
    }
    refhost::Values values;
    for (const auto& [name, value] : document.items()) {
        values[name] = {value, source};
    }
    try {
        static LoadedDevice device;
        refhost::applyValues(device.session, values);
    } catch (const refhost::BadInput& error) {
        const std::string message = error.what();
        check(message.starts_with(source + ": ") && message.size() > source.size() + 2,
              "a refused value without the file and the reason");
    }
    return 0;
}
