/*
 * Tests ImagePixels::decode on files built in memory through libpng and libjpeg. It decodes 16-bit
 * PNGs both Adam7-interlaced and row by row and checks that the two give the same pixels. It
 * checks that a truncated PNG is refused. It decodes four-channel CMYK and YCCK JPEGs, with and
 * without the Adobe marker, and checks their RGB values. pixelAt reads one pixel from the decoded
 * RGBA buffer.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "prelix10/platform/ImagePixels.hpp"

using Prelix10::ImagePixels;

namespace {

// png_get_io_ptr returns the vector given to png_set_write_fn, so each chunk libpng emits is
// appended in order and the vector ends up holding the whole file.
void appendToVector(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Nothing to flush, since the bytes go straight into memory.
void noFlush(png_structp) {}

// A 16-bit PNG whose samples come from `sample(x, y, channel)`.
template <typename Sample>
std::vector<std::uint8_t> png16(int width, int height, int colorType, bool interlaced, Sample sample) {
    std::vector<std::uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &file, appendToVector, noFlush);
    // png_write_image does the Adam7 reordering itself, so the caller always hands over full rows,
    // interlaced or not.
    png_set_IHDR(png, info, width, height, 16, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Grey has one channel, grey with alpha two, RGB three and RGBA four; each 16-bit sample takes
    // two bytes, hence a row of width * channels * 2 bytes.
    const int channels = png_get_channels(png, info);
    std::vector<std::vector<std::uint8_t>> rows(height, std::vector<std::uint8_t>(width * channels * 2));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const std::uint16_t value = sample(x, y, c);
                // PNG stores 16-bit samples high byte first: 61535 (0xF05F) is written as 0xF0
                // then 0x5F.
                rows[y][(x * channels + c) * 2] = static_cast<std::uint8_t>(value >> 8);
                rows[y][(x * channels + c) * 2 + 1] = static_cast<std::uint8_t>(value & 0xFF);
            }
        }
        // These pointers stay valid because `rows` is never resized after it is built.
        pointers.push_back(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

// rgba() is row-major with four bytes per pixel; in a 9-wide image, pixel (2,1) starts at (1 * 9 +
// 2) * 4 = 44. Values widen to int so they compare with the int arrays below.
std::array<int, 4> pixelAt(const ImagePixels& image, int x, int y) {
    const auto* p = image.rgba().data() + (std::size_t(y) * image.width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(ImageDecodeTest, SixteenBitInterlacedPngKeepsItsRows) {
    struct Case {
        int width;
        int height;
        int colorType;
    };
    // Sizes that are not multiples of 8 leave Adam7 passes partly or wholly empty: at 1x1 only the
    // first pass holds a pixel, and a width of 3 leaves the pass starting at column 4 empty.
    const Case cases[] = {{8, 8, PNG_COLOR_TYPE_RGB},       {9, 9, PNG_COLOR_TYPE_RGB},
                          {120, 8, PNG_COLOR_TYPE_RGB},     {120, 40, PNG_COLOR_TYPE_RGB_ALPHA},
                          {9, 9, PNG_COLOR_TYPE_GRAY},      {13, 11, PNG_COLOR_TYPE_GRAY_ALPHA},
                          {1, 1, PNG_COLOR_TYPE_RGB_ALPHA}, {3, 17, PNG_COLOR_TYPE_RGB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " colour type " +
                     std::to_string(c.colorType));
        // With the colour bit clear (grey or grey with alpha), alpha is channel 1; otherwise it is
        // channel 3.
        const bool grey = (c.colorType & PNG_COLOR_MASK_COLOR) == 0;
        // Red at the top to blue at the bottom (white to black in grey), with columns of varying alpha.
        const auto gradient = [&](int x, int y, int channel) -> std::uint16_t {
            // For height 1, `last` is 1 rather than 0, so there is no division by zero. Height 9
            // gives last 8, and row 2 gets top 49151 and bottom 16383.
            const int last = c.height > 1 ? c.height - 1 : 1;
            const auto top = static_cast<std::uint16_t>(65535 * (last - y) / last);
            const auto bottom = static_cast<std::uint16_t>(65535 * y / last);
            const bool alphaChannel = channel == (grey ? 1 : 3);
            // Even columns are opaque; odd columns lose 4000 per step of x % 7, so x = 3 gives
            // 53535, and x = 7 gives 65535 again.
            if (alphaChannel) return static_cast<std::uint16_t>(x % 2 == 0 ? 65535 : 65535 - 4000 * (x % 7));
            if (grey) return top;
            // Green grows with the column, peaking at 119 * 400 = 47600 for width 120, still
            // within 16 bits.
            return channel == 0 ? top : channel == 2 ? bottom : static_cast<std::uint16_t>(x * 400);
        };
        const auto interlaced = ImagePixels::decode(png16(c.width, c.height, c.colorType, true, gradient));
        const auto plain = ImagePixels::decode(png16(c.width, c.height, c.colorType, false, gradient));
        ASSERT_TRUE(interlaced);
        ASSERT_TRUE(plain);
        ASSERT_EQ(interlaced->width(), c.width);
        ASSERT_EQ(interlaced->height(), c.height);
        // The same pixels as the file written row after row, which decodes right.
        EXPECT_TRUE(std::equal(interlaced->rgba().begin(), interlaced->rgba().end(), plain->rgba().begin(),
                               plain->rgba().end()));
        // At (0,0), top is 65535, bottom 0, green 0 and alpha full, which reduces to 255, 0, 0,
        // 255 in 8 bits.
        const std::array<int, 4> first = pixelAt(*interlaced, 0, 0);
        EXPECT_EQ(first,
                  (grey ? std::array<int, 4>{255, 255, 255, 255} : std::array<int, 4>{255, 0, 0, 255}));
        // With one row, the first row is also the last, already checked.
        if (c.height > 1) {
            const std::array<int, 4> last = pixelAt(*interlaced, 0, c.height - 1);
            EXPECT_EQ(last, (grey ? std::array<int, 4>{0, 0, 0, 255} : std::array<int, 4>{0, 0, 255, 255}));
        }
    }
}

TEST(ImageDecodeTest, CutSixteenBitInterlacedPngIsRefused) {
    auto file = png16(16, 16, PNG_COLOR_TYPE_RGB, true, [](int, int, int) -> std::uint16_t { return 1234; });
    // Cutting 20 bytes removes the 12-byte IEND chunk and the tail of the last image-data chunk,
    // including its checksum, so decode must give an empty result.
    file.resize(file.size() - 20);
    EXPECT_FALSE(ImagePixels::decode(file));
}

// jpeg_mem_dest allocates its buffer with malloc, so it is freed here after its bytes replace the
// vector's contents.
void appendJpeg(std::vector<std::uint8_t>& file, unsigned char* data, unsigned long size) {
    file.assign(data, data + size);
    std::free(data);
}

// A four-channel JPEG of 32 x 16 pixels: the left half takes the first ink values, the right half the
// second. `colorSpace` is JCS_CMYK or JCS_YCCK; `adobeMarker` says whether the file carries it.
std::vector<std::uint8_t> inkJpeg(std::array<std::uint8_t, 4> left, std::array<std::uint8_t, 4> right,
                                  J_COLOR_SPACE colorSpace, bool adobeMarker) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = 32;
    info.image_height = 16;
    info.input_components = 4;
    // The input colour space must be set before jpeg_set_defaults, which reads it.
    // jpeg_set_colorspace then picks the stored form: plain CMYK, or YCCK with CMY turned into YCC
    // and K kept.
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, colorSpace);
    // Quality 100 keeps quantisation loss small enough for the tolerance of 4 checked below.
    jpeg_set_quality(&info, 100, TRUE);
    info.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    // Every row is identical, so one scanline is written 16 times; each write advances
    // next_scanline by one.
    std::vector<std::uint8_t> line(32 * 4);
    for (int x = 0; x < 32; ++x)
        for (int c = 0; c < 4; ++c) line[x * 4 + c] = x < 16 ? left[c] : right[c];
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {line.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> file;
    appendJpeg(file, data, size);
    return file;
}

TEST(ImageDecodeTest, CmykAndYcckJpegsDecodeToTheirColours) {
    // Inks as stored: with the Adobe marker 255 means no ink (the form Adobe software writes), without
    // it 255 means full ink.
    constexpr std::array<std::uint8_t, 4> kRedAdobe = {255, 0, 0, 255};       // magenta and yellow
    // Inverted, a stored K of 127 means 128 of ink, leaving grey 127.
    constexpr std::array<std::uint8_t, 4> kGreyAdobe = {255, 255, 255, 127};  // half black
    constexpr std::array<std::uint8_t, 4> kRedPlain = {0, 255, 255, 0};       // magenta and yellow
    // Uninverted, cyan 102 leaves red 153, magenta 51 leaves green 204, and no yellow leaves blue
    // 255.
    constexpr std::array<std::uint8_t, 4> kPaleBluePlain = {102, 51, 0, 0};   // some cyan and magenta
    struct Case {
        const char* name;
        std::array<std::uint8_t, 4> left, right;
        J_COLOR_SPACE colorSpace;
        bool adobeMarker;
        std::array<int, 3> leftRgb, rightRgb;
    };
    const Case cases[] = {
        {"Adobe CMYK", kRedAdobe, kGreyAdobe, JCS_CMYK, true, {255, 0, 0}, {127, 127, 127}},
        {"Adobe YCCK", kRedAdobe, kGreyAdobe, JCS_YCCK, true, {255, 0, 0}, {127, 127, 127}},
        {"CMYK without the Adobe marker",
         kRedPlain,
         kPaleBluePlain,
         JCS_CMYK,
         false,
         {255, 0, 0},
         {153, 204, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = ImagePixels::decode(inkJpeg(c.left, c.right, c.colorSpace, c.adobeMarker));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width(), 32);
        ASSERT_EQ(image->height(), 16);
        // Away from the seam, where subsampled colour blends the halves.
        for (int y = 0; y < 16; ++y) {
            // Each sampled column is at least five pixels from the seam at column 16.
            for (int x : {0, 5, 11, 20, 26, 31}) {
                const std::array<int, 4> pixel = pixelAt(*image, x, y);
                const std::array<int, 3>& expected = x < 16 ? c.leftRgb : c.rightRgb;
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(pixel[k], expected[k], 4) << "pixel " << x << "," << y << " channel " << k;
                // CMYK has no alpha, so every pixel must come out opaque.
                ASSERT_EQ(pixel[3], 255);
            }
        }
    }
}

}  // namespace
