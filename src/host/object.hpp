// Shared vocabulary of the host interfaces.
//
// Contract: every host object is owned through Ref (shared ownership); a null
// Ref is "nothing". A host operation that fails throws host::Failure (or
// another std::exception); the component does not catch it, so the failure
// ends the component's operation and reaches the host unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace host {

template <class T>
using Ref = std::shared_ptr<T>;

// Booleans cross the interfaces as 16-bit values: -1 true, 0 false.
using Bool = std::int16_t;
inline constexpr Bool True = -1;
inline constexpr Bool False = 0;
constexpr Bool toBool(bool value) { return value ? True : False; }

// The root of every host object, so that an operation can take "a host object".
class IDDObject {
public:
    virtual ~IDDObject() = default;
};

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Using "nothing" as an object is a failing host call.
template <class T>
T& use(const Ref<T>& object, const char* what) {
    if (!object) {
        throw Failure(std::string("object required: ") + what + " is Nothing");
    }
    return *object;
}

}  // namespace host
