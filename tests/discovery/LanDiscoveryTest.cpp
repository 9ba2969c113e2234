#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "prelix10/discovery/DiscoverySocket.hpp"
#include "prelix10/discovery/LANOrvoDeviceDiscoveryManager.hpp"
#include "prelix10/discovery/OrvoDeviceDiscoveryManager.hpp"
#include "prelix10/platform/DispatchQueue.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"
#include "support/Eventually.hpp"
#include "support/LoopbackLan.hpp"
#include "support/PoolLimits.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// The sockets this process holds open.
std::size_t openSockets() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string().starts_with("socket:")) ++count;
    }
    return count;
}

class RecordingDelegate : public OrvoDeviceDiscoveryManagerDelegate {
  public:
    void managerDidFindPrinter(OrvoDeviceDiscoveryManager&, std::shared_ptr<OrvoPrinter> printer) override {
        std::lock_guard guard(mutex);
        if (finished) findsAfterEnd++;
        printers.push_back(std::move(printer));
        changed.notify_all();
    }
    void managerDidFinishDiscovery(OrvoDeviceDiscoveryManager&) override {
        std::lock_guard guard(mutex);
        finishes++;
        finished = true;
        changed.notify_all();
    }
    void managerDidFailDiscovery(OrvoDeviceDiscoveryManager&, const Prelix10Error& error) override {
        std::lock_guard guard(mutex);
        failure = error;
        finished = true;
        changed.notify_all();
    }
    bool waitFor(std::function<bool()> condition, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, condition);
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<OrvoPrinter>> printers;
    int finishes = 0;
    std::optional<Prelix10Error> failure;
    int findsAfterEnd = 0;
    bool finished = false;
};

DiscoveryIdentity second() {
    DiscoveryIdentity id;
    id.macAddress = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    id.ipAddress = {127, 0, 0, 2};
    id.deviceModel = "Kelto59 (ESP-001)";
    id.responseVersion = "RS1.0";
    return id;
}

class LanDiscoveryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        responder = std::make_unique<VirtualPrinterDiscovery>(
            std::vector<DiscoveryIdentity>{DiscoveryIdentity{}, second()});
        lan = std::make_unique<LoopbackLan>(9, 9, responder->port());
    }
    void TearDown() override {
        lan.reset();
        responder.reset();
    }
    std::unique_ptr<VirtualPrinterDiscovery> responder;
    std::unique_ptr<LoopbackLan> lan;
};

}  // namespace

TEST_F(LanDiscoveryTest, FindsEachVirtualPrinterOnceWithModelAndIdentifiers) {
    auto manager = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
    auto delegate = std::make_shared<RecordingDelegate>();
    manager->setDelegate(delegate);
    manager->startDiscovery();
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->printers.size() >= 2; }));
    // Further request cycles bring the same replies again; the duplicate filter keeps them away.
    const auto askedAtFind = responder->requestCount();
    EXPECT_TRUE(eventually(
        [&] { return responder->requestCount() >= std::max<std::size_t>(4, askedAtFind + 4); }, 10s));
    manager->stopDiscovery();
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->finished; }));
    std::lock_guard guard(delegate->mutex);
    ASSERT_EQ(delegate->printers.size(), 2u);
    EXPECT_EQ(delegate->finishes, 1);
    EXPECT_EQ(delegate->findsAfterEnd, 0);
    EXPECT_GE(responder->requestCount(), 4u);
    std::map<std::string, std::shared_ptr<OrvoPrinter>> byMac;
    for (auto& p : delegate->printers) byMac[p->connectionSettings().identifier()] = p;
    const auto ginor = byMac.at("001162AABBCC");
    EXPECT_EQ(ginor->connectionSettings().interfaceType(), InterfaceType::lan);
    EXPECT_TRUE(ginor->connectionSettings().autoSwitchInterface());
    EXPECT_FALSE(ginor->isOpened());
    EXPECT_EQ(ginor->informationRecord()->model, OrvoPrinterModel::Ginor_6);
    EXPECT_EQ(ginor->informationRecord()->emulation, OrvoPrinterEmulation::kestrin);
    EXPECT_EQ(ginor->informationRecord()->connectionIdentifier.macAddress, "001162AABBCC");
    EXPECT_EQ(ginor->informationRecord()->nicInformation->ipAddress, "127.0.0.1");
    // The shared printer information carries the same values.
    const auto shared = ginor->information();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->model, OrvoPrinterModel::Ginor_6);
    EXPECT_EQ(shared->connectionIdentifier->macAddress, "001162AABBCC");
    ASSERT_TRUE(shared->nicInformation);
    EXPECT_EQ(std::get<std::string>(*shared->nicInformation->value("ipAddress")), "127.0.0.1");
    EXPECT_EQ(shared->detail().lan->ipAddress, "127.0.0.1");
    EXPECT_EQ(shared->detail().lan->macAddress, "001162AABBCC");
    ASSERT_TRUE(shared->modelDetectionInformation);
    EXPECT_FALSE(shared->modelDetectionInformation->isEstimated);
    const auto kelto = byMac.at("0A1B2C3D4E5F");
    EXPECT_EQ(kelto->informationRecord()->model, OrvoPrinterModel::kelto59);
    EXPECT_EQ(kelto->informationRecord()->emulation, OrvoPrinterEmulation::escPos);
    // The request sent last is the version 1 request.
    EXPECT_EQ(responder->lastRequest(), DiscoveryCommand::makeRequest(false));
}

// Printers on addresses of their own, 127.0.0.2 and on, sharing one discovery port as the README's lab does.
std::vector<std::unique_ptr<VirtualPrinterDiscovery>> labResponders(int count) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::vector<std::unique_ptr<VirtualPrinterDiscovery>> lab;
        try {
            for (std::uint8_t n = 2; n < 2 + count; ++n) {
                DiscoveryIdentity id;
                id.macAddress = {0x00, 0x11, 0x62, 0x00, 0x00, n};
                id.ipAddress = {127, 0, 0, n};
                const std::uint16_t port = lab.empty() ? 0 : lab.front()->port();
                lab.push_back(std::make_unique<VirtualPrinterDiscovery>(std::vector<DiscoveryIdentity>{id},
                                                                        port, 0x7F000000u | n));
            }
            return lab;
        } catch (const std::runtime_error&) {
            // The first printer's ephemeral port was taken on another address: another port.
        }
    }
    ADD_FAILURE() << "no discovery port free on every address";
    return {};
}

std::vector<std::string> addressesOf(RecordingDelegate& delegate) {
    std::lock_guard guard(delegate.mutex);
    std::vector<std::string> addresses;
    for (const auto& p : delegate.printers)
        addresses.push_back(*p->informationRecord()->nicInformation->ipAddress);
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

TEST(LanLoopbackDiscovery, FindsPrintersOnAddressesOfTheirOwnInTheRange) {
    const auto lab = labResponders(3);
    ASSERT_EQ(lab.size(), 3u);
    LoopbackLan lan(9, 9, lab.front()->port());
    auto run = [](std::size_t expected) {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto manager = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
        manager->setDelegate(delegate);
        manager->startDiscovery();
        EXPECT_TRUE(delegate->waitFor([&] { return delegate->printers.size() >= expected; }));
        manager->stopDiscovery();
        EXPECT_TRUE(delegate->waitFor([&] { return delegate->finished; }));
        return addressesOf(*delegate);
    };
    EXPECT_EQ(run(3), (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));

    // A range of two: the third printer is never asked, while the two are asked again and again.
    LanPortNumbers ports = NetworkPortSettings::ports();
    LANOrvoDeviceDiscoveryManager::useLoopback(ports, "127.0.0.2", "127.0.0.3");
    const std::size_t askedBefore = lab[2]->requestCount();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto manager = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
    manager->setDelegate(delegate);
    manager->startDiscovery();
    // Two cycles of two requests each.
    const std::size_t twoCycles = lab[1]->requestCount() + 4;
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         lab[1]->requestCount() < twoCycles && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(lab[1]->requestCount(), twoCycles);
    manager->stopDiscovery();
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->finished; }));
    EXPECT_EQ(addressesOf(*delegate), (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
    EXPECT_EQ(lab[2]->requestCount(), askedBefore);

    // Ranges that leave loopback, run backwards or ask too many are refused, and change nothing.
    for (const auto& [first, last] :
         std::vector<std::pair<std::string, std::string>>{{"10.0.0.1", "10.0.0.9"},
                                                          {"127.0.0.9", "128.0.0.1"},
                                                          {"127.0.0.4", "127.0.0.2"},
                                                          {"127.0.0.1", "127.0.1.1"},
                                                          {"127.0.0.1", "localhost"}}) {
        SCOPED_TRACE(first + " to " + last);
        try {
            LANOrvoDeviceDiscoveryManager::useLoopback(ports, first, last);
            ADD_FAILURE() << "taken";
        } catch (const Prelix10Error& error) {
            EXPECT_EQ(error.kind(), Prelix10ErrorKind::argument);
        }
        EXPECT_EQ(LANOrvoDeviceDiscoveryManager::loopbackTargets(),
                  std::make_optional(std::make_pair(std::string("127.0.0.2"), std::string("127.0.0.3"))));
    }
}

TEST_F(LanDiscoveryTest, RestartReportsAgainAndEndsPrecedeNewFinds) {
    auto manager = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
    auto delegate = std::make_shared<RecordingDelegate>();
    manager->setDelegate(delegate);
    manager->startDiscovery();
    try {
        manager->startDiscovery();
        ADD_FAILURE() << "started twice";
    } catch (const Prelix10Error& e) {
        EXPECT_EQ(e.message(), "Already started.");
    }
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->printers.size() >= 2; }));
    manager->stopDiscovery();
    manager->startDiscovery();  // waits for the first run's end
    {
        std::lock_guard guard(delegate->mutex);
        EXPECT_EQ(delegate->finishes, 1);
        delegate->finished = false;
    }
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->printers.size() >= 4; }));
    manager->stopDiscovery();
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->finishes == 2; }));
}

TEST_F(LanDiscoveryTest, DiscoveryTimeEndsTheRunByItself) {
    auto manager = OrvoDeviceDiscoveryManagerFactory::create(std::vector<int>{4, 4, 9});
    EXPECT_TRUE(std::dynamic_pointer_cast<LANOrvoDeviceDiscoveryManager>(manager));
    auto delegate = std::make_shared<RecordingDelegate>();
    manager->setDelegate(delegate);
    manager->setDiscoveryTime(0);
    manager->startDiscovery();
    EXPECT_TRUE(delegate->waitFor([&] { return delegate->finished; }, 2000ms));
}

TEST_F(LanDiscoveryTest, LooksPrintersUpByAddressAndByMac) {
    auto manager = std::make_shared<LANOrvoDeviceDiscoveryManager>();
    auto byIp = manager->findDevice({"127.0.0.2"}, 3000);
    EXPECT_EQ(byIp->connectionSettings().identifier(), "0A1B2C3D4E5F");
    auto byMac = manager->findDevice({"0a-1B-2c-3D-4e-5F"}, 3000);
    EXPECT_EQ(byMac->informationRecord()->nicInformation->ipAddress, "127.0.0.2");
    auto first = manager->findDevice({OrvoConnectionSettings::FIRST_FOUND_DEVICE()}, 3000);
    EXPECT_TRUE(first);
    const auto start = std::chrono::steady_clock::now();
    try {
        manager->findDevice({"00:00:00:00:00:01"}, 700);
        ADD_FAILURE() << "found a printer that does not exist";
    } catch (const Prelix10Error& error) {
        EXPECT_EQ(error.kind(), Prelix10ErrorKind::notFound);
        EXPECT_EQ(error.message(), "Device not found.");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
}

// An application's lookup stands in for the library's own, whenever either was set; clearing it brings the
// library's own back, so that an open by address still reaches the network afterwards.
TEST_F(LanDiscoveryTest, ClearingTheApplicationsLookupBringsTheLibrarysOwnBack) {
    const NetworkCardRecord elsewhere{"127.0.0.9", std::nullopt, std::nullopt};
    NetworkPortSettings::setNetworkCardLookup(
        [&](const std::vector<std::string>&, std::int64_t) { return elsewhere; });
    LANOrvoDeviceDiscoveryManager::installNetworkCardLookup();
    EXPECT_EQ(NetworkPortSettings::networkCardLookup()({"127.0.0.2"}, 3000).ipAddress, "127.0.0.9");
    NetworkPortSettings::setNetworkCardLookup(nullptr);
    const auto lookup = NetworkPortSettings::networkCardLookup();
    ASSERT_TRUE(lookup);
    const auto record = lookup({"127.0.0.2"}, 3000);
    EXPECT_EQ(record.ipAddress, "127.0.0.2");
    ASSERT_TRUE(record.card);
}

TEST_F(LanDiscoveryTest, RepliesFromElsewhereAndMalformedRepliesAreIgnored) {
    // Bad datagrams from the responder itself come first: they must not hide the printers behind them.
    Bytes noMac = encodeDiscoveryReply({});
    noMac[34] = 0;
    noMac[35] = 44;  // NIC section too short for the MAC address
    Bytes garbage(400, 0xEE);
    responder->setPrefixDatagrams({noMac, garbage});
    auto manager = std::make_shared<LANOrvoDeviceDiscoveryManager>();
    auto found = manager->findDevice({"127.0.0.2"}, 3000);
    EXPECT_EQ(found->connectionSettings().identifier(), "0A1B2C3D4E5F");

    // A host that got no request (another port) answers on its own: nothing is reported.
    responder->setPrefixDatagrams({});
    responder->setAnswerFromOtherPort(true);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto discovery = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
    discovery->setDelegate(delegate);
    discovery->startDiscovery();
    EXPECT_TRUE(eventually([&] { return responder->requestCount() >= 4u; }, 10s));
    discovery->stopDiscovery();
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->finished; }));
    std::lock_guard guard(delegate->mutex);
    EXPECT_TRUE(delegate->printers.empty());
}

TEST_F(LanDiscoveryTest, ModelRulesOfTheReply) {
    DiscoveryIdentity id;
    id.deviceModel.reset();
    EXPECT_FALSE(LANOrvoDeviceDiscoveryManager::discoverOrvoPrinter(ByteView(encodeDiscoveryReply(id))));
    // A model that asks for a detailed name is found by it, and only with it.
    id.deviceModel = "Harlo599KZ (ORV-001)";
    id.nameDetail.reset();
    EXPECT_FALSE(LANOrvoDeviceDiscoveryManager::discoverOrvoPrinter(ByteView(encodeDiscoveryReply(id))));
    id.nameDetail = "Harlo599KZ";
    auto printer = LANOrvoDeviceDiscoveryManager::discoverOrvoPrinter(ByteView(encodeDiscoveryReply(id)));
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->informationRecord()->model, OrvoPrinterModel::harlo599KZ);
    // That model needs reply version 4.0.0.
    id.responseVersion = "RS3.9.9";
    EXPECT_FALSE(LANOrvoDeviceDiscoveryManager::discoverOrvoPrinter(ByteView(encodeDiscoveryReply(id))));
    // An unknown model is still reported, with emulation unknown.
    id.deviceModel = "Something (XYZ)";
    id.responseVersion = "RS1.0.0";
    printer = LANOrvoDeviceDiscoveryManager::discoverOrvoPrinter(ByteView(encodeDiscoveryReply(id)));
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->informationRecord()->model, OrvoPrinterModel::unknown);
}

TEST(LanDiscovery, VersionComparisonAndBroadcastAddress) {
    using L = LANOrvoDeviceDiscoveryManager;
    EXPECT_TRUE(L::isVersion("1.0", "1.0.0"));
    EXPECT_FALSE(L::isVersion("0.9", "1.0.0"));
    EXPECT_TRUE(L::isVersion("RS4.0.1", "4.0.0"));
    EXPECT_FALSE(L::isVersion("4.0.0", "4.0.1"));
    EXPECT_TRUE(L::isVersion("10.0.0", "9.9.9"));
    EXPECT_FALSE(L::isVersion(std::nullopt, "1.0.0"));
    EXPECT_EQ(L::getDirectedBroadcastAddress("10.0.5.7", "255.255.0.0"), "10.0.255.255");
    EXPECT_EQ(L::getDirectedBroadcastAddress("192.168.1.20", "255.255.255.0"), "192.168.1.255");
    for (auto [ip, mask] :
         {std::pair{"192.168.1.300", "255.255.255.0"}, std::pair{"10.0.0.1", "255.255.0"}}) {
        try {
            L::getDirectedBroadcastAddress(ip, mask);
            ADD_FAILURE();
        } catch (const Prelix10Error& e) {
            EXPECT_EQ(e.message(), "Unexpected state at line 280 of LANOrvoDeviceDiscoveryManager.");
        }
    }
}

TEST(LanDiscovery, NoNetworkMeansNetworkUnavailable) {
    NetworkInformation::setProvider([] {
        return std::optional<std::vector<InterfaceAddressEntry>>(std::vector<InterfaceAddressEntry>{});
    });
    auto manager = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
    try {
        manager->startDiscovery();
        ADD_FAILURE();
    } catch (const Prelix10Error& e) {
        EXPECT_EQ(e.kind(), Prelix10ErrorKind::illegalDeviceState);
        EXPECT_EQ(e.message(), "Network unavailable.");
        EXPECT_EQ(e.errorCode(), Prelix10ErrorCode::networkUnavailable);
    }
    // A lookup checks nothing and ends with "Device not found.".
    try {
        std::make_shared<LANOrvoDeviceDiscoveryManager>()->findDevice({"127.0.0.1"}, 100);
        ADD_FAILURE();
    } catch (const Prelix10Error& e) {
        EXPECT_EQ(e.message(), "Device not found.");
    }
    NetworkInformation::setProvider(nullptr);
}

TEST(DiscoveryFactory, InterfaceLists) {
    auto expectArgument = [](auto make, const char* message) {
        try {
            make();
            ADD_FAILURE() << message;
        } catch (const Prelix10Error& e) {
            EXPECT_EQ(e.kind(), Prelix10ErrorKind::argument);
            EXPECT_EQ(e.message(), message);
        }
    };
    expectArgument(
        [] {
            OrvoDeviceDiscoveryManagerFactory::create(std::vector<int>{7, 9});
        },
        "Interface is not specified.");
    expectArgument([] { OrvoDeviceDiscoveryManagerFactory::create(std::vector<int>{0}); },
                   "Not Supported interface.");
    expectArgument([] { OrvoDeviceDiscoveryManagerFactory::create(std::vector<InterfaceType>{}); },
                   "Interface is not specified.");
}

TEST_F(LanDiscoveryTest, CompositeFiltersFindsOnceAndEndsAfterEveryMember) {
    auto first = std::make_shared<LANOrvoDeviceDiscoveryManager>();
    auto second = std::make_shared<LANOrvoDeviceDiscoveryManager>();
    auto composite = std::make_shared<MultipleOrvoDeviceDiscoveryManager>(
        std::vector<std::shared_ptr<OrvoDeviceDiscoveryManager>>{first, second});
    auto delegate = std::make_shared<RecordingDelegate>();
    composite->setDelegate(delegate);
    composite->startDiscovery();
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->printers.size() >= 2; }));
    std::this_thread::sleep_for(700ms);
    composite->stopDiscovery();
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->finished; }));
    std::lock_guard guard(delegate->mutex);
    EXPECT_EQ(delegate->printers.size(), 2u);  // both members found both printers
    EXPECT_EQ(delegate->finishes, 1);
    EXPECT_FALSE(first->isOperating());
    EXPECT_FALSE(second->isOperating());
}

TEST_F(LanDiscoveryTest, CompositeWhoseMembersEndAtOnceStillEnds) {
    auto composite = std::make_shared<MultipleOrvoDeviceDiscoveryManager>(
        std::vector<std::shared_ptr<OrvoDeviceDiscoveryManager>>{
            std::make_shared<LANOrvoDeviceDiscoveryManager>(),
            std::make_shared<LANOrvoDeviceDiscoveryManager>()});
    auto delegate = std::make_shared<RecordingDelegate>();
    composite->setDelegate(delegate);
    composite->setDiscoveryTime(0);
    composite->startDiscovery();
    EXPECT_TRUE(delegate->waitFor([&] { return delegate->finished; }, 3000ms));
}

TEST_F(LanDiscoveryTest, DroppingTheManagerStopsItsRun) {
    const std::size_t socketsBefore = openSockets();
    auto manager = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
    auto delegate = std::make_shared<RecordingDelegate>();
    manager->setDelegate(delegate);
    manager->startDiscovery();  // no time limit
    ASSERT_TRUE(delegate->waitFor([&] { return delegate->printers.size() >= 2; }));
    std::weak_ptr<OrvoDeviceDiscoveryManager> weak = manager;
    manager.reset();
    // The run holds the manager only while it reports a find: the manager goes, and its loops stop sending.
    EXPECT_TRUE(eventually([&] { return weak.expired(); }, 10s));
    // The loops have closed their sockets: none sends again.
    EXPECT_TRUE(eventually([&] { return openSockets() == socketsBefore; }, 10s));
    const auto requests = responder->requestCount();
    std::this_thread::sleep_for(1200ms);  // more than two request cycles
    EXPECT_EQ(responder->requestCount(), requests);
}

TEST_F(LanDiscoveryTest, HugeDiscoveryTimesAndTimeoutsMeanPracticallyNever) {
    for (const std::int64_t time :
         {std::numeric_limits<std::int64_t>::max(), std::int64_t{9'300'000'000'000}}) {
        auto manager = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
        auto delegate = std::make_shared<RecordingDelegate>();
        manager->setDelegate(delegate);
        manager->setDiscoveryTime(time);
        manager->startDiscovery();
        EXPECT_FALSE(delegate->waitFor([&] { return delegate->finished; }, 300ms)) << time;
        manager->stopDiscovery();
        EXPECT_TRUE(delegate->waitFor([&] { return delegate->finished; })) << time;
    }
    // A lookup with such a timeout still runs until it finds its printer.
    auto manager = std::make_shared<LANOrvoDeviceDiscoveryManager>();
    auto found = manager->findDevice({"127.0.0.2"}, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(found->connectionSettings().identifier(), "0A1B2C3D4E5F");
}

// Process exit while a discovery without a time limit runs: in a child process, which must end by itself
// (an alarm kills it otherwise) and cleanly (a sanitizer report changes its exit code).
TEST_F(LanDiscoveryTest, ProcessExitsWhileADiscoveryRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool dropManager : {true, false}) {
        EXPECT_EXIT(
            {
                auto manager = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
                auto delegate = std::make_shared<RecordingDelegate>();
                manager->setDelegate(delegate);
                manager->startDiscovery();
                if (!delegate->waitFor([&] { return !delegate->printers.empty(); })) std::_Exit(3);
                // Either the app drops the manager, or it still holds it when the process exits.
                static std::shared_ptr<OrvoDeviceDiscoveryManager> held;
                if (dropManager)
                    manager.reset();
                else
                    held = manager;
                ::alarm(3);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << (dropManager ? "manager dropped" : "manager held");
    }
}

// A liar floods the discovering socket with junk while the printers answer: every waiting datagram is
// taken per wake, so the socket never stays full and the genuine replies get through. (One datagram per
// 10 ms was read before, and the kernel dropped the replies behind the junk.)
TEST_F(LanDiscoveryTest, AFloodOfJunkDoesNotDrownGenuineReplies) {
    responder->setSilent(true);
    auto manager = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
    auto delegate = std::make_shared<RecordingDelegate>();
    manager->setDelegate(delegate);
    manager->startDiscovery();
    for (int i = 0; i < 200 && responder->lastRequestSourcePort() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    const std::uint16_t target = responder->lastRequestSourcePort();
    ASSERT_NE(target, 0);

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread liar([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(target);
        const std::vector<std::uint8_t> junk(200, 0x5A);
        // At most 50,000 datagrams, about 10 a millisecond.
        for (int i = 0; i < 50000 && !stop.load(); ++i) {
            ::sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            sent.fetch_add(1);
            if (i % 10 == 9) std::this_thread::sleep_for(1ms);
        }
        ::close(fd);
    });
    std::this_thread::sleep_for(200ms);
    responder->setSilent(false);
    const bool found = delegate->waitFor([&] { return delegate->printers.size() >= 2; }, 4000ms);
    const bool stillFlooding = !stop.load() && sent.load() < 50000;
    stop = true;
    liar.join();
    manager->stopDiscovery();
    EXPECT_TRUE(delegate->waitFor([&] { return delegate->finished; }));
    EXPECT_TRUE(found);
    EXPECT_TRUE(stillFlooding) << "the flood ended before the printers were found";
}

// Without a descriptor for its sockets (the process is out of them) a lookup fails at once with an error that
// names them (not "Device not found." at its timeout, which sends the application looking for a printer that
// may well be there), and a discovery run ends with that error instead of an ordinary end.
TEST_F(LanDiscoveryTest, AResourceFailureReachesTheApplicationAsAnError) {
    auto finder = std::make_shared<LANOrvoDeviceDiscoveryManager>();
    auto manager = OrvoDeviceDiscoveryManagerFactory::create(InterfaceType::lan);
    auto delegate = std::make_shared<RecordingDelegate>();
    manager->setDelegate(delegate);
    std::optional<Prelix10Error> lookupError;
    auto took = std::chrono::milliseconds(0);
    {
        DiscoverySocket::failOpensWith(EMFILE);
        const auto start = std::chrono::steady_clock::now();
        try {
            finder->findDevice({"127.0.0.2"}, 3000);
        } catch (const Prelix10Error& error) {
            lookupError = error;
        }
        took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        manager->startDiscovery();
        EXPECT_TRUE(delegate->waitFor([&] { return delegate->finished; }, 3000ms));
        DiscoverySocket::failOpensWith(0);
    }
    ASSERT_TRUE(lookupError.has_value());
    EXPECT_EQ(lookupError->kind(), Prelix10ErrorKind::unknown);
    EXPECT_EQ(lookupError->message(), "No file descriptor could be opened.");
    EXPECT_LT(took, 2000ms);
    std::lock_guard guard(delegate->mutex);
    ASSERT_TRUE(delegate->failure.has_value());
    EXPECT_EQ(delegate->failure->message(), "No file descriptor could be opened.");
    EXPECT_EQ(delegate->finishes, 0);
}

// A lookup whose loop waits for a thread (every thread of the pool is busy) past its timeout still asks, and
// finds the printer that answers, once a thread comes free; it never ends "Device not found." without having
// asked. (Its time ran from the call, and the loop, starting late, ended at once without a request.)
TEST_F(LanDiscoveryTest, ALookupThatWaitedForAThreadStillAsksBeforeItEnds) {
    constexpr std::size_t kLimit = 2;
    const ThreadLimit limit(kLimit);
    // Items that keep the pool's threads busy until released.
    PoolHold hold(kLimit);
    ASSERT_TRUE(hold.waitUntilHeld()) << "the pool's threads did not all start";
    const std::size_t requestsBefore = responder->requestCount();

    struct Answer {
        std::mutex mutex;
        std::condition_variable given;
        std::optional<std::pair<std::shared_ptr<OrvoPrinter>, std::optional<Prelix10Error>>> result;
    };
    auto answer = std::make_shared<Answer>();
    auto manager = std::make_shared<LANOrvoDeviceDiscoveryManager>();
    manager->findDevice({"127.0.0.2"}, 100,
                        [answer](std::shared_ptr<OrvoPrinter> printer, std::optional<Prelix10Error> error) {
                            std::lock_guard guard(answer->mutex);
                            answer->result.emplace(std::move(printer), std::move(error));
                            answer->given.notify_all();
                        });
    bool answeredWhileBusy = false;
    {
        // Five times the lookup's timeout: no answer while the lookup could not ask.
        std::unique_lock lock(answer->mutex);
        answeredWhileBusy = answer->given.wait_for(lock, 500ms, [&] { return answer->result.has_value(); });
    }
    const std::size_t requestsWhileBusy = responder->requestCount() - requestsBefore;
    hold.release();
    bool answered = false;
    {
        std::unique_lock lock(answer->mutex);
        answered = answer->given.wait_for(lock, 10s, [&] { return answer->result.has_value(); });
    }
    EXPECT_FALSE(answeredWhileBusy);
    EXPECT_EQ(requestsWhileBusy, 0u);
    ASSERT_TRUE(answered);
    std::lock_guard guard(answer->mutex);
    const auto& [printer, error] = *answer->result;
    ASSERT_FALSE(error) << error->description();
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->connectionSettings().identifier(), "0A1B2C3D4E5F");
    EXPECT_GT(responder->requestCount(), requestsBefore);
}

namespace {

// The outcome of one lookup that holds no thread, as its completion reports it.
struct AsyncOutcome {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    std::optional<NetworkCardRecord> record;
    std::optional<Prelix10Error> error;

    NetworkPortSettings::NetworkCardCompletion completion(const std::shared_ptr<AsyncOutcome>& self) {
        return [self](std::optional<NetworkCardRecord> found, std::optional<Prelix10Error> failure) {
            std::lock_guard guard(self->mutex);
            ++self->calls;
            self->record = std::move(found);
            self->error = std::move(failure);
            self->changed.notify_all();
        };
    }
    bool wait(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, [&] { return calls > 0; });
    }
};

}  // namespace

// The lookup the opens use, run by the reactor and the timer: it finds a printer by address, by MAC address
// and as the first found, takes no reply from where no request went, ends "Device not found." at its
// deadline, a cancel ends it at once with the cancel's error, and a lack of descriptors with an error that
// names them.
// Each reports exactly once.
TEST_F(LanDiscoveryTest, TheLookupWithoutAThreadFindsEndsAndCancels) {
    LANOrvoDeviceDiscoveryManager::installNetworkCardLookup();
    const auto lookup = NetworkPortSettings::asyncNetworkCardLookup();
    ASSERT_TRUE(lookup);
    const struct {
        std::string identifier;
        std::optional<std::string> ipAddress;  // none: "Device not found." (or any printer, first found)
    } cases[] = {{"127.0.0.2", "127.0.0.2"},
                 {"0a-1B-2c-3D-4e-5F", "127.0.0.2"},
                 {OrvoConnectionSettings::FIRST_FOUND_DEVICE(), std::nullopt},
                 {"00:00:00:00:00:01", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        const bool firstFound = c.identifier == OrvoConnectionSettings::FIRST_FOUND_DEVICE();
        auto outcome = std::make_shared<AsyncOutcome>();
        const auto start = std::chrono::steady_clock::now();
        lookup({c.identifier}, 700, outcome->completion(outcome));
        ASSERT_TRUE(outcome->wait(10s));
        std::lock_guard guard(outcome->mutex);
        if (c.ipAddress || firstFound) {
            ASSERT_FALSE(outcome->error) << outcome->error->description();
            ASSERT_TRUE(outcome->record && outcome->record->card);
            if (c.ipAddress) {
                EXPECT_EQ(outcome->record->ipAddress, c.ipAddress);
            }
        } else {
            ASSERT_TRUE(outcome->error);
            EXPECT_EQ(outcome->error->message(), "Device not found.");
            // It asked for its whole time.
            EXPECT_GE(std::chrono::steady_clock::now() - start, 650ms);
        }
    }

    // Replies from a port the request did not go to are not taken.
    responder->setAnswerFromOtherPort(true);
    auto elsewhere = std::make_shared<AsyncOutcome>();
    lookup({"127.0.0.2"}, 1200, elsewhere->completion(elsewhere));
    ASSERT_TRUE(elsewhere->wait(10s));
    EXPECT_GE(responder->requestCount(), 2u);
    {
        std::lock_guard guard(elsewhere->mutex);
        ASSERT_TRUE(elsewhere->error);
        EXPECT_EQ(elsewhere->error->message(), "Device not found.");
    }
    responder->setAnswerFromOtherPort(false);

    // A cancel ends it at once, with the cancel's error; a second cancel does nothing.
    auto cancelled = std::make_shared<AsyncOutcome>();
    const auto cancel = lookup({"127.9.9.9"}, 60000, cancelled->completion(cancelled));
    cancel(Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::openFailed));
    cancel(Prelix10Error(Prelix10ErrorKind::notFound, Prelix10ErrorMessage::deviceNotFound));
    ASSERT_TRUE(cancelled->wait(5s));
    {
        std::lock_guard guard(cancelled->mutex);
        ASSERT_TRUE(cancelled->error);
        EXPECT_EQ(cancelled->error->message(), "Open failed.");
        EXPECT_EQ(cancelled->calls, 1);
    }

    // No descriptor for its socket: an error that names them at once, not "Device not found." at the
    // deadline.
    DiscoverySocket::failOpensWith(EMFILE);
    auto starved = std::make_shared<AsyncOutcome>();
    lookup({"127.0.0.2"}, 60000, starved->completion(starved));
    const bool starvedEnded = starved->wait(5s);
    DiscoverySocket::failOpensWith(0);
    ASSERT_TRUE(starvedEnded);
    std::lock_guard guard(starved->mutex);
    ASSERT_TRUE(starved->error);
    EXPECT_EQ(starved->error->message(), "No file descriptor could be opened.");
}
