/*
 * End-to-end tests of checking and updating printer firmware against a virtual printer on loopback
 * LAN, and once on a simulated Bluetooth LE peripheral. A local cloud server serves the firmware
 * list and image and takes the log upload. The fixture builds the virtual printer's parts around
 * one engine, opens an OrvoPrinter on it and returns its firmware setting object. Each test then
 * drives checkVersions or update and inspects what the virtual printer, the cloud request log and
 * a recording delegate saw. Two update paths are covered: a configuration-document path that
 * writes the image as an internal file in answered pieces and then installs it with a document,
 * and a block path that streams the raw image.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "prelix10/core/NetworkInformation.hpp"
#include "prelix10/core/PrivateFileManager.hpp"
#include "prelix10/model/ModelDetection.hpp"
#include "prelix10/platform/BleCentral.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "prelix10/protocol/ControlInternalFileCommand.hpp"
#include "prelix10/setting/CloudFirmwareFunction.hpp"
#include "prelix10/setting/FirmwareUpdaterTesting.hpp"
#include "prelix10/setting/OrvoPrinterSetting.hpp"
#include "prelix10/transport/BluetoothLEPortSettings.hpp"
#include "prelix10/transport/CentralManagerControl.hpp"
#include "prelix10/transport/OrvoDeviceManager.hpp"
#include "prelix10/transport/PrinterPortFactory.hpp"
#include "support/ErrorOf.hpp"
#include "support/Eventually.hpp"
#include "support/FirmwareCloudEnvironment.hpp"
#include "support/LocalCloudServer.hpp"
#include "support/LoopbackLan.hpp"
#include "support/SimulatedBle.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterFirmware.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"
#include "virtualprinter/VirtualPrinterSpooler.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using Prelix10Test::LocalCloudServer;
using namespace std::chrono_literals;

namespace {

// Every virtual printer starts with this user-area document, so tests can compare against it to
// show an update leaves the user configuration alone. Its version 2.1 and its first
// configuration's device_name main and print_type ascii reappear in the install document the
// configuration path sends.
constexpr const char* kUserDocument =
    R"({"title":"orvo_configuration","version":"2.1","configurations":[{"device_name":"main","print_type":"ascii"}],"notification":"keep"})";

// Hex with a space after every byte, so that a search matches whole bytes only.
std::string hexOf(const ByteBlock& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Two upper-case digits and a space per byte, so {0x1B, 0x03} gives "1B 03 ".
    for (const auto b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
        out.push_back(' ');
    }
    return out;
}

// The events an update raises, in order, with what the printer held when the transmit step began.
class RecordingDelegate final : public FirmwareUpdateDelegate {
  public:
    explicit RecordingDelegate(VirtualPrinterFirmware* printer = nullptr) : printer_(printer) {}
    // The mutex is there because events may arrive on another thread while the test reads them
    // through recorded(). Step names come from describeEnumeration, which is where the expected
    // "downloading" and "transmitting" come from.
    void firmwareUpdateProgress(OrvoPrinterSettingFirmware&, FirmwareUpdateStep step) override {
        std::lock_guard guard(mutex_);
        events.push_back(describeEnumeration(step));
        // The file is checked inside the callback, so the flag records whether firmware.bin
        // existed at the moment the transmit step was reported. Without a printer the flag stays
        // empty.
        if (step == FirmwareUpdateStep::transmit && printer_)
            fileBeforeTransmit = printer_->file("firmware.bin").has_value();
    }
    void firmwareUpdateTransmitComplete(OrvoPrinterSettingFirmware&) override {
        std::lock_guard guard(mutex_);
        events.push_back("complete");
    }
    void firmwareUpdate(OrvoPrinterSettingFirmware&, const Prelix10Error& error) override {
        std::lock_guard guard(mutex_);
        events.push_back("error: " + error.message());
    }
    // Returns a copy taken under the lock, so callers can look at it while more events come in.
    std::vector<std::string> recorded() {
        std::lock_guard guard(mutex_);
        return events;
    }
    std::optional<bool> fileBeforeTransmit;

  private:
    VirtualPrinterFirmware* printer_;
    std::mutex mutex_;
    std::vector<std::string> events;
};

// deviceModel is what the discovery responder announces. firmwareText is the virtual printer's
// firmware string, and the tests expect the text after "Ver" to be the reported version:
// "Ginor-67TKVer1.0" gives 1.0.
struct PrinterKind {
    std::string deviceModel;
    std::string firmwareText;
};
// Follows the configuration-document path, under cloud model Ginor67TK, which matches the default
// list set in SetUp.
const PrinterKind kConfigDocumentPrinter{"Ginor65 (ORV-001)", "Ginor-67TKVer1.0"};
// Follows the block path. Tests that use it first replace the firmware list with a Harlo586KKKY
// entry.
const PrinterKind kBlockPrinter{"Harlo599KKKY (ORV_T-001)", "Harlo599KKKYVer1.0"};

class PrinterSettingFirmwareTest : public ::testing::Test {
  protected:
    // Both list entries are for the same model with the newer one first, so a check must take 1.1
    // and ignore 0.9. makeVirtualFirmwareImage returns 13 bytes more than the size asked for, as
    // the piece arithmetic below relies on. Tests that need another image set it before opening
    // the printer.
    void SetUp() override {
        cloud.setFirmwareList(
            {{"Ginor67TK", "pw", "main", "1.1", "0.1"}, {"Ginor67TK", "pw", "main", "0.9", "0.1"}});
        image = makeVirtualFirmwareImage("1.1", 5000);
        cloud.setFirmwareImage(image);
    }
    // The printer goes first, and the device manager must report no registered device before
    // anything else goes, because the printer's close only runs once its last holder lets go. The
    // loopback LAN, responder, server and printer parts then go before the engine they all refer
    // to.
    void TearDown() override {
        printer.reset();
        EXPECT_TRUE(eventually([] { return OrvoDeviceManager::registeredCount() == 0; }, 10s));
        lan.reset();
        responder.reset();
        server.reset();
        firmwarePart.reset();
        spooler.reset();
        engine.reset();
    }

    // The virtual printer of the given kind on loopback, opened.
    std::shared_ptr<OrvoPrinterSettingFirmware> openPrinter(
        const PrinterKind& kind, std::optional<PrinterInformationRecord> known = std::nullopt,
        std::string mounted = "ETHERNET,USB-C,USB-C-I") {
        // A printer of an earlier round goes first, with its doubles, once it has given its device back (its
        // close runs after the last hold goes).
        printer.reset();
        EXPECT_TRUE(eventually([] { return OrvoDeviceManager::registeredCount() == 0; }, 10s));
        lan.reset();
        responder.reset();
        server.reset();
        firmwarePart.reset();
        spooler.reset();
        // Each call gets a fresh engine, so each round starts with no captured bytes, files or
        // faults. The firmware part, spooler and server are rebuilt on it because they refer to
        // it.
        VirtualPrinterConfig config;
        config.firmwareText = kind.firmwareText;
        config.mountedInterfacesText = std::move(mounted);
        engine = std::make_unique<VirtualPrinterEngine>(config);
        firmwarePart = std::make_unique<VirtualPrinterFirmware>(*engine);
        spooler = std::make_unique<VirtualPrinterSpooler>(*engine);
        // Seeds the user area, so an update reading the printer's configuration sees
        // kUserDocument.
        spooler->setDocument(0x23, kUserDocument);
        server = std::make_unique<VirtualPrinterServer>(*engine);
        DiscoveryIdentity identity;
        identity.deviceModel = kind.deviceModel;
        responder = std::make_unique<VirtualPrinterDiscovery>(std::vector<DiscoveryIdentity>{identity});
        lan = std::make_unique<LoopbackLan>(server->dataPort(), server->statusPort(), responder->port());
        printer = OrvoPrinter::create(OrvoConnectionSettings(InterfaceType::lan, "127.0.0.1", false),
                                      std::move(known));
        // get() blocks until the open finishes and rethrows if it fails.
        printer->setOpenTimeout(5000);
        printer->open().get();
        auto setting = printer->setting();
        // The result is nullptr when the printer has no setting object or a null firmware object,
        // which is what the Harlo599 case below expects.
        return setting ? setting->firmware() : nullptr;
    }

    // Counts logged requests with exactly this path, to show which cloud calls an update made or
    // skipped.
    std::size_t cloudRequests(const std::string& path) {
        std::size_t n = 0;
        for (const auto& request : cloud.requests()) n += request.path == path;
        return n;
    }

    // cloud is declared before firmwareCloud, which takes it by reference, so cloud is built first
    // and destroyed last.
    LocalCloudServer cloud;
    Prelix10Test::FirmwareCloudEnvironment firmwareCloud{cloud};
    ByteBlock image;
    std::unique_ptr<VirtualPrinterEngine> engine;
    std::unique_ptr<VirtualPrinterFirmware> firmwarePart;
    std::unique_ptr<VirtualPrinterSpooler> spooler;
    std::unique_ptr<VirtualPrinterServer> server;
    std::unique_ptr<VirtualPrinterDiscovery> responder;
    std::unique_ptr<LoopbackLan> lan;
    std::shared_ptr<OrvoPrinter> printer;
};

// The whole configuration-document path with diagnostics upload on: one check, then an update that
// downloads, writes firmware.bin, installs it with one document and ends with the printer
// reporting 1.1.
TEST_F(PrinterSettingFirmwareTest, ConfigurationDocumentUpdateInstallsTheFileThenReportsTheNewVersion) {
    Prelix10DiagInfoUpload::shared().setIsEnabled(true);
    auto firmware = openPrinter(kConfigDocumentPrinter);
    ASSERT_TRUE(firmware);
    EXPECT_TRUE(firmware->isUpdatable());
    auto delegate = std::make_shared<RecordingDelegate>(firmwarePart.get());
    firmware->setUpdateDelegate(delegate);

    firmware->checkVersions().get();
    EXPECT_EQ(firmware->currentVersion(), "1.0");
    // The service lists the newest first: the first entry is taken, the second ignored.
    EXPECT_EQ(firmware->latestVersion(), "1.1");
    EXPECT_EQ(firmware->detailModel(), PrinterModelDetail::ginor67tk);
    firmware->update().get();

    // The file the printer stored must equal the downloaded image byte for byte, and exactly one
    // install document must have been taken.
    EXPECT_EQ(firmwarePart->readyCount(), 1u);
    EXPECT_EQ(firmwarePart->file("firmware.bin"), image);
    ASSERT_EQ(firmwarePart->installDocuments().size(), 1u);
    EXPECT_EQ(firmwarePart->installedVersions(), std::vector<std::string>{"1.1"});
    // The document carries what the printer reported, not the new firmware's values.
    const auto document = nlohmann::json::parse(firmwarePart->installDocuments().front());
    // The fixed firmware-entry values (action force, path_type internal_file, path firmware.bin)
    // are combined with the printer's own: version 2.1, device_name main and print_type ascii all
    // come from kUserDocument. The comparison is on parsed JSON, so key order and spacing don't
    // matter.
    EXPECT_EQ(document, nlohmann::json::parse(R"({"title":"orvo_configuration","version":"2.1",
        "firmwares":[{"action":"force","device_name":"main","path_type":"internal_file","path":"firmware.bin",
                      "print_type":"ascii","print_before_writing":"Firmware Update Start.",
                      "selftest_after_writing":"none"}],
        "configurations":[{"device_name":"main","selftest_after_writing":"version"}]})"));
    // Installing is not configuring: the user configuration stays as it was.
    EXPECT_EQ(spooler->document(0x23), kUserDocument);
    EXPECT_EQ(firmware->getCurrentVersion().get(), "1.1");
    EXPECT_EQ(delegate->recorded(), (std::vector<std::string>{"downloading", "transmitting", "complete"}));
    // The transmit step is reported before the printer has the file, as the transfer begins.
    EXPECT_EQ(delegate->fileBeforeTransmit, false);
    // One version check: the update trusted the one before it.
    EXPECT_EQ(cloudRequests("/v1/firmware/info"), 1u);
    // /v1/client/info is the log upload, made once because diagnostics upload was switched on at
    // the start.
    EXPECT_EQ(cloudRequests("/v1/client/info"), 1u);
    EXPECT_EQ(cloudRequests("/v1/firmware/data"), 1u);
}

// The write command is kPieceSize + 1 bytes, so it needs exactly two pieces, the second of one
// byte. Its 23 bytes of header and name are 7 + 12 (the length of "firmware.bin") + 4, and the
// image argument is 13 smaller again. Under the split reply fault, the expected offsets command-1
// and command are the ends of the two pieces, so each piece waits for its own reply before the
// next one goes.
TEST_F(PrinterSettingFirmwareTest, AnInternalFileOneByteOverAPieceGoesAsTwoPiecesEachAnswered) {
    // The write command is 23 bytes of header and name, then the image.
    const std::size_t command = OrvoConfigFirmwareUpdater::kPieceSize + 1;
    image = makeVirtualFirmwareImage("1.1", command - 23 - 13);
    ASSERT_EQ(ControlInternalFileCommand::Orvo::createSendData("firmware.bin", image).size(), command);
    cloud.setFirmwareImage(image);
    auto firmware = openPrinter(kConfigDocumentPrinter);
    firmwarePart->setReplyFault(VirtualPrinterFirmware::ReplyFault::split);
    firmware->update().get();
    // Each piece waited for its own reply, which came in two parts and was put together.
    EXPECT_EQ(firmwarePart->replyOffsets(), (std::vector<std::size_t>{command - 1, command}));
    EXPECT_EQ(firmwarePart->file("firmware.bin"), image);
    EXPECT_EQ(firmware->currentVersion(), "1.1");
}

TEST_F(PrinterSettingFirmwareTest, AFailurePartWayLeavesThePrinterAsItWas) {
    struct Case {
        VirtualPrinterFirmware::ReplyFault fault;
        Prelix10ErrorKind kind;
        const char* message;
    } cases[] = {
        {VirtualPrinterFirmware::ReplyFault::invalidState, Prelix10ErrorKind::badResponse,
         "Bad response from device."},
        {VirtualPrinterFirmware::ReplyFault::silent, Prelix10ErrorKind::communication, "Write failed."},
    };
    // The image is far larger than two pieces, so a fault on the second reply lands mid-transfer
    // with pieces still to send.
    image = makeVirtualFirmwareImage("1.1", 300 * 1024);
    cloud.setFirmwareImage(image);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto firmware = openPrinter(kConfigDocumentPrinter);
        auto delegate = std::make_shared<RecordingDelegate>();
        firmware->setUpdateDelegate(delegate);
        // The first piece is answered; the second is not, or wrongly.
        firmwarePart->setReplyFault(c.fault, 1);
        const auto started = std::chrono::steady_clock::now();
        const auto error = errorOf([&] { firmware->update().get(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->message(), c.message);
        // The silent case must also fail within 5 s, so an unanswered piece ends on the library's
        // own timeout rather than waiting indefinitely.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        EXPECT_FALSE(firmwarePart->file("firmware.bin"));
        EXPECT_TRUE(firmwarePart->installDocuments().empty());
        // What the library leaves: the two pieces it wrote, as an unfinished file, and nothing installed.
        EXPECT_EQ(firmwarePart->partialFileSize(),
                  2 * OrvoConfigFirmwareUpdater::kPieceSize - (7 + std::string("firmware.bin").size() + 4));
        firmwarePart->discardPartial();
        EXPECT_EQ(spooler->document(0x23), kUserDocument);
        // The printer still reports 1.0 because nothing was installed.
        EXPECT_EQ(firmware->getCurrentVersion().get(), "1.0");
        EXPECT_EQ(delegate->recorded(), (std::vector<std::string>{"downloading", "transmitting",
                                                                  std::string("error: ") + c.message}));
    }
}

// A missing configurations list and an empty one both end the update with the same unknown-kind
// error. readyCount and partialFileSize staying 0 show the failure comes before any firmware byte
// is written.
TEST_F(PrinterSettingFirmwareTest, ADocumentWithoutConfigurationsStopsBeforeAnyFirmwareByte) {
    for (const char* document : {R"({"title":"orvo_configuration","version":"2.1"})",
                                 R"({"title":"orvo_configuration","version":"2.1","configurations":[]})"}) {
        SCOPED_TRACE(document);
        auto firmware = openPrinter(kConfigDocumentPrinter);
        // Replaces the user document after the open, so the update reads this one instead of
        // kUserDocument.
        spooler->setDocument(0x23, document);
        const auto error = errorOf([&] { firmware->update().get(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::unknown);
        EXPECT_EQ(error->message(), "Unexpected state at line 13 of OrvoConfigFirmwareUpdater.");
        EXPECT_EQ(firmwarePart->readyCount(), 0u);
        EXPECT_EQ(firmwarePart->partialFileSize(), 0u);
    }
}

// On both paths, a printer that takes everything but keeps reporting 1.0 must make update() fail
// with a badResponse that names both versions. The delegate's last event must be that same error.
TEST_F(PrinterSettingFirmwareTest, AnUpdateSucceedsOnlyWhenThePrinterReportsTheNewVersion) {
    for (const auto* kind : {&kConfigDocumentPrinter, &kBlockPrinter}) {
        SCOPED_TRACE(kind->deviceModel);
        // The configuration printer runs first in the loop, so it still uses the default list from
        // SetUp; only the block printer's round swaps it.
        if (kind == &kBlockPrinter) cloud.setFirmwareList({{"Harlo586KKKY", "pw", "main", "1.1", "0.1"}});
        auto firmware = openPrinter(*kind);
        // The printer takes the image and the document, but keeps running its old firmware.
        firmwarePart->setInstallsImages(false);
        auto delegate = std::make_shared<RecordingDelegate>();
        firmware->setUpdateDelegate(delegate);
        const auto error = errorOf([&] { firmware->update().get(); });
        ASSERT_TRUE(error);
        // Its own error, not a write failure, and both versions in it.
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::badResponse);
        EXPECT_EQ(error->message(),
                  "Firmware version mismatch: expected \"1.1\", the printer reports \"1.0\".");
        EXPECT_EQ(firmware->currentVersion(), "1.0");
        EXPECT_EQ(delegate->recorded().back(), "error: " + error->message());
    }
}

// The printer's one block image must equal the download exactly, so nothing is framed around it.
// readyCount stays 0 because the block path never takes the internal-file route. The update still
// succeeds only because the printer reports 1.1 afterwards.
TEST_F(PrinterSettingFirmwareTest, BlockTransferSendsTheImageAsItIsAndWaitsForTheVersion) {
    cloud.setFirmwareList({{"Harlo586KKKY", "pw", "main", "1.1", "0.1"}});
    image = makeVirtualFirmwareImage("1.1", 300 * 1024);
    cloud.setFirmwareImage(image);
    auto firmware = openPrinter(kBlockPrinter);
    ASSERT_TRUE(firmware);
    auto delegate = std::make_shared<RecordingDelegate>();
    firmware->setUpdateDelegate(delegate);
    firmware->update().get();
    ASSERT_EQ(firmwarePart->blockImages().size(), 1u);
    EXPECT_EQ(firmwarePart->blockImages().front(), image);
    EXPECT_EQ(firmwarePart->readyCount(), 0u);
    EXPECT_EQ(firmware->currentVersion(), "1.1");
    EXPECT_EQ(delegate->recorded(), (std::vector<std::string>{"downloading", "transmitting", "complete"}));
}

// blockOverallLimit 0 lets the overall deadline pass at once, and blockSettleTime 0 removes the
// wait after sending. The update therefore reports a write failure even though every byte went
// out. The limits are set through a static call, so the plan test below calls reset() before
// checking defaults.
TEST_F(PrinterSettingFirmwareTest, BlockTransferOverItsLimitFailsEvenAfterTheLastPiece) {
    cloud.setFirmwareList({{"Harlo586KKKY", "pw", "main", "1.1", "0.1"}});
    auto firmware = openPrinter(kBlockPrinter);
    FirmwareTransferLimits limits;
    limits.blockOverallLimit = 0;
    limits.blockSettleTime = 0ms;
    FirmwareUpdaterTesting::setLimits(limits);
    const auto error = errorOf([&] { firmware->update().get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::communication);
    EXPECT_EQ(error->message(), "Write failed.");
    // The image was one piece and reached the printer whole. The update failed on its own clock, so the
    // printer may still be reading the piece: wait (bounded) until it has taken the whole image.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (firmwarePart->blockImages().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(firmwarePart->blockImages().size(), 1u);
    EXPECT_EQ(firmwarePart->blockImages().front(), image);
}

// plan() derives the piece size, piece count and time limits from the link and the image size. On
// Bluetooth LE, 1025 bytes is 512 + 512 + 1, so 3 pieces of 512. On LAN, 300 KiB = 307200 bytes is
// more than 2 × 131072 = 262144, so 3 pieces. On USB, exactly 131072 bytes fits in 1. reset()
// first, so limits left by other tests don't change the values checked.
TEST(VozFirmwareUpdaterPlan, PiecesAndLimitsFollowTheLink) {
    FirmwareUpdaterTesting::reset();
    struct Case {
        InterfaceType link;
        std::size_t size, pieceSize, pieces;
        std::int64_t writeTimeout, overallLimit;
    } cases[] = {
        {InterfaceType::bluetoothLE, 1025, 512, 3, 3000, 9000},
        {InterfaceType::lan, 300 * 1024, 131072, 3, 15000, 300000},
        {InterfaceType::usb, 131072, 131072, 1, 15000, 300000},
    };
    for (const auto& c : cases) {
        const auto plan = VozFirmwareUpdater::plan(c.link, c.size);
        EXPECT_EQ(plan.pieceSize, c.pieceSize);
        EXPECT_EQ(plan.pieceCount, c.pieces);
        EXPECT_EQ(plan.writeTimeout, c.writeTimeout);
        EXPECT_EQ(plan.overallLimit, c.overallLimit);
    }
}

// Two refusals: Harlo599 opens with no firmware object at all, while Harlo219 has one that reports
// itself not updatable. The data-channel size and cloud request count must not move across the
// calls, so the model check comes before any traffic.
TEST_F(PrinterSettingFirmwareTest, ModelsWithoutFirmwareSupport) {
    // A model that takes no firmware object at all.
    auto none = openPrinter({"Harlo599 (ORV_T-001)", "Harlo599Ver1.0"});
    EXPECT_EQ(printer->information()->model, OrvoPrinterModel::harlo599ROP);
    EXPECT_FALSE(none);

    // A model without update support is refused before any traffic.
    auto firmware = openPrinter({"Harlo219 (ORV_T-001)", "Harlo219KKVer1.0"});
    ASSERT_TRUE(firmware);
    EXPECT_FALSE(firmware->isUpdatable());
    // The open's last command (automatic status off, 4 bytes) may reach the printer after the open returns.
    ASSERT_TRUE(eventually([&] { return engine->captureSize(PrinterChannel::data) >= 4; }, 10s));
    const auto sent = engine->captureSize(PrinterChannel::data);
    // Unary plus turns each capture-less lambda into a plain function pointer, so the braced list
    // deduces one element type.
    for (auto call : {+[](OrvoPrinterSettingFirmware& f) { f.checkVersions().get(); },
                      +[](OrvoPrinterSettingFirmware& f) { f.update().get(); }}) {
        const auto error = errorOf([&] { call(*firmware); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::unsupportedModel);
        EXPECT_EQ(error->message(), "Not supported model.");
    }
    EXPECT_EQ(engine->captureSize(PrinterChannel::data), sent);
    EXPECT_EQ(cloud.requestCount(), 0u);
}

// With the model and emulation given up front, firmware 0.9 is reported as rovan59 without a
// query, while 1.0 and 1.10 lead to asking the printer and give rovan59tk. The request is searched
// as hexOf text, so a match can only start on a byte boundary.
TEST_F(PrinterSettingFirmwareTest, OlderRovanFirmwareNamesItsVariantWithoutAskingThePrinter) {
    struct Case {
        const char* version;
        PrinterModelDetail detail;
        bool asked;
    } cases[] = {
        {"0.9", PrinterModelDetail::rovan59, false},
        {"1.0", PrinterModelDetail::rovan59tk, true},
        {"1.10", PrinterModelDetail::rovan59tk, true},
    };
    // The query the printer must, or must not, receive, as it appears on the data channel.
    const std::string request = hexOf({0x1B, 0x1D, 0x29, 0x49, 0x03, 0x00, 0x33, 0x00, 0x00});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        PrinterInformationRecord known;
        known.model = OrvoPrinterModel::Rovan;
        known.emulation = OrvoPrinterEmulation::kestrin;
        auto firmware =
            openPrinter({"Rovan59 (ORV-001)", std::string("Rovan59Ver") + c.version}, known, "USB-B,USB-C-I");
        firmware->checkVersions().get();
        EXPECT_EQ(firmware->detailModel(), c.detail);
        EXPECT_EQ(hexOf(engine->capture(PrinterChannel::data)).find(request) != std::string::npos, c.asked);
    }
}

// A list that is present but empty counts as no network. Both calls fail with illegalDeviceState
// and code 2001 before any data-channel byte or cloud request.
TEST_F(PrinterSettingFirmwareTest, NoNetworkMeansNetworkUnavailableBeforeAnyTraffic) {
    auto firmware = openPrinter(kConfigDocumentPrinter);
    NetworkInformation::setProvider([] {
        return std::optional<std::vector<InterfaceAddressEntry>>(std::vector<InterfaceAddressEntry>{});
    });
    // The open's last command (automatic status off, 4 bytes) may reach the printer after the open returns.
    ASSERT_TRUE(eventually([&] { return engine->captureSize(PrinterChannel::data) >= 4; }, 10s));
    const auto sent = engine->captureSize(PrinterChannel::data);
    for (auto call : {+[](OrvoPrinterSettingFirmware& f) { f.checkVersions().get(); },
                      +[](OrvoPrinterSettingFirmware& f) { f.update().get(); }}) {
        const auto error = errorOf([&] { call(*firmware); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::illegalDeviceState);
        EXPECT_EQ(error->message(), "Network unavailable.");
        EXPECT_EQ(static_cast<int>(error->errorCode()), 2001);
    }
    EXPECT_EQ(engine->captureSize(PrinterChannel::data), sent);
    EXPECT_EQ(cloud.requestCount(), 0u);
}

// Firmware text that ends at "Ver" gives an empty version. Reading it succeeds, but checkVersions
// rejects it as a bad response before contacting the cloud. The check still stores the empty
// version over the "stale" value set just before.
TEST_F(PrinterSettingFirmwareTest, AnEmptyVersionIsReadButFailsTheCheck) {
    auto firmware = openPrinter({"Ginor65 (ORV-001)", "Ginor-67TKVer"});
    EXPECT_EQ(firmware->getCurrentVersion().get(), "");
    firmware->setCurrentVersion("stale");
    const auto error = errorOf([&] { firmware->checkVersions().get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::badResponse);
    EXPECT_EQ(error->message(), "Bad response from device.");
    EXPECT_EQ(firmware->currentVersion(), "");
    EXPECT_EQ(cloud.requestCount(), 0u);
}

// A 500 from the version service maps to serverCommunication with code 8001 and leaves
// latestVersion empty.
TEST_F(PrinterSettingFirmwareTest, CloudFailuresAndTheChecksAnUpdateRepeats) {
    auto firmware = openPrinter(kConfigDocumentPrinter);
    auto delegate = std::make_shared<RecordingDelegate>();
    firmware->setUpdateDelegate(delegate);
    cloud.setFault(LocalCloudServer::Fault::status500);
    auto error = errorOf([&] { firmware->checkVersions().get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Prelix10ErrorKind::serverCommunication);
    EXPECT_EQ(static_cast<int>(error->errorCode()), 8001);
    EXPECT_FALSE(firmware->latestVersion());

    // After a failed check, the update checks again first; a failed download is reported to the delegate.
    cloud.clearRequests();
    // With no successful check on record, update() checks again (one info request). The empty list
    // fails it before the download step, so the delegate hears only the error.
    cloud.setFault(LocalCloudServer::Fault::emptyList);
    error = errorOf([&] { firmware->update().get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Unexpected state at line 261 of OrvoPrinterSettingFirmware.");
    EXPECT_EQ(cloudRequests("/v1/firmware/info"), 1u);
    EXPECT_EQ(delegate->recorded(), (std::vector<std::string>{"error: " + error->message()}));

    cloud.setFault(LocalCloudServer::Fault::none);
    firmware->checkVersions().get();
    // After a good check, a 404 on the image download fails after "downloading" was reported. The
    // delegate keeps its earlier events, so it holds three: the first error, "downloading" and
    // this error.
    cloud.setFault(LocalCloudServer::Fault::status404);
    error = errorOf([&] { firmware->update().get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "The requested url may be incorrect.");
    EXPECT_EQ(delegate->recorded().size(), 3u);
    EXPECT_EQ(delegate->recorded()[1], "downloading");
    EXPECT_EQ(delegate->recorded()[2], "error: The requested url may be incorrect.");
    EXPECT_FALSE(firmwarePart->file("firmware.bin"));
}

// The first update relies on the upload being off. Once switched on, a 500 from the log endpoint
// must not fail the update, and the uploaded log names the cloud model, the virtual printer's
// serial number and the version after the update.
TEST_F(PrinterSettingFirmwareTest, TheLogUploadNeitherStopsNorIsSentWhenSwitchedOff) {
    auto firmware = openPrinter(kConfigDocumentPrinter);
    // Switched off: no upload.
    firmware->update().get();
    EXPECT_EQ(cloudRequests("/v1/client/info"), 0u);
    // Switched on and refused by the service: the update goes on.
    Prelix10DiagInfoUpload::shared().setIsEnabled(true);
    cloud.setPostStatus(500);
    // A much smaller image for the second run. The printer already reports 1.1, and the update
    // still goes through.
    cloud.setFirmwareImage(makeVirtualFirmwareImage("1.1", 10));
    firmware->update().get();
    ASSERT_EQ(cloudRequests("/v1/client/info"), 1u);
    for (const auto& request : cloud.requests()) {
        if (request.path != "/v1/client/info") continue;
        const auto log = nlohmann::json::parse(request.body);
        EXPECT_EQ(log["printerInfo"]["model"], "Ginor67TK");
        EXPECT_EQ(log["printerInfo"]["productSerialNumber"], "VP0000001");
        EXPECT_EQ(log["printerInfo"]["currentVersion"], "1.1");
    }
}

// The firmware object holds its delegate weakly: once the test drops its only reference, the
// delegate is destroyed and update() completes without it.
TEST_F(PrinterSettingFirmwareTest, AReleasedDelegateHearsNothingAndTheUpdateStillRuns) {
    auto firmware = openPrinter(kConfigDocumentPrinter);
    auto delegate = std::make_shared<RecordingDelegate>();
    firmware->setUpdateDelegate(delegate);
    std::weak_ptr<RecordingDelegate> watch = delegate;
    delegate.reset();
    firmware->update().get();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(firmware->currentVersion(), "1.1");
}

// After close(), calls fail with "Not opened.". Once the printer object itself is gone, each call
// must still return that error, of kind invalidOperation, within 5 s instead of hanging, so each
// one runs under std::async with a bounded wait.
TEST_F(PrinterSettingFirmwareTest, CallsAfterCloseOrAfterThePrinterIsGoneAreNotOpened) {
    auto firmware = openPrinter(kConfigDocumentPrinter);
    printer->close().get();
    auto error = errorOf([&] { firmware->getCurrentVersion().get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Not opened.");

    printer->open().get();
    firmware = printer->setting()->firmware();
    // The open's own queued work may hold the printer a moment longer.
    std::weak_ptr<OrvoPrinter> gone = printer;
    printer.reset();
    // Waits up to 200 × 5 ms = 1 s for the last reference to go.
    for (int i = 0; i < 200 && !gone.expired(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(gone.expired());
    for (auto call : {+[](OrvoPrinterSettingFirmware& f) { (void)f.getCurrentVersion().get(); },
                      +[](OrvoPrinterSettingFirmware& f) { f.checkVersions().get(); },
                      +[](OrvoPrinterSettingFirmware& f) { f.update().get(); }}) {
        auto future = std::async(std::launch::async, [&] { return errorOf([&] { call(*firmware); }); });
        ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
        error = future.get();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Prelix10ErrorKind::invalidOperation);
        EXPECT_EQ(error->message(), "Not opened.");
    }
}

}  // namespace

namespace {

// The block transfer over Bluetooth LE, at the simulated peripheral: every write it saw, with its type.
TEST(VozFirmwareUpdaterBluetoothLE, WritesWithoutResponseInPiecesOf512) {
    // Settle time 0 lets update() return right after its last write. The limits are reset at the
    // end.
    FirmwareTransferLimits limits;
    limits.blockSettleTime = 0ms;
    FirmwareUpdaterTesting::setLimits(limits);
    ModelDetection::installBluetoothLEModelDetector();
    VirtualPrinterConfig config;
    config.replyFraming = ReplyFraming::plain;
    auto engine = std::make_shared<VirtualPrinterEngine>(config);
    VirtualPrinterFirmware firmwarePart(*engine);
    auto central = SimulatedBleCentral::make();
    central->setAdvertisingInterval(5ms);
    BleBackend::install(central);
    SimulatedBlePeripheralConfig peripheralConfig;
    // Writes with response are small: the switch to writes without response is what makes 512-byte writes.
    peripheralConfig.mtuWithResponse = 20;
    peripheralConfig.mtuWithoutResponse = 512;
    auto peripheral = SimulatedBlePeripheral::make(peripheralConfig, engine);
    central->addPeripheral(peripheral);

    // The port finds the peripheral by its address, not through the advertisement scan a printer object's
    // construction installs.
    const auto savedLookup = BluetoothLEPortSettings::deviceLookup();
    // The lookup is cleared only for this open and restored straight after, so later printers get
    // it back.
    BluetoothLEPortSettings::setDeviceLookup(nullptr);
    auto raw = OrvoDeviceManager::exclusiveOpenPort(InterfaceType::bluetoothLE, "00:11:62:AA:BB:CC", 3000);
    BluetoothLEPortSettings::setDeviceLookup(savedLookup);
    auto port = PrinterPortFactory::create(raw, OrvoPrinterEmulation::kestrin, false);
    // Writes made while opening are counted now, so only the update's writes are checked below.
    const auto before = peripheral->writes().size();
    // 1025 - 13 makes the image 1025 bytes, one more than two 512-byte writes, so the expected
    // write sizes are 512, 512 and 1.
    const ByteBlock image = makeVirtualFirmwareImage("1.1", 1025 - 13);
    // The block updater runs directly on the port, with no printer object, and returns once it has
    // written.
    VozFirmwareUpdater(port, nullptr).update(image);

    const auto writes = peripheral->writes();
    std::vector<std::size_t> sizes;
    ByteBlock sent;
    for (std::size_t i = before; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].type, BleWriteType::withoutResponse);
        sizes.push_back(writes[i].bytes.size());
        sent.insert(sent.end(), writes[i].bytes.begin(), writes[i].bytes.end());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{512, 512, 1}));
    EXPECT_EQ(sent, image);
    // The printer side may finish the block image after update() returns, so it is polled for up
    // to 10 s.
    for (int i = 0; i < 1000 && firmwarePart.blockImages().empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(firmwarePart.blockImages(), std::vector<Bytes>{image});

    // Teardown in reverse order: close the port, give the raw port back, drop the link, remove the
    // backend, and reset the limits so later tests see the defaults.
    port->close();
    OrvoDeviceManager::releasePort(&port->rawPort());
    peripheral->dropLink();
    BleBackend::install(nullptr);
    CentralManagerControl::shared().centralManager();
    FirmwareUpdaterTesting::reset();
}

}  // namespace

namespace {

// What the printer is left with when the download is cut short or the link drops during the transfer, on
// both update paths: never an installed image, and nothing but what the library actually sent.
TEST_F(PrinterSettingFirmwareTest, WhatThePrinterIsLeftWithAfterACutDownloadOrADroppedLink) {
    using Framing = LocalCloudServer::Framing;
    // On each path, a download cut at half length by a bare close must fail with code 8000 and
    // leave the printer untouched. A link dropped 150 KiB into the image must leave an unfinished
    // file or image, smaller than the whole, and nothing installed.
    for (const auto* kind : {&kConfigDocumentPrinter, &kBlockPrinter}) {
        SCOPED_TRACE(kind->deviceModel);
        const bool block = kind == &kBlockPrinter;
        cloud.setFirmwareList({{block ? "Harlo586KKKY" : "Ginor67TK", "pw", "main", "1.1", "0.1"}});
        image = makeVirtualFirmwareImage("1.1", 300 * 1024);
        cloud.setFirmwareImage(image);

        // A download that ends at a bare close half-way: not a byte reaches the printer.
        cloud.setImageFraming(Framing::closeWithoutNotify, 0.5);
        auto firmware = openPrinter(*kind);
        auto error = errorOf([&] { firmware->update().get(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(static_cast<int>(error->errorCode()), 8000);
        EXPECT_EQ(firmwarePart->readyCount(), 0u);
        EXPECT_EQ(firmwarePart->partialFileSize(), 0u);
        EXPECT_EQ(firmwarePart->partialImageSize(), 0u);
        EXPECT_TRUE(firmwarePart->blockImages().empty());
        EXPECT_TRUE(firmwarePart->installDocuments().empty());
        EXPECT_TRUE(firmwarePart->installedVersions().empty());
        // Restores normal framing so the second part downloads the image in full.
        cloud.setImageFraming(Framing::contentLength, 1.0);

        // The printer drops its link part-way through the image.
        firmware = openPrinter(*kind);
        // The cut is placed 150 KiB past what the data channel has already carried, so it falls
        // inside the image however many bytes the open sent.
        server->setFaults(PrinterChannel::data, makeFaults([&](ConnectionFaults& f) {
                              f.closeAfterBytes = engine->captureSize(PrinterChannel::data) + 150 * 1024;
                          }));
        error = errorOf([&] { firmware->update().get(); });
        ASSERT_TRUE(error);
        EXPECT_TRUE(firmwarePart->installDocuments().empty());
        EXPECT_TRUE(firmwarePart->installedVersions().empty());
        EXPECT_TRUE(firmwarePart->blockImages().empty());
        EXPECT_FALSE(firmwarePart->file("firmware.bin"));
        // An unfinished transfer stays in the printer as the library left it, short of the whole image.
        const std::size_t partial =
            block ? firmwarePart->partialImageSize() : firmwarePart->partialFileSize();
        EXPECT_GT(partial, 0u);
        EXPECT_LT(partial, image.size());
        EXPECT_EQ(spooler->document(0x23), kUserDocument);
        // The firmware object and the printer agree on whether the printer is still open: it is not.
        EXPECT_FALSE(printer->isOpened());
        const auto later = errorOf([&] { (void)firmware->getCurrentVersion().get(); });
        // The later call must report "Not opened." exactly when the printer says it is closed.
        EXPECT_EQ(later && later->message() == "Not opened.", !printer->isOpened())
            << (later ? later->message() : std::string("no error"));
    }
}

// A download that trickles holds the printer's queue no longer than it takes to close the printer.
TEST_F(PrinterSettingFirmwareTest, CloseEndsADownloadUnderWay) {
    auto firmware = openPrinter(kConfigDocumentPrinter);
    firmware->checkVersions().get();
    // A trickled image with a 50 ms delay keeps the download running far longer than the test, so
    // only close() can end it.
    cloud.setFault(LocalCloudServer::Fault::trickle);
    cloud.setDelay(50ms);
    auto delegate = std::make_shared<RecordingDelegate>();
    firmware->setUpdateDelegate(delegate);
    auto update = firmware->update();
    // The download has begun once the service has the image request.
    for (int i = 0; i < 1000 && cloudRequests("/v1/firmware/data") == 0; ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(cloudRequests("/v1/firmware/data"), 1u);
    const auto started = std::chrono::steady_clock::now();
    printer->close().get();
    // 100 ms on an idle machine; the bound is far above it for a loaded one, and far below the trickle's
    // 250 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    ASSERT_EQ(update.wait_for(5s), std::future_status::ready);
    const auto error = errorOf([&] { update.get(); });
    ASSERT_TRUE(error);
    // The cut download surfaces as code 8000, the same code as a download closed early, and
    // nothing reached the printer.
    EXPECT_EQ(static_cast<int>(error->errorCode()), 8000);
    EXPECT_EQ(firmwarePart->readyCount(), 0u);
}

// Waiting on a firmware or printer future inside an update event would never end: such a future fails at
// once instead, and nothing is queued for it.
TEST_F(PrinterSettingFirmwareTest, FuturesOnThePrintersOwnQueueFailAtOnce) {
    auto firmware = openPrinter(kConfigDocumentPrinter);
    // Every call is made from inside the download event, which runs on the printer's own queue.
    // Each one, on the firmware object or the printer, must fail at once with invalidOperation,
    // since waiting on work queued behind the running update would never end.
    struct OnQueue final : FirmwareUpdateDelegate {
        std::shared_ptr<OrvoPrinter> printer;
        std::vector<std::string> seen;
        void firmwareUpdateProgress(OrvoPrinterSettingFirmware& firmware, FirmwareUpdateStep step) override {
            if (step != FirmwareUpdateStep::download) return;
            // Turns each outcome into one entry: "no error", or the case name of the error's kind.
            const auto record = [&](auto&& call) {
                try {
                    call();
                    seen.push_back("no error");
                } catch (const Prelix10Error& error) {
                    seen.push_back(ErrorKinds::caseName(error.kind()));
                }
            };
            record([&] { (void)firmware.getCurrentVersion().get(); });
            record([&] { firmware.checkVersions().get(); });
            record([&] { firmware.update().get(); });
            record([&] { (void)printer->getStatus().get(); });
            record([&] { printer->print(std::string("x")).get(); });
        }
        void firmwareUpdateTransmitComplete(OrvoPrinterSettingFirmware&) override {}
        void firmwareUpdate(OrvoPrinterSettingFirmware&, const Prelix10Error&) override {}
    };
    auto delegate = std::make_shared<OnQueue>();
    delegate->printer = printer;
    firmware->setUpdateDelegate(delegate);
    auto update = firmware->update();
    // The 20 s bound turns a hang into a failure in case any call inside the delegate did wait.
    ASSERT_EQ(update.wait_for(20s), std::future_status::ready);
    update.get();
    EXPECT_EQ(delegate->seen, std::vector<std::string>(5, "invalidOperation"));
    // Drops the delegate's own reference to the printer, so the printer's lifetime no longer
    // depends on the delegate before TearDown releases it.
    delegate->printer.reset();
    // Off the queue the same forms work as ever.
    EXPECT_EQ(firmware->getCurrentVersion().get(), "1.1");
}

// The service is reached over IPv6 as well: a host whose only usable address is IPv6 is not "Network
// unavailable.", while a link-local IPv6 address alone still is.
TEST_F(PrinterSettingFirmwareTest, AnIPv6OnlyHostReachesTheService) {
    auto firmware = openPrinter(kConfigDocumentPrinter);
    // Builds a provider that reports one up IPv6 interface, eth0, with the given address.
    const auto only = [](std::string address) {
        return [address] {
            InterfaceAddressEntry entry;
            entry.name = "eth0";
            entry.isIPv6 = true;
            entry.isUp = true;
            entry.address = address;
            return std::optional<std::vector<InterfaceAddressEntry>>(
                std::vector<InterfaceAddressEntry>{entry});
        };
    };
    // A global address in the IPv6 documentation range counts as a network, and the check reaches
    // the local service.
    NetworkInformation::setProvider(only("2001:db8::7"));
    EXPECT_FALSE(errorOf([&] { firmware->checkVersions().get(); }));
    EXPECT_EQ(firmware->latestVersion(), "1.1");
    // A link-local address with a zone suffix, on its own, counts as no network.
    NetworkInformation::setProvider(only("fe80::1%eth0"));
    const auto error = errorOf([&] { firmware->checkVersions().get(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Network unavailable.");
}

}  // namespace
