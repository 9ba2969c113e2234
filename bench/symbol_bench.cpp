// QR and PDF417 generators side by side with libqrencode and zint on the same payloads and settings.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "prelix10/command/ORVOPDF417.hpp"
#include "prelix10/command/ORVOQRCode.hpp"
#include "prelix10/command/printer/Pdf417.hpp"

#ifdef PRELIX10_HAVE_QRENCODE
#include <qrencode.h>
#endif
#ifdef PRELIX10_HAVE_ZINT
#include <zint.h>
#endif

namespace {

// A receipt-like payload: text, numbers and punctuation.
std::string payload(size_t length) {
    // The pattern is appended until the string holds at least the requested length, then resize
    // cuts the last copy, so each length yields the same exact bytes on every call and every
    // library gets identical input.
    const std::string pattern = "Order 20261210-0042 Total $12.50 Thank you! https://example.invalid/r?id=";
    std::string s;
    while (s.size() < length) s += pattern;
    s.resize(length);
    return s;
}

// Initialize runs at the top of each iteration, so the settings below are assigned after it and
// every run starts from the same state; the timing therefore includes initialization and the copy
// of the payload.
void ourQr(benchmark::State& state) {
    const std::string data = payload(static_cast<size_t>(state.range(0)));
    auto info = std::make_unique<ORVOQRCodeInformationStruct>();
    for (auto _ : state) {
        ORVOQRCodeInitialize(info.get());
        info->level = 1;
        std::memcpy(info->input, data.data(), data.size());
        // inputLength is 16 bits wide, so the lengths used here (100 and 1000) fit after the cast.
        info->inputLength = static_cast<uint16_t>(data.size());
        info->segmentCount = 256;
        // DoNotOptimize keeps the generator's return value alive, and ClobberMemory makes the
        // writes into info count as observable, so the call cannot be dropped.
        benchmark::DoNotOptimize(ORVOQRCodeGenerate(info.get()));
        benchmark::ClobberMemory();
    }
}
// The name puts this run next to the other QR runs in the report; each Arg is the payload length
// in bytes.
BENCHMARK(ourQr)->Name("QR/prelix10")->Arg(100)->Arg(1000);

// Shared by the full-symbol and codewords runs so both start from the same input. The 10 columns
// and ECC level 4 are the same values zint gets through option_2 and option_1 below.
void setUpPdf417(ORVOPDF417InformationStruct* info, const std::string& data) {
    ORVOPDF417Initialize(info);
    info->sizeMode = 0;
    info->requestedColumns = 10;
    info->requestedEccLevel = 4;
    std::memcpy(info->input, data.data(), data.size());
    info->inputLength = static_cast<uint16_t>(data.size());
}

// The whole symbol: codewords and the bar pattern, as zint's encode below yields its module matrix.
void ourPdf417(benchmark::State& state) {
    const std::string data = payload(static_cast<size_t>(state.range(0)));
    auto info = std::make_unique<ORVOPDF417InformationStruct>();
    for (auto _ : state) {
        setUpPdf417(info.get(), data);
        // A result other than 1 marks the run as failed with this message, so a broken symbol is
        // reported instead of being timed as if it worked.
        if (ORVOPDF417Generate(info.get()) != 1) state.SkipWithError("no symbol");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ourPdf417)->Name("PDF417/prelix10")->Arg(100)->Arg(1000);

// Stops after the codewords; comparing this run with the full-symbol run separates codeword work
// from building the bar pattern.
void ourPdf417Codewords(benchmark::State& state) {
    const std::string data = payload(static_cast<size_t>(state.range(0)));
    auto info = std::make_unique<ORVOPDF417InformationStruct>();
    for (auto _ : state) {
        setUpPdf417(info.get(), data);
        benchmark::DoNotOptimize(ORVOPDF417GenerateCodewords(info.get()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ourPdf417Codewords)->Name("PDF417/prelix10_codewords")->Arg(100)->Arg(1000);

// The raster-only printer's command: the symbol at module 2, sent as raster rows into a fresh buffer.
void ourPdf417Raster(benchmark::State& state) {
    const std::string data = payload(static_cast<size_t>(state.range(0)));
    // The buffer and settings are created inside the loop, so their setup and the buffer's growth
    // are part of each timed iteration.
    for (auto _ : state) {
        PrinterCommandBuilder::ByteBuffer buffer;
        PrinterCommandBuilder::Printer::PrintSettingsInformation settings;
        PrinterCommandBuilder::Printer::Pdf417::orvoGraphic(
            &buffer, data, 0, 10, PrinterCommandBuilder::Printer::Pdf417EccLevel::Ecc4, 2, 3, &settings);
        // An empty buffer means no raster rows were written, and the run is marked as failed.
        if (buffer.getDataSize() == 0) state.SkipWithError("no raster");
    }
}
BENCHMARK(ourPdf417Raster)->Name("PDF417/prelix10_raster_rows")->Arg(100)->Arg(1000);

#ifdef PRELIX10_HAVE_QRENCODE
// Version 0 lets libqrencode choose the smallest version that fits; the code is freed inside the
// loop, so freeing is timed as well.
void libqrencodeQr(benchmark::State& state) {
    const std::string data = payload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        QRcode* code = QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
        benchmark::DoNotOptimize(code);
        QRcode_free(code);
    }
}
BENCHMARK(libqrencodeQr)->Name("QR/libqrencode")->Arg(100)->Arg(1000);
#endif

#ifdef PRELIX10_HAVE_ZINT
// option_1 is the PDF417 error-correction level and option_2 the column count; only
// ZBarcode_Encode runs, with no rendering, and the symbol is created and deleted in each
// iteration.
void zintPdf417(benchmark::State& state) {
    const std::string data = payload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        zint_symbol* symbol = ZBarcode_Create();
        symbol->symbology = BARCODE_PDF417;
        symbol->option_1 = 4;
        symbol->option_2 = 10;
        benchmark::DoNotOptimize(ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(data.data()),
                                                 static_cast<int>(data.size())));
        ZBarcode_Delete(symbol);
    }
}
BENCHMARK(zintPdf417)->Name("PDF417/zint")->Arg(100)->Arg(1000);

void zintQr(benchmark::State& state) {
    const std::string data = payload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        zint_symbol* symbol = ZBarcode_Create();
        symbol->symbology = BARCODE_QRCODE;
        symbol->option_1 = 2;  // level M
        benchmark::DoNotOptimize(ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(data.data()),
                                                 static_cast<int>(data.size())));
        ZBarcode_Delete(symbol);
    }
}
BENCHMARK(zintQr)->Name("QR/zint")->Arg(100)->Arg(1000);
#endif

}  // namespace

// Supplies main, which parses the benchmark flags and runs every benchmark registered above.
BENCHMARK_MAIN();
