/*
 * Exercises OrvoSettingDevice against a simulated BLE peripheral set up by SettingDeviceFixture:
 * which interface types open, byte exchange, repeated open and close, model detection, and release
 * after failures or destruction. open, write and close return futures; errorOfFuture turns their
 * outcome into an optional error. OrvoDeviceManager::registeredCount counts devices held by open
 * objects, and the tests check it returns to registeredBefore once a device is let go. The helpers
 * poll against deadlines because disconnects and releases finish after the calls that cause them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "prelix10/model/PrinterSpec.hpp"
#include "prelix10/wlan/OrvoSettingDevice.hpp"
#include "support/Hex.hpp"
#include "wlan/SettingDeviceFixture.hpp"

namespace Prelix10::Testing {
namespace {

using namespace std::chrono_literals;

class OrvoSettingDeviceTest : public SettingDeviceFixture {
  protected:
    // The device answers every write with "<" + the bytes + ">".
    static Bytes bracketing(std::span<const std::uint8_t> in) {
        // Used as the peripheral's reply function so a read shows the whole write came back as one
        // unit, as in "<AT\r>" for the three bytes "AT\r".
        Bytes out{'<'};
        out.insert(out.end(), in.begin(), in.end());
        out.push_back('>');
        return out;
    }

    static PrinterInformationRecord knownModel(OrvoPrinterModel model, OrvoPrinterEmulation emulation) {
        PrinterInformationRecord record;
        record.model = model;
        record.emulation = emulation;
        return record;
    }

    // Reads until n bytes have come or the limit passed.
    static ByteBlock readAtLeast(const std::shared_ptr<OrvoSettingDevice>& device, std::size_t n) {
        ByteBlock all;
        // The three-second deadline bounds the test if bytes never arrive; whatever did arrive is
        // returned so the assertion shows the partial data.
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (all.size() < n && std::chrono::steady_clock::now() < until) {
            // Each read future yields whatever bytes are buffered, possibly none, so the reply is
            // collected piece by piece.
            auto piece = device->read(1024).get();
            all.insert(all.end(), piece.begin(), piece.end());
            if (all.size() < n) std::this_thread::sleep_for(10ms);
        }
        return all;
    }

    // Returns false instead of failing, so the caller's EXPECT decides and reports the failure.
    static bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

// Rejection for these types happens before any connection attempt, as connectCount of 0 after the
// loop shows, and no registration is left behind.
TEST_F(OrvoSettingDeviceTest, OtherInterfacesAreNotSupportedAndLeaveTheRegistryAlone) {
    addSettingDevice();
    for (auto type : {InterfaceType::lan, InterfaceType::usb, InterfaceType::bluetooth}) {
        auto device = OrvoSettingDevice::create(OrvoConnectionSettings(type, kAddress, false));
        const auto error = errorOfFuture(device->open());
        ASSERT_TRUE(error) << static_cast<int>(type);
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::argument);
        EXPECT_EQ(error->message(), "Not Supported interface.");
        EXPECT_FALSE(device->isOpened());
        EXPECT_EQ(OrvoDeviceManager::registeredCount(), registeredBefore);
    }
    EXPECT_EQ(peripherals[0]->connectCount(), 0u);
}

TEST_F(OrvoSettingDeviceTest, OpensExchangesBytesClosesAndReopens) {
    auto peripheral = addSettingDevice(bracketing);
    auto device = OrvoSettingDevice::create(bleSettings());
    // An unopened device reports -127.
    EXPECT_EQ(device->bleRssi(), -127);

    ASSERT_EQ(errorOfFuture(device->open()), std::nullopt);
    EXPECT_TRUE(device->isOpened());
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), registeredBefore + 1);
    // No information record was passed to create, so the model and emulation here come from
    // detection during open.
    const auto information = device->informationRecord();
    ASSERT_TRUE(information);
    EXPECT_EQ(information->model, OrvoPrinterModel::Ginor_7);
    EXPECT_EQ(information->emulation, OrvoPrinterEmulation::kestrin);

    ASSERT_EQ(errorOfFuture(device->write({'A', 'T', 0x0D}, 2000)), std::nullopt);
    EXPECT_EQ(hex(readAtLeast(device, 5)), hex({'<', 'A', 'T', 0x0D, '>'}));
    // The peripheral received exactly the written bytes, without the brackets added to its reply.
    EXPECT_EQ(hex(peripheral->receivedBytes()), "41540D");

    // A second open of the same object fails and changes nothing.
    const auto again = errorOfFuture(device->open());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind(), Prelix10ErrorKind::invalidOperation);
    EXPECT_EQ(again->message(), "Already Opened.");
    EXPECT_TRUE(device->isOpened());

    // Another object for the same device is refused while this one holds it.
    // (A connected device no longer advertises: the refusal comes when the lookup gives up.)
    auto other = OrvoSettingDevice::create(bleSettings("001162-5e7701"));
    // A short open timeout makes the refusal arrive quickly, because the lookup waits for
    // advertisements the connected device no longer sends.
    other->setOpenTimeout(300);
    const auto inUse = errorOfFuture(other->open());
    ASSERT_TRUE(inUse);
    EXPECT_EQ(inUse->kind(), Prelix10ErrorKind::inUse);
    EXPECT_EQ(inUse->message(), "The device is in use by another object of this process.");

    device->close().get();
    EXPECT_FALSE(device->isOpened());
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), registeredBefore);
    // close's future can complete before the link is down, so the disconnect is polled for.
    EXPECT_TRUE(waitUntil([&] { return peripheral->state() == BlePeripheralState::disconnected; }));
    // After close, both write and read fail with invalidOperation instead of touching the port.
    for (const auto& error : {errorOfFuture(device->write({0x41}, 1000)), errorOfFuture(device->read(10))}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::invalidOperation);
        EXPECT_EQ(error->message(), "Not opened.");
    }
    // Close of a closed object completes and changes nothing.
    EXPECT_EQ(device->close().wait_for(3s), std::future_status::ready);

    ASSERT_EQ(errorOfFuture(device->open()), std::nullopt);
    ASSERT_EQ(errorOfFuture(device->write({'B'}, 2000)), std::nullopt);
    EXPECT_EQ(hex(readAtLeast(device, 3)), hex({'<', 'B', '>'}));
    // The reopen made a second connection, so an open object does not keep the link across close.
    EXPECT_EQ(peripheral->connectCount(), 2u);
    device->close().get();
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), registeredBefore);
}

// Passing an information record to create bypasses detection, so a device whose name matches no
// model can still be opened.
TEST_F(OrvoSettingDeviceTest, AKnownModelSkipsDetection) {
    // The advertised name matches no model: detection would fail.
    addSettingDevice(settingDeviceConfig(kAddress, "Mystery-Module"));
    auto unknown = OrvoSettingDevice::create(bleSettings());
    const auto error = errorOfFuture(unknown->open());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::unsupportedModel);
    EXPECT_EQ(error->message(), "Not supported model.");
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), registeredBefore);

    auto known = OrvoSettingDevice::create(
        knownModel(OrvoPrinterModel::Ginor_7, OrvoPrinterEmulation::kestrin), bleSettings());
    ASSERT_EQ(errorOfFuture(known->open()), std::nullopt);
    EXPECT_EQ(known->informationRecord()->model, OrvoPrinterModel::Ginor_7);
    known->close().get();
}

TEST_F(OrvoSettingDeviceTest, AModelThatCannotBeOpenedIsClosedAndReleased) {
    // The test relies on this spec row; if zunel59 allowed port open, the failure checked below
    // would not happen.
    ASSERT_FALSE(PrinterSpecTable::findSpec(OrvoPrinterModel::zunel59)->supportPortOpen);
    auto peripheral = addSettingDevice();
    auto device = OrvoSettingDevice::create(
        knownModel(OrvoPrinterModel::zunel59, OrvoPrinterEmulation::orvoLine), bleSettings());
    const auto error = errorOfFuture(device->open());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::unsupportedModel);
    EXPECT_EQ(error->message(), "Not supported model.");
    EXPECT_FALSE(device->isOpened());
    // The model check runs after the port is opened, so a rejected model still costs one
    // connection, which is then dropped and unregistered.
    EXPECT_EQ(peripheral->connectCount(), 1u);  // the port was opened first
    EXPECT_TRUE(waitUntil([&] { return peripheral->state() == BlePeripheralState::disconnected; }));
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), registeredBefore);
}

TEST_F(OrvoSettingDeviceTest, APortThatCannotBeOpenedIsReleased) {
    auto peripheral = addSettingDevice();
    SimulatedBleFaults faults;
    // With neverConnect set, open fails only when the 400 ms timeout expires.
    faults.neverConnect = true;
    peripheral->setFaults(faults);
    auto device = OrvoSettingDevice::create(bleSettings());
    device->setOpenTimeout(400);
    const auto error = errorOfFuture(device->open());
    ASSERT_TRUE(error);
    EXPECT_FALSE(device->isOpened());
    EXPECT_EQ(OrvoDeviceManager::registeredCount(), registeredBefore);

    // Once the device answers, the same object opens.
    peripheral->setFaults({});
    // The failed open left no registration or open state behind, so the same object can try again
    // with a normal timeout.
    device->setOpenTimeout(5000);
    EXPECT_EQ(errorOfFuture(device->open()), std::nullopt);
    device->close().get();
}

TEST_F(OrvoSettingDeviceTest, DestroyingAnOpenDeviceReleasesIt) {
    auto peripheral = addSettingDevice(bracketing);
    {
        auto device = OrvoSettingDevice::create(bleSettings());
        ASSERT_EQ(errorOfFuture(device->open()), std::nullopt);
        EXPECT_EQ(OrvoDeviceManager::registeredCount(), registeredBefore + 1);
    }
    // The queue lets go of its last operation a moment after that operation's completion.
    EXPECT_TRUE(waitUntil([&] { return OrvoDeviceManager::registeredCount() == registeredBefore; }));
    EXPECT_TRUE(waitUntil([&] { return peripheral->state() == BlePeripheralState::disconnected; }));

    // The last reference goes inside the object's own completion, on its own queue.
    auto device = OrvoSettingDevice::create(bleSettings());
    ASSERT_EQ(errorOfFuture(device->open()), std::nullopt);
    std::promise<void> completed;
    // The raw pointer is kept so write can be called while the only shared_ptr lives in holder,
    // which the callback then resets.
    auto* raw = device.get();
    std::shared_ptr<OrvoSettingDevice> holder = std::move(device);
    raw->write({'Z'}, 2000, [&holder, &completed](std::optional<Prelix10Error> error) {
        EXPECT_FALSE(error);
        // This drops the last reference from inside the device's own write completion; the test
        // needs the completion to return and the registration to clear.
        holder.reset();
        completed.set_value();
    });
    ASSERT_EQ(completed.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(waitUntil([&] { return OrvoDeviceManager::registeredCount() == registeredBefore; }));

    // The device is free again for a new object.
    auto next = OrvoSettingDevice::create(bleSettings());
    // A fresh object opening successfully shows the release also freed the device for reuse.
    EXPECT_EQ(errorOfFuture(next->open()), std::nullopt);
    next->close().get();
}

}  // namespace
}  // namespace Prelix10::Testing
