// Picture objects: an icon loaded from an icon resource.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/unknown.hpp"

namespace platform {

enum class PictureType : std::int16_t { none = 0, bitmap = 1, metafile = 2, icon = 3 };

class IPicture : public IUnknown {
public:
    static constexpr Guid iid{0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

    [[nodiscard]] virtual PictureType Type() const = 0;
    [[nodiscard]] virtual int Width() const = 0;
    [[nodiscard]] virtual int Height() const = 0;
    [[nodiscard]] virtual int BitsPerPixel() const = 0;
    // Rows top to bottom, three bytes (red, green, blue) per pixel.
    [[nodiscard]] virtual const std::vector<std::uint8_t>& Pixels() const = 0;

protected:
    ~IPicture() = default;
};

// Decodes an icon file holding one uncompressed image; throws on malformed data.
ComPtr<IPicture> loadIconPicture(std::span<const std::uint8_t> iconFile);

}  // namespace platform
