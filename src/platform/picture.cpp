/*
 * Decodes an icon file holding a single 24-bit uncompressed image into a picture object whose rows
 * run top to bottom in red-green-blue order. loadIconPicture reads the icon directory and follows
 * its one entry to the image header. Every read is bounds-checked against the span through readLe,
 * and the converted pixels go to a hidden reference-counted class that only hands back what it was
 * given.
 */
#include "platform/picture.hpp"

#include <stdexcept>
#include <string>

#include "platform/class_object.hpp"

namespace platform {
namespace {

// Reads `width` bytes at `at` as a little-endian number, so width must be at most 4. It throws
// before reading anything when the range passes the end of the span, and the message names the
// offset that failed.
std::uint32_t readLe(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    if (at + width > bytes.size()) {
        throw std::runtime_error("icon resource is truncated at byte " + std::to_string(at));
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    }
    return value;
}

class IconPicture final : public IPicture, public RefCounted<IconPicture> {
public:
    IconPicture(int width, int height, int bitsPerPixel, std::vector<std::uint8_t> pixels)
        : width_(width), height_(height), bitsPerPixel_(bitsPerPixel), pixels_(std::move(pixels)) {}

    void* QueryInterface(const Guid& interfaceId) override {
        if (interfaceId == IPicture::iid || interfaceId == iidUnknown) {
            AddRef();
            return static_cast<IPicture*>(this);
        }
        return nullptr;
    }
    std::uint32_t AddRef() override { return addRefImpl(); }
    std::uint32_t Release() override { return releaseImpl(); }

    [[nodiscard]] PictureType Type() const override { return PictureType::icon; }
    [[nodiscard]] int Width() const override { return width_; }
    [[nodiscard]] int Height() const override { return height_; }
    [[nodiscard]] int BitsPerPixel() const override { return bitsPerPixel_; }
    [[nodiscard]] const std::vector<std::uint8_t>& Pixels() const override { return pixels_; }

private:
    int width_;
    int height_;
    int bitsPerPixel_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace

ComPtr<IPicture> loadIconPicture(std::span<const std::uint8_t> iconFile) {
    // The three header words must be: reserved 0, type 1 for an icon, and an image count of
    // exactly one.
    if (readLe(iconFile, 0, 2) != 0 || readLe(iconFile, 2, 2) != 1 || readLe(iconFile, 4, 2) != 1) {
        throw std::runtime_error("icon resource must hold exactly one icon image");
    }
    // Offsets from here on in size_t: an image offset near 4 GiB must not wrap to the start of the file.
    const std::size_t imageOffset = readLe(iconFile, 6 + 12, 4);
    // The image begins with a bitmap info header. The width sits at +4, the height at +8 and the
    // bit count at +14; the first directory entry follows the 6-byte header, and its image offset
    // lies 12 bytes into that entry.
    const auto width = static_cast<int>(readLe(iconFile, imageOffset + 4, 4));
    // The stored height covers the colour image and the mask below it, so it is halved: a 32x32
    // icon stores 64.
    const auto height = static_cast<int>(readLe(iconFile, imageOffset + 8, 4)) / 2;
    const auto bitsPerPixel = static_cast<int>(readLe(iconFile, imageOffset + 14, 2));
    if (bitsPerPixel != 24 || width <= 0 || height <= 0) {
        throw std::runtime_error("icon resource must hold a 24-bit image");
    }
    // Rows are padded to a multiple of 4 bytes: width 5 takes 15 bytes, which round up to 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    // The header's first field is its own size, so the pixels start right after it.
    const std::size_t pixelsAt = imageOffset + readLe(iconFile, imageOffset, 4);
    // Only the colour rows are checked and read; the mask after them is not. An image that ends
    // past the span is refused before any pixel is copied.
    if (pixelsAt + stride * static_cast<std::size_t>(height) > iconFile.size()) {
        throw std::runtime_error("icon resource is truncated in its pixel data");
    }
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // The rows are walked from last to first so the output runs top to bottom, and each pixel's
    // bytes are swapped into red, green, blue order.
    for (int y = height - 1; y >= 0; --y) {  // stored bottom-up, blue-green-red
        const std::size_t row = pixelsAt + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < width; ++x) {
            const std::size_t at = row + static_cast<std::size_t>(x) * 3;
            pixels.insert(pixels.end(), {iconFile[at + 2], iconFile[at + 1], iconFile[at]});
        }
    }
    // The ComPtr constructor takes the first reference, raising the count from 0 to 1.
    return ComPtr<IPicture>(new IconPicture(width, height, bitsPerPixel, std::move(pixels)));
}

}  // namespace platform
