#pragma once

// A test fixture with one virtual printer reached as an application reaches a LAN printer: its engine,
// spooler and configuration store, its TCP server, a discovery responder that answers for it, and the LAN
// layer pointed at them over loopback. Derive a test's fixture from it: SetUp starts the printer with the
// defaults (startPrinter starts it again otherwise), makePrinter gives the printer object for it, and
// TearDown closes that object and stops the printer.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/LoopbackLan.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

namespace Prelix10::Testing {

class VirtualLanPrinterTest : public ::testing::Test {
  protected:
    void SetUp() override { startPrinter(); }
    void TearDown() override { stopPrinter(); }

    // Starts the virtual printer afresh (closing the printer object first): its engine with this
    // configuration, answering discovery as `identity`. Without `withSpooler` it has no spooler or
    // configuration store (`spooler` stays empty) and leaves their requests to the engine, as a printer
    // without them does.
    void startPrinter(VirtualPrinterConfig config = {}, const DiscoveryIdentity& identity = {},
                      bool withSpooler = true) {
        stopPrinter();
        engine = std::make_unique<VirtualPrinterEngine>(std::move(config));
        if (withSpooler) spooler = std::make_unique<VirtualPrinterSpooler>(*engine);
        server = std::make_unique<VirtualPrinterServer>(*engine);
        responder = std::make_unique<VirtualPrinterDiscovery>(std::vector<DiscoveryIdentity>{identity});
        lan = std::make_unique<LoopbackLan>(server->dataPort(), server->statusPort(), responder->port());
    }
    // A printer object for the virtual printer (by address, so its open looks it up), not opened, with 5 s
    // to open; kept in `printer`.
    void makePrinter() {
        printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false));
        printer->setOpenTimeout(5000);
    }
    void stopPrinter() {
        if (printer) printer->close().get();
        printer.reset();
        lan.reset();
        responder.reset();
        server.reset();
        spooler.reset();
        engine.reset();
    }

  public:  // read by tables of cases, too
    std::unique_ptr<VirtualPrinterEngine> engine;
    std::unique_ptr<VirtualPrinterSpooler> spooler;
    std::unique_ptr<VirtualPrinterServer> server;
    std::unique_ptr<VirtualPrinterDiscovery> responder;
    std::unique_ptr<LoopbackLan> lan;
    std::shared_ptr<OrvoPrinter> printer;
};

}  // namespace Prelix10::Testing
