#include "prelix10/platform/ImagePixels.hpp"

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace Prelix10 {

namespace {

[[noreturn]] void pngFailed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void pngSilence(png_structp, png_const_charp) {}

struct PngSource {
    std::span<const std::uint8_t> data;
    std::size_t offset = 0;
};

void pngReadFromSpan(png_structp png, png_bytep out, png_size_t size) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->data.size() - source->offset < size) png_error(png, "truncated");
    std::memcpy(out, source->data.data() + source->offset, size);
    source->offset += size;
}

// The simplified reader scatters the rows of a 16-bit interlaced image when it turns it into 8-bit
// RGBA, so those images go through the row reader with the transforms the simplified reader applies
// to a 16-bit image that is not interlaced: the samples are taken as linear unless the file says
// otherwise, scaled to 8 bits and stored as sRGB with straight alpha. Kept free of objects with
// destructors between the setjmp and the reader calls that may jump back to it.
bool decodeInterlaced16BitPngInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& pixels,
                                  png_uint_32 width, png_uint_32 height) {
    PngSource source{data, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngSilence);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, pngReadFromSpan);
    // A chunk's stated length is untrusted: no chunk buffer may be larger than the file (or the 8 MB a
    // decompressed text or profile may take), so a forged length fails instead of allocating gigabytes.
    png_set_chunk_malloc_max(png, std::max<png_alloc_size_t>(data.size(), png_alloc_size_t{8} << 20));
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height ||
        png_get_bit_depth(png, info) != 16) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_expand(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_GAMMA_LINEAR);
    png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, pixels.data() + std::size_t{y} * width * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Bit depth and interlace method from the header chunk, which the signature check and the simplified
// reader's header read have already found in place.
bool interlaced16Bit(std::span<const std::uint8_t> data) {
    constexpr std::size_t kBitDepth = 24;
    constexpr std::size_t kInterlace = 28;
    return data.size() > kInterlace && data[kBitDepth] == 16 && data[kInterlace] != 0;
}

std::optional<ImagePixels> decodePng(std::span<const std::uint8_t> data) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    const std::uint64_t bytes = std::uint64_t{image.width} * image.height * 4;
    if (image.width > static_cast<png_uint_32>(ImagePixels::kMaximumSurfaceWidth) ||
        bytes > ImagePixels::kMaximumSurfaceBytes) {
        png_image_free(&image);
        return std::nullopt;
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bytes));
    if (interlaced16Bit(data)) {
        png_image_free(&image);
        if (!decodeInterlaced16BitPngInto(data, pixels, image.width, image.height)) return std::nullopt;
        return ImagePixels(static_cast<int>(image.width), static_cast<int>(image.height), std::move(pixels));
    }
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return ImagePixels(static_cast<int>(image.width), static_cast<int>(image.height), std::move(pixels));
}

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

void jpegSilence(j_common_ptr, int) {}

// One RGB channel from its ink (cyan for red, and so on) and the black ink: what of the paper's white
// both leave uncovered.
std::uint8_t rgbFromInk(std::uint8_t ink, std::uint8_t black, bool inverted) {
    const unsigned left = inverted ? ink : 255u - ink;
    const unsigned blackLeft = inverted ? black : 255u - black;
    return static_cast<std::uint8_t>((left * blackLeft + 127) / 255);
}

// Decodes into `pixels`; false on any decoder error. Kept free of objects with destructors between the
// setjmp and the decoder calls that may jump back to it.
bool decodeJpegInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& pixels,
                    std::vector<std::uint8_t>& row, int& width, int& height) {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = jpegErrorExit;
    error.base.emit_message = jpegSilence;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // The decoder gives four-channel images (CMYK, and YCCK turned into CMYK) as ink amounts, which
    // become RGB here; files that carry the Adobe marker store them inverted, as Adobe software writes them.
    const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    const bool inverted = inks && info.saw_Adobe_marker;
    info.out_color_space = inks ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const int components = inks ? 4 : 3;
    const std::uint64_t bytes = std::uint64_t{info.output_width} * info.output_height * 4;
    if (info.output_components != components ||
        info.output_width > static_cast<JDIMENSION>(ImagePixels::kMaximumSurfaceWidth) ||
        bytes > ImagePixels::kMaximumSurfaceBytes) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    pixels.assign(static_cast<std::size_t>(bytes), 0);
    row.assign(static_cast<std::size_t>(info.output_width) * components, 0);
    while (info.output_scanline < info.output_height) {
        const std::size_t y = info.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        std::uint8_t* out = pixels.data() + y * info.output_width * 4;
        if (inks) {
            for (std::size_t x = 0; x < info.output_width; ++x) {
                const std::uint8_t* ink = row.data() + x * 4;
                for (int c = 0; c < 3; ++c) out[x * 4 + c] = rgbFromInk(ink[c], ink[3], inverted);
                out[x * 4 + 3] = 255;
            }
            continue;
        }
        for (std::size_t x = 0; x < info.output_width; ++x) {
            out[x * 4 + 0] = row[x * 3 + 0];
            out[x * 4 + 1] = row[x * 3 + 1];
            out[x * 4 + 2] = row[x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// For each target position, the source positions it covers with their share of the target pixel.
struct Coverage {
    std::vector<std::size_t> first;  // index into taps for each target position, plus one end entry
    std::vector<int> source;
    std::vector<float> weight;
};

Coverage coverage(int sourceSize, int targetSize) {
    Coverage result;
    result.first.reserve(static_cast<std::size_t>(targetSize) + 1);
    const double scale = static_cast<double>(sourceSize) / targetSize;
    for (int t = 0; t < targetSize; ++t) {
        result.first.push_back(result.source.size());
        const double begin = t * scale;
        const double end = (t + 1) * scale;
        int s = static_cast<int>(std::floor(begin));
        for (; s < sourceSize && s < end; ++s) {
            const double covered = std::min<double>(s + 1, end) - std::max<double>(s, begin);
            if (covered <= 0) continue;
            result.source.push_back(s);
            result.weight.push_back(static_cast<float>(covered / scale));
        }
        if (result.first.back() == result.source.size()) {
            result.source.push_back(std::clamp(static_cast<int>(begin), 0, sourceSize - 1));
            result.weight.push_back(1.0f);
        }
    }
    result.first.push_back(result.source.size());
    return result;
}

bool surfaceFits(int width, int height) {
    return width >= 1 && height >= 1 && width <= ImagePixels::kMaximumSurfaceWidth &&
           std::uint64_t(width) * std::uint64_t(height) * 4 <= ImagePixels::kMaximumSurfaceBytes;
}

std::uint8_t premultiply(std::uint8_t value, std::uint8_t alpha) {
    return static_cast<std::uint8_t>((value * alpha + 127) / 255);
}

// True when every pixel of the packed RGBA bytes has full alpha; looked at in blocks, which the
// compiler turns into wide compares.
bool opaque(const std::uint8_t* pixels, std::size_t size) {
    constexpr std::size_t kBlock = 256;
    std::size_t i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        std::uint8_t all = 0xFF;
        for (std::size_t k = 3; k < kBlock; k += 4) all &= pixels[i + k];
        if (all != 0xFF) return false;
    }
    for (i += 3; i < size; i += 4)
        if (pixels[i] != 0xFF) return false;
    return true;
}

}  // namespace

ImagePixels::ImagePixels() : pixels_(std::make_shared<const std::vector<std::uint8_t>>()) {}

ImagePixels::ImagePixels(int width, int height, std::vector<std::uint8_t> rgba, bool premultiplied)
    : width_(width),
      height_(height),
      premultiplied_(premultiplied),
      pixels_(std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba))) {}

ImagePixels::ImagePixels(Sharing, int width, int height,
                         std::shared_ptr<const std::vector<std::uint8_t>> pixels, bool premultiplied)
    : width_(width), height_(height), premultiplied_(premultiplied), pixels_(std::move(pixels)) {}

std::optional<ImagePixels> ImagePixels::fromRGBA(int width, int height, std::vector<std::uint8_t> rgba) {
    ImagePixels image(width, height, std::move(rgba));
    if (!image.hasPixelData()) return std::nullopt;
    return image;
}

bool ImagePixels::hasPixelData() const {
    return width_ >= 0 && height_ >= 0 && pixels_ &&
           pixels_->size() == std::uint64_t(width_) * std::uint64_t(height_) * 4;
}

std::span<const std::uint8_t> ImagePixels::rgba() const {
    return pixels_ ? std::span<const std::uint8_t>(*pixels_) : std::span<const std::uint8_t>();
}

std::optional<ImagePixels> ImagePixels::decode(std::span<const std::uint8_t> data) {
    static constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() >= sizeof pngSignature &&
        std::equal(std::begin(pngSignature), std::end(pngSignature), data.begin())) {
        return decodePng(data);
    }
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        std::vector<std::uint8_t> pixels;
        std::vector<std::uint8_t> row;
        int width = 0;
        int height = 0;
        if (!decodeJpegInto(data, pixels, row, width, height)) return std::nullopt;
        return ImagePixels(width, height, std::move(pixels));
    }
    return std::nullopt;
}

std::vector<std::uint8_t> ImagePixels::readEncodedFile(const std::string& path, FileFailure& failure) {
    failure = FileFailure::none;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        failure = FileFailure::cannotOpen;
        return {};
    }
    struct stat facts {};
    std::vector<std::uint8_t> data;
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size < 0) {
        failure = FileFailure::notRegular;
    } else if (static_cast<std::uint64_t>(facts.st_size) > kMaximumSurfaceBytes) {
        failure = FileFailure::tooLarge;
    } else {
        data.resize(static_cast<std::size_t>(facts.st_size));
        std::size_t filled = 0;
        while (filled < data.size()) {
            const ssize_t got = ::read(fd, data.data() + filled, data.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) failure = FileFailure::cannotRead;
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        // A file that shrank while it was read is decoded as far as it went.
        data.resize(filled);
    }
    ::close(fd);
    return data;
}

std::optional<ImagePixels> ImagePixels::loadFile(const std::string& path) {
    FileFailure failure;
    const auto data = readEncodedFile(path, failure);
    if (failure != FileFailure::none && failure != FileFailure::cannotRead) return std::nullopt;
    return decode(data);
}

std::optional<ImagePixels> ImagePixels::drawnInto(int width, int height) const {
    if (!hasPixelData() || !surfaceFits(width, height)) return std::nullopt;
    if (width_ == 0 || height_ == 0)
        return ImagePixels(width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0),
                           true);
    const std::uint8_t* src = pixels_->data();

    if (width == width_ && height == height_) {
        // Drawn in its own size the image keeps its pixels, premultiplied. Premultiplying keeps an
        // opaque pixel as it is, so an image already premultiplied or wholly opaque shares its
        // pixels, which never change.
        const std::size_t size = pixels_->size();
        if (premultiplied_ || opaque(src, size)) return ImagePixels(Sharing{}, width, height, pixels_, true);
        std::vector<std::uint8_t> out(src, src + size);
        for (std::size_t i = 0; i < size; i += 4) {
            const std::uint8_t a = src[i + 3];
            if (a == 255) continue;
            out[i + 0] = premultiply(src[i + 0], a);
            out[i + 1] = premultiply(src[i + 1], a);
            out[i + 2] = premultiply(src[i + 2], a);
        }
        return ImagePixels(width, height, std::move(out), true);
    }

    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height) * 4, 0);
    // Area averaging in premultiplied space, rows first into a float buffer, then columns.
    const Coverage columns = coverage(width_, width);
    const Coverage rows = coverage(height_, height);
    std::vector<float> horizontal(std::size_t(width) * std::size_t(height_) * 4, 0.0f);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* line = src + std::size_t(y) * width_ * 4;
        float* target = horizontal.data() + std::size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = columns.first[x]; k < columns.first[x + 1]; ++k) {
                const std::uint8_t* p = line + std::size_t(columns.source[k]) * 4;
                const float w = columns.weight[k];
                const float alpha = p[3];
                const float factor = premultiplied_ ? 1.0f : alpha / 255.0f;
                acc[0] += w * p[0] * factor;
                acc[1] += w * p[1] * factor;
                acc[2] += w * p[2] * factor;
                acc[3] += w * alpha;
            }
            std::copy(acc, acc + 4, target + std::size_t(x) * 4);
        }
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* target = out.data() + std::size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = rows.first[y]; k < rows.first[y + 1]; ++k) {
                const float* p = horizontal.data() + (std::size_t(rows.source[k]) * width + x) * 4;
                const float w = rows.weight[k];
                for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
            }
            for (int c = 0; c < 4; ++c) {
                target[std::size_t(x) * 4 + c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(acc[c]), 0L, 255L));
            }
        }
    }
    return ImagePixels(width, height, std::move(out), true);
}

std::optional<ImagePixels> ImagePixels::widenedBy(int extraColumns) const {
    if (!hasPixelData() || extraColumns < 0 || width_ > kMaximumSurfaceWidth - extraColumns)
        return std::nullopt;
    const int width = width_ + extraColumns;
    if (!surfaceFits(width, height_)) return std::nullopt;
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height_) * 4, 0);
    for (int y = 0; y < height_; ++y) {
        std::copy_n(pixels_->data() + std::size_t(y) * width_ * 4, std::size_t(width_) * 4,
                    out.data() + std::size_t(y) * width * 4);
    }
    return ImagePixels(width, height_, std::move(out), premultiplied_);
}

}  // namespace Prelix10
