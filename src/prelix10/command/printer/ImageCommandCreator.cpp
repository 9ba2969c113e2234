/*
 * Turns a one-bit raster into image commands for several emulations. create() builds a working
 * raster clipped to the creator's maximum row width, then RasterBandCutter::cut splits it and
 * calls back through ImageCommandCreatorSink. Runs of rows become createFeedCommand calls, and
 * image bands become createReduceImageCommand calls, which each subclass implements for its own
 * command set. output_ is set only while create() runs, so the per-emulation methods write
 * correctly only when they are reached from inside cut.
 */
#include "prelix10/command/printer/ImageCommandCreator.hpp"

#include <algorithm>

#include "prelix10/command/RasterBandCutter.hpp"
#include "prelix10/command/RasterCommands.hpp"
#include "prelix10/command/RunLengthEncoder.hpp"
#include "prelix10/core/ByteUtil.hpp"

namespace PrinterCommandBuilder::Printer {

using Prelix10::Util::high;
using Prelix10::Util::low;

// Adapter that forwards the cutter's callbacks to the creator. It holds a reference, so it must
// not outlive the create() call that builds it.
class ImageCommandCreatorSink : public RasterBandSink {
  public:
    explicit ImageCommandCreatorSink(ImageCommandCreator& creator) : creator_(creator) {}
    void feed(std::size_t rows) override { creator_.createFeedCommand(rows); }
    void band(const std::uint8_t* data, int width, int stride, int rows) override {
        creator_.createReduceImageCommand(data, width, stride, rows);
    }

  private:
    ImageCommandCreator& creator_;
};

void ImageCommandCreator::create(const std::vector<std::uint8_t>& source, int byteWidth, int height,
                                 AlignmentType alignment, ByteBuffer* output) {
    // A null output or a non-positive size produces no commands and leaves output_ untouched.
    if (output == nullptr || byteWidth < 1 || height < 1) {
        return;
    }
    output_ = output;
    // Rows wider than the creator's limit are cut down. For example, 100-byte rows with a
    // maxWidthBytes_ of 72 give a rowWidth of 72, and the cutter sees 72 bytes per row.
    const int rowWidth = std::min(maxWidthBytes_, byteWidth);
    const std::vector<std::uint8_t> raster =
        RasterBandCutter::workingRaster(source.data(), source.size(), static_cast<std::size_t>(byteWidth),
                                        static_cast<std::size_t>(rowWidth), static_cast<std::size_t>(height));
    // Any alignment other than Center or Right counts as left-aligned. The cutter receives this
    // flag together with both band heights.
    const bool leftAligned = alignment != AlignmentType::Center && alignment != AlignmentType::Right;
    ImageCommandCreatorSink sink(*this);
    RasterBandCutter::cut(raster.data(), rowWidth, height, leftAligned, leftBandRows_, alignedBandRows_,
                          sink);
    // Cleared so that no pointer to the caller's buffer is kept after the call.
    output_ = nullptr;
}

// Appends the first width bytes of each of rows rows that lie stride bytes apart. When the rows
// are contiguous (width == stride), a single add suffices. Otherwise the padding is skipped: with
// width 3, stride 5 and 2 rows, bytes 0–2 and 5–7 are copied.
void ImageCommandCreator::addRows(const std::uint8_t* data, int width, int stride, int rows) {
    if (width == stride) {
        output_->add(data, static_cast<std::size_t>(width) * static_cast<std::size_t>(rows));
        return;
    }
    for (int r = 0; r < rows; ++r) {
        output_->add(data + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride),
                     static_cast<std::size_t>(width));
    }
}

void KestrinImageCommandCreator::createFeedCommand(std::size_t rows) {
    std::vector<std::uint8_t> bytes;
    RasterCommands::appendDotFeed(bytes, 0x49, rows);
    output_->add(bytes);
}

void KestrinImageCommandCreator::createReduceImageCommand(const std::uint8_t* data, int width, int stride,
                                                          int rows) {
    if (width <= 0 || rows <= 0) {
        return;
    }
    // The header gives width and rows as low byte then high byte. A width of 300 becomes 0x2C,
    // 0x01.
    output_->add({0x1B, 0x1D, 0x53, 0x01, low(width), high(width), low(rows), high(rows), 0x00});
    addRows(data, width, stride, rows);
}

void OrvoGraphicImageCommandCreator::createFeedCommand(std::size_t rows) {
    std::vector<std::uint8_t> bytes;
    RasterCommands::appendRasterFeed(bytes, rows);
    output_->add(bytes);
}

void OrvoGraphicImageCommandCreator::createReduceImageCommand(const std::uint8_t* data, int width, int,
                                                              int rows) {
    // Only single-row bands are accepted, so each row becomes its own command with a two-byte
    // width. The stride is ignored because only one row is read.
    if (width <= 0 || rows != 1) {
        return;
    }
    output_->add({0x62, low(width), high(width)});
    output_->add(data, static_cast<std::size_t>(width));
}

void EscposImageCommandCreator::createFeedCommand(std::size_t rows) {
    std::vector<std::uint8_t> bytes;
    RasterCommands::appendDotFeed(bytes, 0x4A, rows);
    output_->add(bytes);
}

void EscposImageCommandCreator::createReduceImageCommand(const std::uint8_t* data, int width, int stride,
                                                         int rows) {
    if (width <= 0 || rows <= 0) {
        return;
    }
    output_->add({0x1D, 0x76, 0x30, 0x00, low(width), high(width), low(rows), high(rows)});
    addRows(data, width, stride, rows);
}

EscposMobileImageCommandCreator::EscposMobileImageCommandCreator()
    : ImageCommandCreator(1024, 8, 128, PrintResolution::Dpi203) {
    // Preallocates room for a 128×128-byte band and for its worst-case encoded size, so typical
    // bands do not regrow the buffers.
    plain_.reserve(128 * 128);
    compressed_.reserve(RunLengthEncoder::maxEncodedSize(128 * 128));
}

void EscposMobileImageCommandCreator::createFeedCommand(std::size_t rows) {
    std::vector<std::uint8_t> bytes;
    RasterCommands::appendDotFeed(bytes, 0x4A, rows);
    output_->add(bytes);
}

void EscposMobileImageCommandCreator::createReduceImageCommand(const std::uint8_t* data, int width,
                                                               int stride, int rows) {
    // The command carries the width and the rows in one byte each.
    if (width <= 0 || rows <= 0 || width > 255 || rows > 255) {
        return;
    }
    // Gathers the band's rows end to end in plain_, dropping any stride padding before encoding.
    plain_.clear();
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* row = data + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
        plain_.insert(plain_.end(), row, row + width);
    }
    compressed_.clear();
    RunLengthEncoder::encode(plain_.data(), plain_.size(), compressed_);
    // The encoded form is used only when it is strictly smaller. If 200 plain bytes also encode to
    // 200, the plain bytes are sent under selector 0x34; if they encode to 150, the encoded bytes
    // are sent under 0x33.
    const bool useCompressed = compressed_.size() < plain_.size();
    output_->add({0x1B, 0x58, static_cast<std::uint8_t>(useCompressed ? 0x33 : 0x34), low(width), low(rows)});
    output_->add(useCompressed ? compressed_ : plain_);
    // A closing command that carries the row count again, in one byte.
    output_->add({0x1B, 0x58, 0x32, low(rows)});
}

}  // namespace PrinterCommandBuilder::Printer
