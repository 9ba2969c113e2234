/*
 * Exposes the printer and document builders to C callers through opaque handles that each hold one
 * builder by value. Every entry point runs its body inside guarded with the caller's error slot.
 * The builder accessors take one process-wide lock, which stays held until the call's scope ends,
 * and then check the handle. Printer calls check the raw C arguments (enumeration raw values,
 * number ranges, pixels or encoded images) before passing them to PrinterBuilder. Document calls
 * add printer steps, a drawer opening or raw bytes, and get_commands wraps the document in a new
 * VelmarCommandBuilder to return JSON text.
 */
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "prelix10/builder/DocumentBuilder.hpp"
#include "prelix10/builder/DrawerBuilder.hpp"
#include "prelix10/builder/PrinterBuilder.hpp"
#include "prelix10/builder/VelmarCommandBuilder.hpp"
#include "prelix10/capi/CApiSupport.hpp"
#include "prelix10/platform/ImagePixels.hpp"

using namespace Prelix10;
using namespace Prelix10::CApi;
using namespace Prelix10::VelmarCommand;

// The C printer handle: newHandle makes it and releaseHandle ends it, and every printer call
// reaches the builder through printerBuilderOf.
struct prelix10_printer_builder {
    PrinterBuilder builder;
};

// The C document handle, reached through documentBuilderOf in the same way.
struct prelix10_document_builder {
    DocumentBuilder builder;
};

namespace {

// Builders share their steps (a document refers to the printer builders added to it), so the calls on
// builders run one at a time across the process, each holding the lock until it returns; all are short.
void lockBuilders() {
    // HandleLock lets the thread that owns it lock again, which only raises its depth, so two
    // accessor calls within one entry point do not deadlock.
    static auto& lock = *new HandleLock();  // never destroyed: a builder may be released at exit
    // The shared_ptr unlocks when its last copy goes. CallScope::hold keeps it in this thread's
    // holds until the enclosing scope ends. With no scope open, hold returns false, the temporary
    // is dropped and the lock is released at once.
    CallScope::hold(std::make_shared<std::unique_lock<HandleLock>>(lock));
}

// The lock is taken before the handle is checked, so the check and the builder work that follows
// run under it.
PrinterBuilder& printerBuilderOf(const prelix10_printer_builder* handle) {
    lockBuilders();
    return checked(handle, "builder").builder;
}

DocumentBuilder& documentBuilderOf(const prelix10_document_builder* handle) {
    lockBuilders();
    return checked(handle, "builder").builder;
}

// The ranges of the numbers the builder calls take, as the command creators of the emulations read them.
// One feed moves the paper at most this many millimetres.
constexpr double kLongestFeed = 300.0;
// The largest line count a line feed sends (the page printers send at most 127 of them).
constexpr int kMostFeedLines = 255;
// QR cell sizes in dots: the page printers and the raster emulation take 1-8 (1-12 on the 300-dpi model),
// ESC/POS 1-16; each clamps a size within this range to its own limit.
constexpr int kLargestQRCellSize = 16;

// A raw value of one of the header's enumerations, checked against the number of cases.
template <typename Enumeration>
Enumeration caseOf(int raw, int count, const char* name) {
    // Accepts 0 to count-1. With count 3, for example, alignment 2 maps to a case, while 3 or -1
    // throws "Invalid argument: alignment.".
    if (raw < 0 || raw >= count) throw argumentError(std::string("Invalid argument: ") + name + ".");
    return static_cast<Enumeration>(raw);
}

// Refuses a print width the builder would drop the picture for: one that scales it to nothing or beyond
// the surface limit.
void checkPrintWidth(const Printer::ImageParameter& parameter) {
    if (!PrinterBaseBuilder::preparedSize(parameter)) {
        throw argumentError(
            "Invalid argument: print_width (the picture scaled to it is empty or beyond the surface limit).");
    }
}

// The print-image step of an image decoded from PNG or JPEG bytes; print_width 0 prints it in its own width.
// Decoded before the builders' lock is taken, so that a large picture holds up no other builder.
Printer::ImageParameter encodedImage(std::span<const std::uint8_t> data, int print_width,
                                     int effect_diffusion, int threshold) {
    // Here 0 is allowed and means the picture's own width. The pixel call further down refuses 0.
    if (print_width < 0) throw argumentError("Invalid argument: print_width.");
    // Checked before decoding, so a bad threshold costs no decode.
    if (threshold < 0 || threshold > 255) throw argumentError("Invalid argument: threshold.");
    auto image = ImagePixels::decode(data);
    // No result, a result without pixel data and a zero side all give the same error.
    if (!image || !image->hasPixelData() || image->width() < 1 || image->height() < 1) {
        throw argumentError("Invalid argument: the image is neither a PNG nor a JPEG that can be decoded.");
    }
    // Example: a 600-pixel-wide PNG with print_width 0 is asked for at 600, and with print_width
    // 384 at 384.
    const int width = print_width == 0 ? image->width() : print_width;
    Printer::ImageParameter parameter(std::move(*image), width);
    // Any nonzero effect_diffusion counts as true.
    parameter.setEffectDiffusion(effect_diffusion != 0).setThreshold(threshold);
    // Runs after construction because preparedSize needs the finished parameter.
    checkPrintWidth(parameter);
    return parameter;
}

// The bytes of an image file, or an argument error that says why there are none.
std::vector<std::uint8_t> readImageFile(const char* path) {
    using Failure = ImagePixels::FileFailure;
    Failure failure;
    // readEncodedFile reports its reason through failure, so the switch below chooses the message.
    auto data = ImagePixels::readEncodedFile(path, failure);
    switch (failure) {
        case Failure::none:
            return data;
        case Failure::cannotOpen:
            throw argumentError(std::string("Invalid argument: the image file cannot be opened: ") + path);
        case Failure::notRegular:
            throw argumentError(std::string("Invalid argument: the image path is not a regular file: ") +
                                path);
        case Failure::tooLarge:
            // Unlike the other messages, this one does not include the path.
            throw argumentError("Invalid argument: the image file is too large.");
        case Failure::cannotRead:
            // Breaks to the throw below the switch, which also catches any failure value the cases
            // do not list.
            break;
    }
    throw argumentError(std::string("Invalid argument: the image file cannot be read: ") + path);
}

}  // namespace

extern "C" {

int prelix10_printer_builder_create(prelix10_printer_builder** builder, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(builder, "builder");
        // Cleared first, so a failure in newHandle leaves NULL in the caller's pointer rather than
        // an old value.
        out = nullptr;
        out = newHandle<prelix10_printer_builder>();
    });
}

void prelix10_printer_builder_release(prelix10_printer_builder* builder) {
    releaseHandle(builder);
}

int prelix10_printer_builder_style_alignment(prelix10_printer_builder* builder, int alignment,
                                             prelix10_error** error) {
    return guarded(error, [&] {
        auto& b = printerBuilderOf(builder);
        // Raw values 0 to 2 are accepted.
        b.styleAlignment(caseOf<Printer::Alignment>(alignment, 3, "alignment"));
    });
}

int prelix10_printer_builder_style_font(prelix10_printer_builder* builder, int font, prelix10_error** error) {
    return guarded(error, [&] {
        auto& b = printerBuilderOf(builder);
        // Raw values 0 and 1 are accepted.
        b.styleFont(caseOf<Printer::FontType>(font, 2, "font"));
    });
}

int prelix10_printer_builder_style_bold(prelix10_printer_builder* builder, int enable,
                                        prelix10_error** error) {
    // Any nonzero enable turns the style on and 0 turns it off. The invert and underline calls
    // below work the same way.
    return guarded(error, [&] { printerBuilderOf(builder).styleBold(enable != 0); });
}

int prelix10_printer_builder_style_invert(prelix10_printer_builder* builder, int enable,
                                          prelix10_error** error) {
    return guarded(error, [&] { printerBuilderOf(builder).styleInvert(enable != 0); });
}

int prelix10_printer_builder_style_underline(prelix10_printer_builder* builder, int enable,
                                             prelix10_error** error) {
    return guarded(error, [&] { printerBuilderOf(builder).styleUnderLine(enable != 0); });
}

int prelix10_printer_builder_style_magnification(prelix10_printer_builder* builder, int width, int height,
                                                 prelix10_error** error) {
    return guarded(error, [&] {
        auto& b = printerBuilderOf(builder);
        // Both factors must lie in 1-6. A pair such as (2, 7) is refused whole.
        if (width < 1 || width > 6 || height < 1 || height > 6) {
            throw argumentError("Invalid argument: magnification.");
        }
        b.styleMagnification(MagnificationParameter(width, height));
    });
}

int prelix10_printer_builder_action_print_text(prelix10_printer_builder* builder, const char* text,
                                               prelix10_error** error) {
    return guarded(error, [&] {
        auto& b = printerBuilderOf(builder);
        // textFrom refuses NULL and copies the text into a std::string.
        b.actionPrintText(textFrom(text, "text"));
    });
}

int prelix10_printer_builder_action_feed(prelix10_printer_builder* builder, double height,
                                         prelix10_error** error) {
    return guarded(error, [&] {
        auto& b = printerBuilderOf(builder);
        // Millimetres from 0 to 300 inclusive. numberWithin also refuses NaN and infinity.
        b.actionFeed(numberWithin(height, 0.0, kLongestFeed, "height"));
    });
}

int prelix10_printer_builder_action_feed_line(prelix10_printer_builder* builder, int lines,
                                              prelix10_error** error) {
    return guarded(error, [&] {
        auto& b = printerBuilderOf(builder);
        // integerWithin works in 64 bits. The value comes back within 0-255, so the cast to int
        // keeps it unchanged.
        b.actionFeedLine(static_cast<int>(integerWithin(lines, 0, kMostFeedLines, "lines")));
    });
}

int prelix10_printer_builder_action_cut(prelix10_printer_builder* builder, int cut_type,
                                        prelix10_error** error) {
    return guarded(error, [&] {
        auto& b = printerBuilderOf(builder);
        // Raw values 0 to 4 are accepted.
        b.actionCut(caseOf<Printer::CutType>(cut_type, 5, "cut_type"));
    });
}

int prelix10_printer_builder_action_print_barcode(prelix10_printer_builder* builder, const char* content,
                                                  int symbology, double height, int print_hri,
                                                  prelix10_error** error) {
    return guarded(error, [&] {
        auto& b = printerBuilderOf(builder);
        // Symbology takes 0 to 10. The two constructor arguments are evaluated in an unspecified
        // order, so when both content and symbology are bad, either error may be the one reported.
        Printer::BarcodeParameter parameter(textFrom(content, "content"),
                                            caseOf<Printer::BarcodeSymbology>(symbology, 11, "symbology"));
        // The emulations clamp the bars' height in dots to 1-255; only a height that is no number is refused.
        parameter.setHeight(numberWithin(height, 0.0, std::numeric_limits<double>::max(), "height"))
            .setPrintHRI(print_hri != 0);
        b.actionPrintBarcode(parameter);
    });
}

int prelix10_printer_builder_action_print_qr_code(prelix10_printer_builder* builder, const char* content,
                                                  int level, int cell_size, prelix10_error** error) {
    return guarded(error, [&] {
        auto& b = printerBuilderOf(builder);
        Printer::QRCodeParameter parameter(textFrom(content, "content"));
        // Level takes 0 to 3 and cell size takes 1 to 16, checked before the builder sees them.
        parameter.setLevel(caseOf<Printer::QRCodeLevel>(level, 4, "level"))
            .setCellSize(static_cast<int>(integerWithin(cell_size, 1, kLargestQRCellSize, "cell_size")));
        b.actionPrintQRCode(parameter);
    });
}

int prelix10_printer_builder_action_print_image(prelix10_printer_builder* builder, const uint8_t* grey_pixels,
                                                int width, int height, int print_width, int effect_diffusion,
                                                int threshold, prelix10_error** error) {
    return guarded(error, [&] {
        auto& b = printerBuilderOf(builder);
        // The caller must pass width*height grey bytes, row after row. Only NULL can be checked
        // here, not the length.
        if (grey_pixels == nullptr) throw argumentError("Invalid argument: grey_pixels is NULL.");
        if (width < 1 || height < 1) throw argumentError("Invalid argument: image size.");
        // Here the width must be given explicitly: 0 is refused, unlike in the file and data
        // calls.
        if (print_width < 1) throw argumentError("Invalid argument: print_width.");
        if (threshold < 0 || threshold > 255) throw argumentError("Invalid argument: threshold.");
        // Multiplied in 64 bits so that two large ints cannot overflow. For example, 100000 ×
        // 100000 = 10^10 still fits, and the byte limit below then refuses it.
        const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        // Both limits are checked before the RGBA buffer is allocated, so an oversized request
        // fails without allocating.
        if (width > ImagePixels::kMaximumSurfaceWidth || pixels * 4 > ImagePixels::kMaximumSurfaceBytes) {
            throw argumentError("Invalid argument: image size.");
        }
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(pixels) * 4);
        for (std::size_t i = 0; i < pixels; ++i) {
            // Each grey value fills R, G and B, and alpha is opaque. For example, 0x80 becomes
            // (0x80, 0x80, 0x80, 0xFF).
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = grey_pixels[i];
            rgba[i * 4 + 3] = 0xFF;
        }
        Printer::ImageParameter parameter(ImagePixels(width, height, std::move(rgba)), print_width);
        parameter.setEffectDiffusion(effect_diffusion != 0).setThreshold(threshold);
        checkPrintWidth(parameter);
        b.actionPrintImage(parameter);
    });
}

int prelix10_printer_builder_action_print_image_file(prelix10_printer_builder* builder, const char* path,
                                                     int print_width, int effect_diffusion, int threshold,
                                                     prelix10_error** error) {
    return guarded(error, [&] {
        // Checked without the lock, so a dead handle fails before the file is read. The lock is
        // first taken in the last line, after decoding.
        checked(builder, "builder");
        if (path == nullptr) throw argumentError("Invalid argument: path is NULL.");
        // The file is read and decoded here, before the lock is taken.
        const auto parameter = encodedImage(readImageFile(path), print_width, effect_diffusion, threshold);
        printerBuilderOf(builder).actionPrintImage(parameter);
    });
}

int prelix10_printer_builder_action_print_image_data(prelix10_printer_builder* builder, const uint8_t* data,
                                                     size_t size, int print_width, int effect_diffusion,
                                                     int threshold, prelix10_error** error) {
    return guarded(error, [&] {
        checked(builder, "builder");
        // NULL with size 0 passes as an empty span, which then goes to decoding like any other
        // bytes.
        if (data == nullptr && size > 0) throw argumentError("Invalid argument: data is NULL.");
        const auto parameter = encodedImage(std::span<const std::uint8_t>(data, data == nullptr ? 0 : size),
                                            print_width, effect_diffusion, threshold);
        printerBuilderOf(builder).actionPrintImage(parameter);
    });
}

int prelix10_document_builder_create(prelix10_document_builder** builder, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(builder, "builder");
        out = nullptr;
        out = newHandle<prelix10_document_builder>();
    });
}

void prelix10_document_builder_release(prelix10_document_builder* builder) {
    releaseHandle(builder);
}

int prelix10_document_builder_add_printer(prelix10_document_builder* builder,
                                          const prelix10_printer_builder* printer, prelix10_error** error) {
    return guarded(error, [&] {
        auto& document = documentBuilderOf(builder);
        // The printer handle needs no separate lock: the one process-wide lock covers both
        // builders.
        const auto& steps = checked(printer, "printer").builder;
        document.addPrinter(steps);
    });
}

int prelix10_document_builder_add_drawer_open(prelix10_document_builder* builder, int channel, int on_time,
                                              prelix10_error** error) {
    return guarded(error, [&] {
        auto& document = documentBuilderOf(builder);
        Drawer::OpenParameter parameter;
        // Channel takes 0 to 3, and on_time takes any non-negative int.
        parameter.setChannel(caseOf<Drawer::Channel>(channel, 4, "channel"))
            .setOnTime(
                static_cast<int>(integerWithin(on_time, 0, std::numeric_limits<int>::max(), "on_time")));
        // Each call makes a new DrawerBuilder holding this single open action.
        DrawerBuilder drawer;
        drawer.actionOpen(parameter);
        document.addDrawer(drawer);
    });
}

int prelix10_document_builder_add_raw(prelix10_document_builder* builder, const uint8_t* data, size_t size,
                                      prelix10_error** error) {
    return guarded(error, [&] {
        auto& document = documentBuilderOf(builder);
        // NULL with size 0 adds an empty span. Otherwise data must hold size bytes.
        if (data == nullptr && size != 0) throw argumentError("Invalid argument: data is NULL.");
        document.addRaw(std::span<const std::uint8_t>(data, size));
    });
}

int prelix10_document_builder_get_commands(const prelix10_document_builder* builder, char** commands,
                                           prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(commands, "commands");
        // Cleared before any check, so every failure leaves NULL in the caller's pointer.
        out = nullptr;
        const auto& document = documentBuilderOf(builder);
        // A new root is made on each call and the document is added to it, so asking twice for the
        // same document gives the same text.
        VelmarCommandBuilder root;
        root.addDocument(document);
        // ownedText copies into malloc'd memory and throws bad_alloc if that fails. The caller
        // frees the text with prelix10_string_release.
        out = ownedText(root.getCommands());
    });
}

}  // extern "C"

// The template extension of a printer builder: its parameter, written into the builder's "parameters" each
// time a document or a parent builder adds it.
extern "C" int prelix10_printer_builder_set_template_extension(prelix10_printer_builder* builder,
                                                               int enable_array_field_data,
                                                               prelix10_error** error) {
    return guarded(error, [&] {
        auto& b = printerBuilderOf(builder);
        // Builds a new PrinterParameter holding only the template extension; any nonzero
        // enable_array_field_data counts as true.
        TemplateExtensionParameter extension;
        extension.setEnableArrayFieldData(enable_array_field_data != 0);
        Printer::PrinterParameter parameter;
        parameter.setTemplateExtension(extension);
        b.setParameter(parameter);
    });
}
