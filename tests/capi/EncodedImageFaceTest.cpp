// Pictures added to a printer builder from an encoded PNG, in memory or in a file, through the C interface.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "prelix10/capi/prelix10.h"

namespace {

// Bitwise CRC-32 with the reflected polynomial that PNG chunks use. The incoming crc is inverted
// first and the result inverted last, so the default 0 starts a fresh checksum and a previous
// result can be passed in to continue one.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only for a set bit, with no branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the value most significant byte first, the byte order PNG uses for lengths, dimensions
// and CRCs; 13 becomes 00 00 00 0D.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Writes one PNG chunk: the body length, then the four type characters and the body, then the CRC
// of type and body together, which leaves the length out of the CRC. type must point to at least
// four characters, and an empty body, as for IEND, gives 12 bytes.
void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body) {
    put32(png, static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(png, crc32(typed.data(), typed.size()));
}

// An 8-bit greyscale PNG of the pixels, its image data in one stored (uncompressed) deflate block.
std::vector<std::uint8_t> greyPng(int width, int height, const std::vector<std::uint8_t>& grey) {
    // Each row is a filter byte followed by width pixels, so kGrey's 3 x 2 gives 8 bytes: 0 0 255
    // 128 0 255 0 64. grey must hold at least width * height bytes.
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), grey.begin() + y * width, grey.begin() + (y + 1) * width);
    }
    // The Adler-32 checksum of the uncompressed bytes, which ends the zlib stream; for the 8 bytes
    // above, a ends at 703 and b at 3007.
    std::uint32_t a = 1, b = 0;
    for (auto byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // One stored block carries at most 65535 bytes, the 16-bit length written below; the largest
    // picture in these tests has 4001 row bytes (4000 x 1).
    const auto n = static_cast<std::uint16_t>(raw.size());
    // Two zlib header bytes, then a stored-block header with its final-block bit set, then the
    // block length and its one's complement, each low byte first as deflate requires; for 8 bytes
    // that is 08 00 F7 FF.
    std::vector<std::uint8_t> zlib{0x78,
                                   0x01,
                                   0x01,
                                   static_cast<std::uint8_t>(n),
                                   static_cast<std::uint8_t>(n >> 8),
                                   static_cast<std::uint8_t>(~n),
                                   static_cast<std::uint8_t>(~n >> 8)};
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    // The Adler-32 value follows the data most significant byte first, as zlib stores it.
    put32(zlib, (b << 16) | a);

    // The fixed eight-byte PNG signature.
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8 bits, greyscale, deflate, no filter set, no interlace
    // IHDR must come first and IEND last for a decoder to accept the stream.
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});
    return png;
}

// The command document of a builder that went through `steps`.
template <typename Steps>
std::string documentOf(Steps&& steps) {
    // An ASSERT that fails inside steps returns only from that lambda, so the builders are still
    // added, read and released here and the test goes on to report the failure. The printer
    // builder is added only after steps have run, so the text reflects every step; with no steps
    // the result is the baseline document that the error tests compare against.
    prelix10_printer_builder* p = nullptr;
    prelix10_document_builder* d = nullptr;
    EXPECT_EQ(prelix10_printer_builder_create(&p, nullptr), PRELIX10_OK);
    EXPECT_EQ(prelix10_document_builder_create(&d, nullptr), PRELIX10_OK);
    steps(p);
    EXPECT_EQ(prelix10_document_builder_add_printer(d, p, nullptr), PRELIX10_OK);
    char* commands = nullptr;
    EXPECT_EQ(prelix10_document_builder_get_commands(d, &commands, nullptr), PRELIX10_OK);
    // commands stays null if the read fails, which gives empty text rather than building a string
    // from a null pointer.
    std::string text = commands != nullptr ? commands : "";
    prelix10_string_release(commands);
    prelix10_document_builder_release(d);
    prelix10_printer_builder_release(p);
    return text;
}

// A fresh directory under the system temporary directory, removed with all it holds when the
// object goes out of scope; path is empty when creation failed, and each test asserts against that
// before using it.
struct ScratchDirectory {
    std::filesystem::path path;
    ScratchDirectory() {
        // mkdtemp replaces the trailing XXXXXX in the buffer in place, so after success pattern
        // holds the created directory's name.
        std::string pattern = (std::filesystem::temp_directory_path() / "prelix10-image-XXXXXX").string();
        path =
            ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
    }
    ~ScratchDirectory() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

// Rows 0 255 128 and 255 0 64, one after the other; greyPng and the raw-pixel call read the same
// bytes.
const std::vector<std::uint8_t> kGrey{0, 255, 128, 255, 0, 64};  // 3 x 2

}  // namespace

// The same pixels given as raw greyscale, as PNG bytes and as a PNG file must give identical
// command documents. The raw call gets width 3 where the others get print_width 0, so 0 must print
// the same as the picture's own width; 24 must scale all three alike.
TEST(EncodedImageFace, APngInMemoryOrInAFilePrintsAsItsPixelsWould) {
    const auto png = greyPng(3, 2, kGrey);
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path.empty());
    const auto file = (scratch.path / "logo.png").string();
    // The temporary stream is flushed and closed at the end of this statement, before any call
    // reads the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));

    for (int printWidth : {0, 24}) {
        SCOPED_TRACE(printWidth);
        const auto expected = documentOf([&](prelix10_printer_builder* p) {
            ASSERT_EQ(prelix10_printer_builder_action_print_image(
                          p, kGrey.data(), 3, 2, printWidth ? printWidth : 3, 1, 90, nullptr),
                      PRELIX10_OK);
        });
        // Keeps the comparisons below from passing on two empty documents: the expected one must
        // hold an image action.
        EXPECT_NE(expected.find("Action.Print.Image"), std::string::npos);
        EXPECT_EQ(documentOf([&](prelix10_printer_builder* p) {
                      ASSERT_EQ(prelix10_printer_builder_action_print_image_data(p, png.data(), png.size(),
                                                                                 printWidth, 1, 90, nullptr),
                                PRELIX10_OK);
                  }),
                  expected);
        EXPECT_EQ(documentOf([&](prelix10_printer_builder* p) {
                      ASSERT_EQ(prelix10_printer_builder_action_print_image_file(p, file.c_str(), printWidth,
                                                                                 1, 90, nullptr),
                                PRELIX10_OK);
                  }),
                  expected);
    }
}

TEST(EncodedImageFace, WhatCannotBeDecodedOrReadIsAnArgumentErrorThatAddsNothing) {
    const auto png = greyPng(3, 2, kGrey);
    // The signature takes 8 bytes and the IHDR chunk 25, so 40 bytes end inside the type of the
    // IDAT chunk, three of its four characters in.
    const std::vector<std::uint8_t> cut(png.begin(), png.begin() + 40);
    // A GIF signature and two zero bytes: the readable header of another format, not a PNG.
    const std::uint8_t garbage[] = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path.empty());
    const auto missing = (scratch.path / "missing.png").string();
    const auto directory = scratch.path.string();
    // The document of a builder that no step touched; each refused call must leave the output
    // equal to it.
    const auto empty = documentOf([](prelix10_printer_builder*) {});

    struct Case {
        const char* name;
        // The argument is type-erased: a Data pointer for the in-memory calls, a path for the file
        // calls. A plain function pointer accepts only lambdas without captures, which is why data
        // and file capture nothing.
        int (*call)(prelix10_printer_builder*, const void* argument, prelix10_error**);
        const void* argument;
    };
    struct Data {
        const std::uint8_t* data;
        std::size_t size;
        int printWidth, threshold;
    };
    // Each case breaks one input and keeps the rest valid (width 0, threshold 127): a truncated or
    // foreign encoding, no bytes at all, a null pointer with a nonzero size, a negative print
    // width and a threshold of 256.
    const Data truncated{cut.data(), cut.size(), 0, 127}, notAPicture{garbage, sizeof garbage, 0, 127},
        nothing{nullptr, 0, 0, 127}, nullWithSize{nullptr, 5, 0, 127},
        negativeWidth{png.data(), png.size(), -1, 127}, threshold{png.data(), png.size(), 0, 256};
    auto data = [](prelix10_printer_builder* p, const void* argument, prelix10_error** error) {
        const auto* d = static_cast<const Data*>(argument);
        return prelix10_printer_builder_action_print_image_data(p, d->data, d->size, d->printWidth, 0,
                                                                d->threshold, error);
    };
    auto file = [](prelix10_printer_builder* p, const void* argument, prelix10_error** error) {
        return prelix10_printer_builder_action_print_image_file(p, static_cast<const char*>(argument), 0, 0,
                                                                127, error);
    };
    // The file cases are a path that does not exist, a path naming a directory, a null path and
    // /dev/zero, a character device.
    const Case cases[] = {
        {"truncated PNG", data, &truncated},
        {"not a picture", data, &notAPicture},
        {"no bytes", data, &nothing},
        {"NULL with a size", data, &nullWithSize},
        {"negative width", data, &negativeWidth},
        {"threshold 256", data, &threshold},
        {"missing file", file, missing.c_str()},
        {"a directory", file, directory.c_str()},
        {"NULL path", file, nullptr},
        {"a character device", file, "/dev/zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(documentOf([&](prelix10_printer_builder* p) {
                      prelix10_error* error = nullptr;
                      // The return code and an error object are both required, and the code must
                      // be an argument error, not some other kind.
                      ASSERT_EQ(c.call(p, c.argument, &error), PRELIX10_FAILED);
                      ASSERT_NE(error, nullptr);
                      EXPECT_EQ(error->code, PRELIX10_ERROR_ARGUMENT);
                      prelix10_error_release(error);
                  }),
                  empty);
    }
    // A null builder must be refused the same way; with no builder there is no document to
    // compare.
    prelix10_error* error = nullptr;
    EXPECT_EQ(
        prelix10_printer_builder_action_print_image_data(nullptr, png.data(), png.size(), 0, 0, 127, &error),
        PRELIX10_FAILED);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, PRELIX10_ERROR_ARGUMENT);
    prelix10_error_release(error);
}

// A print width that scales the picture to nothing (fewer than one row) or past the surface limit (wider
// than 65528 dots once widened to a multiple of 8, or more than 256 MiB of pixels) is refused, naming
// print_width, by each of the three calls; the widths just inside the range print.
TEST(EncodedImageFace, APrintWidthOutsideTheSurfaceIsAnArgumentErrorNamingIt) {
    struct Case {
        int width, height, printWidth;
        bool prints;
    };
    const Case cases[] = {
        {3, 1, 1, false},         // a third of a row
        {3, 1, 2, false},         // two thirds of a row
        {3, 1, 3, true},          // one row
        {1, 1, 1, true},          // one dot, widened to 8
        {4000, 1, 65528, true},   // the widest surface: 65528 x 16
        {4000, 1, 65529, false},  // 65536 wide once widened
        {4000, 1, 65535, false}, {4000, 1, 1 << 30, false},
        {1, 2000, 216, false},  // 216 x 432000 dots, 356 MiB
    };
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path.empty());
    const auto empty = documentOf([](prelix10_printer_builder*) {});
    for (const auto& c : cases) {
        // The size is computed in size_t so width * height cannot overflow int; every pixel is 0.
        const std::vector<std::uint8_t> grey(std::size_t(c.width) * std::size_t(c.height), 0);
        const auto png = greyPng(c.width, c.height, grey);
        // The same file name is overwritten for each case, so the file call always reads the
        // current case's picture.
        const auto file = (scratch.path / "picture.png").string();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        using Call = std::function<int(prelix10_printer_builder*, prelix10_error**)>;
        // std::function is needed because these lambdas capture the case, the pixels and the file
        // path, which a plain function pointer cannot hold.
        const std::pair<const char*, Call> calls[] = {
            {"grey pixels",
             [&](prelix10_printer_builder* p, prelix10_error** e) {
                 return prelix10_printer_builder_action_print_image(p, grey.data(), c.width, c.height,
                                                                    c.printWidth, 0, 127, e);
             }},
            {"PNG bytes",
             [&](prelix10_printer_builder* p, prelix10_error** e) {
                 return prelix10_printer_builder_action_print_image_data(p, png.data(), png.size(),
                                                                         c.printWidth, 0, 127, e);
             }},
            {"PNG file",
             [&](prelix10_printer_builder* p, prelix10_error** e) {
                 return prelix10_printer_builder_action_print_image_file(p, file.c_str(), c.printWidth, 0,
                                                                         127, e);
             }},
        };
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(c.width) + " x " +
                         std::to_string(c.height) + " printed " + std::to_string(c.printWidth) + " wide");
            const auto document = documentOf([&](prelix10_printer_builder* p) {
                prelix10_error* error = nullptr;
                // A printing case must succeed with no error object. A refused one must fail with
                // an argument error whose message contains print_width, so the caller can tell
                // which argument was out of range.
                const int result = call(p, &error);
                if (c.prints) {
                    EXPECT_EQ(result, PRELIX10_OK);
                    EXPECT_EQ(error, nullptr);
                } else {
                    EXPECT_EQ(result, PRELIX10_FAILED);
                    ASSERT_NE(error, nullptr);
                    EXPECT_EQ(error->code, PRELIX10_ERROR_ARGUMENT);
                    EXPECT_NE(std::string(error->message).find("print_width"), std::string::npos)
                        << error->message;
                }
                prelix10_error_release(error);
            });
            // An accepted call must add an image action, and a refused one must leave the document
            // equal to the untouched builder's.
            if (c.prints) {
                EXPECT_NE(document.find("Action.Print.Image"), std::string::npos);
            } else {
                EXPECT_EQ(document, empty);
            }
        }
    }
}
