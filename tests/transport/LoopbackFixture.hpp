/*
 * Provides a fixture for network-port tests. It runs a virtual printer engine behind a loopback
 * server and hands out TCP ports aimed at it. SetUp makes the network availability check always
 * pass, then builds the engine from the virtual config() and the server on that engine. Subclasses
 * override config() or SetUp, calling the base first. TearDown stops the server before clearing
 * the availability and network-card hooks. timed() and EXPECT_PRELIX10_ERROR support checks on
 * duration and on the kind and message of an error.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "prelix10/transport/NetworkPort.hpp"
#include "support/Hex.hpp"
#include "virtualprinter/VirtualPrinterEngine.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

namespace Prelix10::Testing {

// A virtual printer on ephemeral loopback ports and TCP ports that reach it with a preset network record.
class LoopbackFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        NetworkPortSettings::setAvailabilityCheck([] { return true; });
        engine = std::make_unique<VirtualPrinterEngine>(config());
        // The server serves this engine, so the engine must outlive it. TearDown resets the server
        // first.
        server = std::make_unique<VirtualPrinterServer>(*engine);
    }
    void TearDown() override {
        server.reset();
        NetworkPortSettings::setAvailabilityCheck(nullptr);
        NetworkPortSettings::setNetworkCardLookup(nullptr);
    }
    // Called once in SetUp before the engine exists. Overriding it is how a suite chooses the
    // printer's dialect and framing.
    virtual VirtualPrinterConfig config() { return {}; }

    NetworkCardRecord record(std::string name = "IFBD-HE07") {
        // Pairs the loopback address and a fixed hardware address with the given name.
        return NetworkCardRecord{"127.0.0.1", "00:11:62:AA:BB:CC", std::move(name)};
    }
    std::shared_ptr<TCPPort> dataPort() {
        auto port = std::make_shared<TCPPort>("127.0.0.1", server->dataPort());
        // The TCP port carries this network record from the start.
        port->setNicInformation(record());
        return port;
    }

    // Waits (bounded) until the port holds at least count unread bytes.
    static bool waitForBytes(NetworkPort& port, int count,
                             std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
        // Polls every 2 ms until the limit. It returns false on timeout instead of failing, so the
        // caller decides how to assert.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (port.bufferedByteCount() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Declared before the server, so the engine is destroyed after it even if TearDown does not
    // run.
    std::unique_ptr<VirtualPrinterEngine> engine;
    std::unique_ptr<VirtualPrinterServer> server;
};

// Runs f and returns how long it took.
template <typename F>
std::chrono::milliseconds timed(F&& f) {
    // A steady clock, so changes to the wall clock cannot skew the result. The duration is
    // truncated to whole milliseconds.
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// Expects f to raise a Prelix10Error with this message and kind.
#define EXPECT_PRELIX10_ERROR(statement, expectedKind, expectedMessage)             \
    do {                                                                            \
        try {                                                                       \
            statement;                                                              \
            ADD_FAILURE() << "no error raised by " #statement;                      \
        } catch (const ::Prelix10::Prelix10Error& error__) {                        \
            EXPECT_EQ(error__.kind(), expectedKind) << error__.description();       \
            EXPECT_EQ(error__.message(), expectedMessage) << error__.description(); \
        }                                                                           \
    } while (0)

}  // namespace Prelix10::Testing
