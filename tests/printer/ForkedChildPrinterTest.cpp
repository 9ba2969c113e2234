// A process that forks after opening a LAN printer shares the printer's connections with the child. Whatever
// the child does with its copy (close it, release it, or just exit), the parent's printer stays open.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "prelix10/builder/VelmarCommandBuilder.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/ChildProcess.hpp"
#include "support/LoopbackLan.hpp"
#include "support/Receipt.hpp"
#include "support/ThreadSanitizer.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace Prelix10::VelmarCommand;
using namespace std::chrono_literals;

TEST(ForkedChild, NeverCutsItsParentsLanPrinter) {
    VirtualPrinterEngine engine;
    VirtualPrinterServer server(engine);
    VirtualPrinterDiscovery responder(std::vector<DiscoveryIdentity>{DiscoveryIdentity{}});
    LoopbackLan lan(server.dataPort(), server.statusPort(), responder.port());
    auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false));
    printer->setOpenTimeout(5000);
    ASSERT_NO_THROW(printer->open().get());

    struct Case {
        const char* name;
        std::function<int(std::shared_ptr<OrvoPrinter>&)> inChild;
        bool runExitHandlers;
    } cases[] = {
        {"closes", [](auto& copy) { return copy->close().get(), 0; }, false},
        {"releases", [](auto& copy) { return copy.reset(), 0; }, false},
        // The status is not looked at, nor the report: the leak check of exit() does not see the stacks of
        // the parent's threads.
        {"exits",
         [](auto&) {
             const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
             if (quiet >= 0) ::dup2(quiet, 2);
             return 0;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!printer->isOpened()) printer->open().get();  // cut by the case before
        const auto end = runInChild([&] { return c.inChild(printer); }, 30s, c.runExitHandlers);
        EXPECT_TRUE(end.exited) << end.describe();
        if (!c.runExitHandlers) {
            if (Testing::underThreadSanitizer()) {
                // The sanitizer's runtime ends a child of a threaded process that starts a thread, as closing
                // and releasing do; what the parent's printer does afterwards is still checked.
                Testing::skipUnderThreadSanitizer(
                    "the status of a child that closes or releases the printer");
            } else {
                EXPECT_TRUE(end.exitedWith(0)) << end.describe();
            }
        }
        engine.clearCapture();
        EXPECT_NO_THROW(printer->print(receipt(std::string("after the child ") + c.name + "\n")).get());
        EXPECT_TRUE(printer->isOpened());
        const auto printed = engine.printedData();
        EXPECT_NE(std::string(printed.begin(), printed.end()).find(std::string("after the child ") + c.name),
                  std::string::npos);
    }
    printer->close().get();
}
