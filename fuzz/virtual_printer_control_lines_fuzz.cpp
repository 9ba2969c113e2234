// The virtual printer's control lines over arbitrary input: every line is either a command or refused with
// one printable line of text, no message grows with the input, and lines are numbered in order however
// the input is cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// The grammar stands on the standard library alone; the fuzz build links no test doubles.
#include "../tools/virtualprinter/VirtualPrinterControlLines.cpp"

using namespace Prelix10::Testing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t lines = 0;
    ControlLineReader reader([&](std::size_t number, std::string_view line, bool tooLong) {
        ++lines;
        if (number != lines) std::abort();
        if (line.size() > ControlLineReader::kMaxLine) std::abort();
        const ReadLine read = readControlLine(number, line, tooLong);
        if (read.command && !read.message.empty()) std::abort();
        if (tooLong && read.command) std::abort();
        if (read.message.find('\n') != std::string::npos || read.message.size() > 200) std::abort();
        for (const char c : read.message)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
        if (read.command && read.command->delay.count() > 3600000) std::abort();
    });
    // Fed in two pieces, cut inside the input, as a pipe may deliver it.
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    reader.feed(all.substr(0, cut));
    reader.feed(all.substr(cut));
    reader.finish();
    if (lines > size + 1) std::abort();
    return 0;
}
