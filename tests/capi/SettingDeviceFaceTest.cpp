// The setting device's C face against a simulated Bluetooth LE setting device that answers each write with
// "<" + the bytes + ">".

#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "capi/SettingFaceCallbacks.hpp"
#include "prelix10/capi/prelix10.h"
#include "prelix10/core/OrvoPrinterEmulation.hpp"
#include "prelix10/core/OrvoPrinterModel.hpp"
#include "prelix10/transport/OrvoDeviceManager.hpp"
#include "support/Hex.hpp"
#include "wlan/SettingDeviceFixture.hpp"

namespace Prelix10::Testing {
namespace {

using namespace std::chrono_literals;

// The peripheral's answer to a write: the written bytes framed by '<' and '>', so {'A','T',0x0D}
// comes back as the 5 bytes '<','A','T',0x0D,'>'.
Bytes bracketing(std::span<const std::uint8_t> in) {
    Bytes out{'<'};
    out.insert(out.end(), in.begin(), in.end());
    out.push_back('>');
    return out;
}

class SettingDeviceFaceTest : public SettingDeviceFixture {
  protected:
    void SetUp() override {
        SettingDeviceFixture::SetUp();
        peripheral = addSettingDevice(bracketing);
        // Created directly rather than found by discovery: type 3, the fixture's address and 0,
        // which the properties test reads back as the auto-switch setting.
        ASSERT_EQ(prelix10_setting_device_create(3, kAddress, 0, &device, nullptr), PRELIX10_OK);
    }
    void TearDown() override {
        prelix10_setting_device_release(device);
        SettingDeviceFixture::TearDown();
    }

    // Opens and waits for the completion; returns the copied error, which is empty on success.
    std::optional<CopiedError> open() {
        Completion done;
        EXPECT_EQ(prelix10_setting_device_open(device, Completion::onError, &done, nullptr), PRELIX10_OK);
        EXPECT_TRUE(done.wait());
        return done.error;
    }
    void close() {
        Completion done;
        EXPECT_EQ(prelix10_setting_device_close(device, Completion::onVoid, &done, nullptr), PRELIX10_OK);
        EXPECT_TRUE(done.wait());
    }
    // One read: the bytes, or the error.
    Completion* read(int size) {
        // Each Completion lives on the heap and is owned by reads, so the returned pointer stays
        // valid for the rest of the test even as the vector grows.
        auto* done = new Completion;
        reads.emplace_back(done);
        EXPECT_EQ(prelix10_setting_device_read(device, size, Completion::onBytes, done, nullptr),
                  PRELIX10_OK);
        EXPECT_TRUE(done->wait());
        return done;
    }
    // Reads in 64-byte pieces until n bytes have arrived, a read fails, or 3 s pass, so the result
    // can be shorter than n. The 5-byte echo may come in one read, or over several with 10 ms
    // between them.
    std::vector<std::uint8_t> readAtLeast(std::size_t n) {
        std::vector<std::uint8_t> all;
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (all.size() < n && std::chrono::steady_clock::now() < until) {
            auto* piece = read(64);
            // A read with no bytes is a failed read; the loop stops instead of spinning until the
            // deadline.
            if (!piece->bytes) break;
            all.insert(all.end(), piece->bytes->begin(), piece->bytes->end());
            if (all.size() < n) std::this_thread::sleep_for(10ms);
        }
        return all;
    }
    int intOf(int (*getter)(const prelix10_setting_device*, int*, prelix10_error**)) {
        // -1000 is not a value any getter here returns, so an output the getter never wrote shows
        // in the comparison.
        int value = -1000;
        EXPECT_EQ(getter(device, &value, nullptr), PRELIX10_OK);
        return value;
    }

    std::shared_ptr<SimulatedBlePeripheral> peripheral;
    prelix10_setting_device* device = nullptr;
    std::vector<std::unique_ptr<Completion>> reads;
};

TEST_F(SettingDeviceFaceTest, PropertiesBeforeAndAfterTheOpen) {
    int type = 0, autoSwitch = -1;
    char* identifier = nullptr;
    ASSERT_EQ(
        prelix10_setting_device_get_connection_settings(device, &type, &identifier, &autoSwitch, nullptr),
        PRELIX10_OK);
    EXPECT_EQ(type, 3);
    EXPECT_STREQ(identifier, kAddress);
    EXPECT_EQ(autoSwitch, 0);
    prelix10_string_release(identifier);
    // Both timeouts start at 10000 on a new device.
    EXPECT_EQ(intOf(prelix10_setting_device_get_open_timeout), 10000);
    EXPECT_EQ(intOf(prelix10_setting_device_get_communication_timeout), 10000);
    // A device made directly, not found by discovery, has no signal strength.
    EXPECT_EQ(intOf(prelix10_setting_device_get_ble_rssi), PRELIX10_SETTING_DEVICE_NO_RSSI);
    EXPECT_EQ(intOf(prelix10_setting_device_is_opened), 0);
    ASSERT_EQ(prelix10_setting_device_set_open_timeout(device, 4000, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_setting_device_set_communication_timeout(device, 3000, nullptr), PRELIX10_OK);
    EXPECT_EQ(intOf(prelix10_setting_device_get_open_timeout), 4000);
    EXPECT_EQ(intOf(prelix10_setting_device_get_communication_timeout), 3000);

    int has = -1, model = -1, emulation = -1;
    // The output is primed with a non-null pointer so the test can see the call set it to null
    // when there is no information.
    char* address = reinterpret_cast<char*>(this);
    ASSERT_EQ(
        prelix10_setting_device_get_information(device, &has, &model, &emulation, &address, nullptr, nullptr),
        PRELIX10_OK);
    // Before open there is no information, and the model reads 0.
    EXPECT_EQ(has, 0);
    EXPECT_EQ(model, 0);
    EXPECT_EQ(address, nullptr);

    ASSERT_EQ(open(), std::nullopt);
    EXPECT_EQ(intOf(prelix10_setting_device_is_opened), 1);
    ASSERT_EQ(
        prelix10_setting_device_get_information(device, &has, &model, &emulation, &address, nullptr, nullptr),
        PRELIX10_OK);
    // After open the information is filled in, and the address is a new string that the caller
    // releases.
    EXPECT_EQ(has, 1);
    EXPECT_EQ(model, static_cast<int>(OrvoPrinterModel::Ginor_7));
    EXPECT_EQ(emulation, static_cast<int>(OrvoPrinterEmulation::kestrin));
    ASSERT_NE(address, nullptr);
    prelix10_string_release(address);
    char* description = nullptr;
    ASSERT_EQ(prelix10_setting_device_get_description(device, &description, nullptr), PRELIX10_OK);
    // The description is free text; only the open-state marker in it is checked.
    EXPECT_NE(std::string(description).find("isOpened : true"), std::string::npos) << description;
    prelix10_string_release(description);
    close();
}

TEST_F(SettingDeviceFaceTest, BytesGoBothWaysOnlyWhileOpen) {
    // Closed: write and read fail with the state error, the read with no data.
    Completion write;
    const uint8_t at[] = {'A', 'T', 0x0D};
    ASSERT_EQ(
        prelix10_setting_device_write(device, at, sizeof at, 1000, Completion::onError, &write, nullptr),
        PRELIX10_OK);
    // The write call itself returned OK; the state error arrives only through the callback.
    ASSERT_TRUE(write.wait());
    ASSERT_TRUE(write.error);
    EXPECT_EQ(write.error->code, PRELIX10_ERROR_INVALID_OPERATION);
    EXPECT_EQ(write.error->message, "Not opened.");
    auto* closedRead = read(10);
    // The failed read gives no bytes at all, unlike the empty block an open device returns.
    EXPECT_EQ(closedRead->bytes, std::nullopt);
    ASSERT_TRUE(closedRead->error);
    EXPECT_EQ(closedRead->error->message, "Not opened.");

    ASSERT_EQ(open(), std::nullopt);
    Completion sent;
    ASSERT_EQ(prelix10_setting_device_write(device, at, sizeof at, 2000, Completion::onError, &sent, nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(sent.wait());
    EXPECT_EQ(sent.error, std::nullopt);
    // The echo of the three bytes written, framed by the peripheral.
    EXPECT_EQ(hex(readAtLeast(5)), hex({'<', 'A', 'T', 0x0D, '>'}));
    // Nothing more has come: an empty block, which is still a block.
    auto* empty = read(10);
    EXPECT_EQ(empty->error, std::nullopt);
    ASSERT_TRUE(empty->bytes);
    EXPECT_TRUE(empty->bytes->empty());
    // An empty write is allowed without a pointer.
    Completion nothing;
    ASSERT_EQ(prelix10_setting_device_write(device, nullptr, 0, 1000, Completion::onError, &nothing, nullptr),
              PRELIX10_OK);
    ASSERT_TRUE(nothing.wait());
    // Only the three bytes of the first write reached the peripheral; the empty write added none.
    EXPECT_EQ(hex(peripheral->receivedBytes()), "41540D");
    close();
    // After the close the device is given back to the manager, so the registered count is what it
    // was before the test.
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), registeredBefore);
}

TEST_F(SettingDeviceFaceTest, ABorrowedRecordCanBeCopiedAndAMistakenReleaseOfItDoesNoHarm) {
    struct Seen {
        Completion done;
        prelix10_error* copy = nullptr;
    } seen;
    // The callback gets a borrowed record: it copies it first and then releases the borrowed one,
    // and the test checks that the copy is still readable afterwards.
    const auto onError = [](void* context, const prelix10_error* error) {
        auto* self = static_cast<Seen*>(context);
        self->copy = prelix10_error_copy(error);
        prelix10_error_release(const_cast<prelix10_error*>(error));
        self->done.finish();
    };
    const uint8_t byte = 0x41;
    // The device was never opened, so the write fails with the state error and the callback runs.
    ASSERT_EQ(prelix10_setting_device_write(device, &byte, 1, 100, onError, &seen, nullptr), PRELIX10_OK);
    ASSERT_TRUE(seen.done.wait());
    // takeError reads the copy the callback made, not the borrowed record.
    const auto copied = takeError(seen.copy);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->message, "Not opened.");
}

TEST_F(SettingDeviceFaceTest, TheOpenCompletionClosesAndReleasesItsOwnDevice) {
    Completion closed;
    Completion opened;
    // then runs inside the open's completion; the close and the release are issued from there.
    opened.then = [&] {
        // On the device's queue, under its lock: the close is queued behind this completion.
        EXPECT_EQ(prelix10_setting_device_close(device, Completion::onVoid, &closed, nullptr), PRELIX10_OK);
        prelix10_setting_device_release(device);
        device = nullptr;
    };
    ASSERT_EQ(prelix10_setting_device_open(device, Completion::onError, &opened, nullptr), PRELIX10_OK);
    ASSERT_TRUE(opened.wait());
    EXPECT_EQ(opened.error, std::nullopt);
    ASSERT_TRUE(closed.wait());
    // The close completes exactly once, even though it was queued from inside another completion.
    EXPECT_EQ(closed.callCount(), 1);
    // The device is given back asynchronously, so the count is polled for up to 1 s (200 × 5 ms).
    for (int i = 0; i < 200 && OrvoDeviceManager::registeredCount() != registeredBefore; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), registeredBefore);
}

TEST_F(SettingDeviceFaceTest, ReleasingTheHandleWithAnOpenInFlightStillCompletesItOnce) {
    Completion opened;
    ASSERT_EQ(prelix10_setting_device_open(device, Completion::onError, &opened, nullptr), PRELIX10_OK);
    // The handle is released while the open is still running; the open still completes.
    prelix10_setting_device_release(device);
    device = nullptr;
    ASSERT_TRUE(opened.wait());
    EXPECT_EQ(opened.error, std::nullopt);
    // The last hold went with the open's end: the device is closed and given back.
    for (int i = 0; i < 400 && OrvoDeviceManager::registeredCount() != registeredBefore; ++i)
        std::this_thread::sleep_for(5ms);
    // The loop above polls for up to 2 s (400 × 5 ms) for the device to be given back.
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), registeredBefore);
    // A further 50 ms gives any second completion time to arrive, which the count of 1 rules out.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(opened.callCount(), 1);
}

}  // namespace
}  // namespace Prelix10::Testing
