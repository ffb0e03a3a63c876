// A keyed automation collection of variants (the runtime's Collection object).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/unknown.hpp"

namespace platform {

class ICollection : public IUnknown {
public:
    static constexpr Guid iid{0xA4C46780, 0x499F, 0x101B, {0xBB, 0x78, 0x00, 0xAA, 0x00, 0x38, 0x3C, 0xBB}};

    [[nodiscard]] virtual int Count() const = 0;
    virtual void Add(const std::string& key, const std::string& value) = 0;

protected:
    ~ICollection() = default;
};

// A new, empty collection.
ComPtr<ICollection> newCollection();

}  // namespace platform
