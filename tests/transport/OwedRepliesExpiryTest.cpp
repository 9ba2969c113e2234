// The expiry of the answers a printer port's connection owes is judged on what the connection holds: answers
// that have arrived are read first, so a debt paid at the end of its lifetime is no lost one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AccessoryFixture.hpp"
#include "prelix10/protocol/OrvoConfigCommand.hpp"
#include "prelix10/transport/OrvoEAAccessoryPrinterPort.hpp"
#include "prelix10/transport/OwedRepliesTesting.hpp"
#include "support/Eventually.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

struct LifetimeReset {
    ~LifetimeReset() { OwedRepliesTesting::reset(); }
};

class OwedRepliesExpiryTest : public AccessoryFixture {};

}  // namespace

// A's configuration answer is owed; B is written 5 ms before the owed answers' lifetime ends, and the printer
// sends A's answer and B's together at the lifetime. B's read, made once both are in and the lifetime is
// past, takes A's answer off and reads B's.
TEST_F(OwedRepliesExpiryTest, AnswersThatArrivedAreReadBeforeTheDebtIsJudged) {
    LifetimeReset reset;
    constexpr auto kLifetime = 300ms;
    VirtualPrinterSpooler spooler(*engine);
    spooler.setDocument(0x23, R"({"version":"1"})");
    addPrinter();
    auto raw = std::make_shared<BluetoothPort>("Wexal-T10");
    auto port = std::make_shared<OrvoEAAccessoryPrinterPort>(raw);
    port->setEmulation(OrvoPrinterEmulation::kestrin);
    port->open(2000);

    // The printer holds each answer until the next request, and sends it ahead of that one's.
    spooler.setRepliesOneRequestLate(true);
    const ByteBlock request = OrvoConfigCommand::Orvo::createGetCommand(OrvoConfigArea::user, std::nullopt);
    port->write(request, 1000);
    ASSERT_TRUE(eventually([&] { return spooler.requestCount() == 1; }, 10s));
    OwedRepliesTesting::setLifetime(kLifetime);
    // A's exchange gave up: its answer is owed from here.
    port->oweReply(request, {});
    const auto owedAt = std::chrono::steady_clock::now();
    spooler.setRepliesOneRequestLate(false);

    std::this_thread::sleep_until(owedAt + kLifetime - 5ms);
    port->write(request, 1000);
    // Both answers are in the connection, and the lifetime is past.
    ASSERT_TRUE(eventually(
        [&] {
            const ByteBlock held = raw->readOnceUnconsumed(4096);
            const std::string text(held.begin(), held.end());
            const auto first = text.find("version");
            return first != std::string::npos && text.find("version", first + 1) != std::string::npos;
        },
        10s));
    std::this_thread::sleep_until(owedAt + kLifetime + 20ms);

    ByteBlock read;
    std::optional<Prelix10Error> error;
    try {
        read = port->readOnce(4096);
    } catch (const Prelix10Error& failure) {
        error = failure;
    }
    ASSERT_FALSE(error) << error->description();
    EXPECT_FALSE(port->owesReplies());
    EXPECT_TRUE(port->isConnected());
    const std::string text(read.begin(), read.end());
    EXPECT_NE(text.find(R"({"version":"1"})"), std::string::npos) << text;
}
