// Arbitrary bytes as an encoded picture (PNG, JPEG, or neither): decoding gives nothing or an image
// whose pixel buffer covers exactly its width x height, within the surface limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "prelix10/platform/ImagePixels.hpp"

using Prelix10::ImagePixels;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = ImagePixels::decode(std::span<const std::uint8_t>(data, size));
    if (!image) return 0;
    if (!image->hasPixelData()) __builtin_trap();
    if (image->width() > ImagePixels::kMaximumSurfaceWidth) __builtin_trap();
    if (image->rgba().size() != std::size_t(image->width()) * std::size_t(image->height()) * 4)
        __builtin_trap();
    return 0;
}
