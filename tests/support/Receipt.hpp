#pragma once

// A command document that prints a text and cuts the paper: the smallest job a test sends a printer.

#include <string>

#include "prelix10/builder/VelmarCommandBuilder.hpp"

namespace Prelix10::Testing {

inline std::string receipt(const std::string& text) {
    using namespace Prelix10::VelmarCommand;
    VelmarCommandBuilder root;
    PrinterBuilder printer;
    printer.actionPrintText(text).actionCut(Printer::CutType::Partial);
    DocumentBuilder document;
    document.addPrinter(printer);
    root.addDocument(document);
    return root.getCommands();
}

}  // namespace Prelix10::Testing
