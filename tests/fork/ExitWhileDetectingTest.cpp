// Process exit while a thread goes on identifying printers: the compiled model table is freed at exit (so
// that a leak check sees nothing of it) only once no detection reads it, and a detection that starts as the
// process exits still answers right. Run in a fresh copy of this binary, which exits from inside the test
// while its thread detects; the copy must end with status 0, never with a wrong model or a sanitizer report.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "FreshProcess.hpp"
#include "prelix10/model/ModelDetection.hpp"
#include "prelix10/protocol/DiscoveryParser.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

std::atomic<int> detections{0};

// Waits (bounded) until the count has grown by `more`.
bool detectionsGrow(int more, std::chrono::seconds limit) {
    const int from = detections.load();
    const auto end = std::chrono::steady_clock::now() + limit;
    while (detections.load() < from + more && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    return detections.load() >= from + more;
}

// An exit step registered before the library's (so it runs after it): the thread's detection under way as
// the table was retired ends, and later ones run, before the process ends.
void letDetectionsRunOnAtExit() {
    if (!detectionsGrow(5, 60s)) ::_exit(4);
}

}  // namespace

TEST(ExitWhileDetecting, ADetectionAsTheProcessExitsReadsALiveTableAndAnswersRight) {
    const char* name = "ExitWhileDetecting.ADetectionAsTheProcessExitsReadsALiveTableAndAnswersRight";
    if (!runningScenario(name)) {
        for (int run = 0; run < 3; ++run) {
            const auto failure = runScenarioInFreshProcess(name, 120s);
            EXPECT_EQ(failure, "") << "the scenario's process " << failure;
        }
        return;
    }
    ASSERT_EQ(std::atexit(letDetectionsRunOnAtExit), 0);
    std::thread detecting([] {
        OrvoNICInformation record;
        record.deviceModel = "Harlo399KK (ORV_T-001)";
        for (;;) {
            // The last row's model, one near the start, and none: each walk reads most of the table.
            const bool right =
                ModelDetection::detectModelFromFirmwareName("DJ1")->model() == OrvoPrinterModel::vorne199 &&
                ModelDetection::detectModelFromDeviceModel(record)->model() == OrvoPrinterModel::harlo399KK &&
                ModelDetection::detectModelFromFirmwareName("No such printer")->model() ==
                    OrvoPrinterModel::unknown;
            if (!right) ::_exit(3);
            detections.fetch_add(1);
        }
    });
    detecting.detach();
    ASSERT_TRUE(detectionsGrow(10, 60s)) << "the thread did not detect";
    // The exit steps run while the thread detects.
    std::exit(0);
}
