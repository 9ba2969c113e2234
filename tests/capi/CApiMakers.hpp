#pragma once

// Handles made through the C creators, for tests that need one of a kind and nothing more of it; each is
// NULL when its creator failed, which the call made on it then reports.

#include "prelix10/capi/prelix10.h"

namespace Prelix10::Testing {

// A LAN printer at 127.0.0.1 without auto-switch; nothing is opened.
inline prelix10_printer* newPrinter() {
    prelix10_printer* printer = nullptr;
    prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, &printer, nullptr);
    return printer;
}

inline prelix10_printer_builder* newPrinterBuilder() {
    prelix10_printer_builder* builder = nullptr;
    prelix10_printer_builder_create(&builder, nullptr);
    return builder;
}

inline prelix10_document_builder* newDocumentBuilder() {
    prelix10_document_builder* builder = nullptr;
    prelix10_document_builder_create(&builder, nullptr);
    return builder;
}

}  // namespace Prelix10::Testing
