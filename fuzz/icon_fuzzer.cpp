// An icon resource as the picture loader reads it: a malformed file throws
// std::runtime_error with a message, and an icon taken has the pixels its
// size promises.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "platform/picture.hpp"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "icon loader: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto picture = platform::loadIconPicture(std::span<const std::uint8_t>(data, size));
        check(picture->Type() == platform::PictureType::icon, "a picture of another type");
        check(picture->BitsPerPixel() == 24, "an image of another depth taken");
        check(picture->Width() > 0 && picture->Height() > 0, "an empty image taken");
        const auto pixels = static_cast<std::size_t>(picture->Width()) * static_cast<std::size_t>(picture->Height());
        check(picture->Pixels().size() == pixels * 3, "pixels other than width times height");
        check(pixels * 3 <= size, "more pixels than the file holds");
    } catch (const std::runtime_error& error) {
        check(error.what()[0] != '\0', "an icon refused without a message");
    }
    return 0;
}
