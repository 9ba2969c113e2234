// Arbitrary bytes as an encoded picture given to a printer builder: the call either adds one print-image
// step or fails with an argument error, and the document made afterwards holds only what was added.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "prelix10/capi/prelix10.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prelix10_printer_builder* builder = nullptr;
    prelix10_document_builder* document = nullptr;
    if (prelix10_printer_builder_create(&builder, nullptr) != PRELIX10_OK) std::abort();
    if (prelix10_document_builder_create(&document, nullptr) != PRELIX10_OK) std::abort();
    // The first byte picks the print width (0: the picture's own) and the threshold.
    const int printWidth = size > 0 ? data[0] % 8 * 64 : 0;
    const int threshold = size > 0 ? data[0] : 127;
    prelix10_error* error = nullptr;
    const int added = prelix10_printer_builder_action_print_image_data(builder, data, size, printWidth,
                                                                       size % 2, threshold, &error);
    if ((added == PRELIX10_OK) != (error == nullptr)) std::abort();
    if (error != nullptr && error->code != PRELIX10_ERROR_ARGUMENT) std::abort();
    prelix10_error_release(error);
    char* commands = nullptr;
    if (prelix10_document_builder_add_printer(document, builder, nullptr) != PRELIX10_OK ||
        prelix10_document_builder_get_commands(document, &commands, nullptr) != PRELIX10_OK ||
        commands == nullptr)
        std::abort();
    prelix10_string_release(commands);
    prelix10_document_builder_release(document);
    prelix10_printer_builder_release(builder);
    return 0;
}
