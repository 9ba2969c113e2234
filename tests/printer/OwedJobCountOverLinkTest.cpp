// A job whose end-of-job marker was written but never seen counted decides nothing of the next job over the
// accessory and Bluetooth LE, whose status is asked on the print connection: on a printer whose counter clear
// keeps the jobs it has taken but not printed, the earlier job's late count must never be taken for the next
// job's. End to end against the virtual printer behind the simulated accessory and BLE peripheral.
#include <gtest/gtest.h>

#include <string>

#include "BluetoothPrinterFixture.hpp"
#include "UncountedJobScenario.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

class OwedJobCountOverLinkTest : public BluetoothPrinterFixture, public ::testing::WithParamInterface<Link> {
  protected:
    void SetUp() override {
        BluetoothPrinterFixture::SetUp();
        engine->setClearKeepsTakenJobs(true);
        openPrinter(GetParam());
    }
};

}  // namespace

TEST_P(OwedJobCountOverLinkTest, AJobWhoseCountWasNeverSeenDecidesNothingOfTheNextJob) {
    printAfterAJobNeverSeenCounted(*printer, *engine);
}

// The count is owed by the printer, not by the connection: the next job, on a new connection, waits for it
// too.
TEST_P(OwedJobCountOverLinkTest, AJobWhoseCountWasNeverSeenDecidesNothingOfTheNextJobOnANewConnection) {
    printAfterAJobNeverSeenCounted(*printer, *engine, BetweenJobs::reconnect);
}

INSTANTIATE_TEST_SUITE_P(Links, OwedJobCountOverLinkTest,
                         ::testing::Values(Link::accessory, Link::bluetoothLE),
                         [](const auto& info) { return linkName(info.param); });
