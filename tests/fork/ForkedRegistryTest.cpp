// The registry of ports opened exclusively, in a forked child: the ports its parent registered are the
// parent's. The child neither compares them with its own (a thread of the parent may have held one of their
// locks at the fork, and a child's open would wait for it for ever), nor counts them, nor destroys them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ChildMemory.hpp"
#include "prelix10/transport/NetworkPort.hpp"
#include "prelix10/transport/OrvoDeviceManager.hpp"
#include "support/ChildProcess.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<TCPPort> portFor(const char* address, const char* mac) {
    auto port = std::make_shared<TCPPort>(address, 9100);
    port->setNicInformation(NetworkCardRecord{address, mac, std::string("TM-NET"), nullptr});
    return port;
}

}  // namespace

// The parent's port record is read and written on another thread without a pause (as every print of the
// parent reads it), so that some forks catch its lock held; the child registers a port of its own for the
// same device, at once, and lets it go again.
TEST(ForkedRegistry, AChildRegistersPortsOfItsOwnWithoutWaitingForItsParentsPorts) {
    const auto parents = portFor("127.0.0.9", "00:26:AB:00:00:09");
    OrvoDeviceManager::registerFoundPort(parents);
    std::atomic<bool> stop{false};
    std::thread reading([&] {
        while (!stop.load()) {
            (void)parents->networkIdentifiers();
            parents->setNicInformation(parents->nicInformation());
        }
    });
    for (int round = 0; round < 20; ++round) {
        const auto end = runInChild(
            [&] {
                takeMemoryWithoutLocksInThisChild();
                if (OrvoDeviceManager::registeredCount() != 0) return 10;
                const auto own = portFor("127.0.0.9", "00:26:AB:00:00:09");
                try {
                    OrvoDeviceManager::registerFoundPort(own);
                } catch (const Prelix10Error&) {
                    return 11;  // refused as in use: the parent's port was compared
                }
                if (OrvoDeviceManager::registeredCount() != 1) return 12;
                // The child's own port is still one object: a second one for the device is refused.
                try {
                    OrvoDeviceManager::registerFoundPort(portFor("127.0.0.9", "00:26:AB:00:00:09"));
                    return 13;
                } catch (const Prelix10Error&) {
                }
                OrvoDeviceManager::releasePort(own.get());
                // Releasing the parent's port leaves it to the parent.
                OrvoDeviceManager::releasePort(parents.get());
                return OrvoDeviceManager::registeredCount() == 0 ? 0 : 14;
            },
            5s, false, false);
        EXPECT_TRUE(end.exitedWith(0)) << "round " << round << ": the child " << end.describe();
    }
    stop.store(true);
    reading.join();
    // The parent's registry is as it was.
    EXPECT_TRUE(OrvoDeviceManager::isAlreadyOpened(*portFor("127.0.0.9", "00:26:AB:00:00:09")));
    OrvoDeviceManager::releasePort(parents.get());
    EXPECT_FALSE(OrvoDeviceManager::isAlreadyOpened(*portFor("127.0.0.9", "00:26:AB:00:00:09")));
}
