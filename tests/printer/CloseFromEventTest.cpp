// A delegate event asks for the printer's close and the close's completion frees what the event uses (as
// a C application frees its delegate table's context there): the completion must wait for the event.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/LoopbackLan.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// What the event works on; owned by the close's completion once the close is asked for.
struct EventContext {
    bool eventReturned = false;
    int touches = 0;
};

class ClosingDelegate : public PrinterDelegate {
  public:
    void printerIsReady(OrvoPrinter& printer) override {
        if (asked_.exchange(true)) return;
        auto* context = new EventContext();
        printer.close([context, this] {
            const bool afterEvent = context->eventReturned;
            delete context;
            completion.set_value(afterEvent);
        });
        // An operation queued behind the close ends only after the close has run, completion included
        // unless it is held back.
        auto behind = std::make_shared<std::promise<void>>();
        printer.getStatus([behind](std::shared_ptr<const OrvoPrinterStatus>, std::optional<Prelix10Error>) {
            behind->set_value();
        });
        behindRan = behind->get_future().wait_for(10s) == std::future_status::ready;
        // Still the event: its context must be alive.
        ++context->touches;
        context->eventReturned = true;
    }

    std::promise<bool> completion;
    bool behindRan = false;

  private:
    std::atomic<bool> asked_{false};
};

}  // namespace

TEST(CloseFromEvent, TheCompletionFreeingTheEventsContextRunsAfterTheEventReturns) {
    VirtualPrinterEngine engine;
    VirtualPrinterServer server(engine);
    VirtualPrinterDiscovery responder(std::vector<DiscoveryIdentity>{DiscoveryIdentity{}});
    LoopbackLan lan(server.dataPort(), server.statusPort(), responder.port());
    auto printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false));
    printer->setOpenTimeout(5000);
    ASSERT_NO_THROW(printer->open().get());

    auto delegate = std::make_shared<ClosingDelegate>();
    auto reported = delegate->completion.get_future();
    printer->setPrinterDelegate(delegate);
    ASSERT_EQ(reported.wait_for(30s), std::future_status::ready) << "the close never reported";
    EXPECT_TRUE(reported.get()) << "the close reported while the event that asked for it still ran";
    EXPECT_TRUE(delegate->behindRan);
    EXPECT_FALSE(printer->isOpened());
}
