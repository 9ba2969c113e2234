/*
 * Exercises PortUtil::retrieveInformationImpl and BaseRawPort against MemoryRawPort, whose cache
 * plays the part of the bytes received and whose written block records each write. Each test
 * appends bytes to the cache, runs an exchange with a status parser, or with a FixedParser that
 * reports a chosen range, and then checks what was written, what the parser holds and what is left
 * unconsumed. HooklessPort shows how a BaseRawPort subclass that overrides no hooks behaves.
 */
#include <gtest/gtest.h>

#include "LoopbackFixture.hpp"
#include "prelix10/core/GenericCache.hpp"
#include "prelix10/protocol/OrvoASBPrinterStatusParser.hpp"
#include "prelix10/transport/BaseRawPort.hpp"
#include "prelix10/transport/PortUtil.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// A raw port over an in-memory buffer: what a test appends is what the port has received.
class MemoryRawPort final : public BaseRawPort, public BaseRawPortProtocol {
  public:
    MemoryRawPort() : BaseRawPort("memory", "memory") {}
    // Reads take from the front of this cache; a test appends to it to simulate arrival, and
    // clear() empties it between cases.
    GenericCache<std::uint8_t> cache{65535};
    ByteBlock written;
    bool connected = true;
    // Counts only the size-based read hook, so the drain check can tell how many reads
    // clearReadBuffer made.
    int reads = 0;

    bool internalIsConnected() const override { return connected; }
    InterfaceType internalInterfaceType() const override { return InterfaceType::usb; }
    std::vector<std::string> internalIdentifiers() const override { return {"memory"}; }
    void internalCheckAvailability() override {}
    void internalFindDevice(std::int64_t, Completion c) override { c(std::nullopt); }
    void internalOpen(std::int64_t, Completion c) override {
        connected = true;
        c(std::nullopt);
    }
    void internalClose() override { connected = false; }
    // Takes up to size bytes from the front and removes them; the size-based readOnce and the
    // drain both come through here.
    void internalReadOnce(std::int64_t size, ReadCompletion c) override {
        ++reads;
        c(cache.take(static_cast<int>(size)), std::nullopt);
    }
    // The range is inclusive at both ends: {2, 4} over 00..05 hands back 02 03 04 and leaves 00 01
    // 05.
    void internalReadOnce(ByteRange r, ReadCompletion c) override {
        ByteBlock b = cache.read(static_cast<int>(r.lower), static_cast<int>(r.upper));
        cache.remove(static_cast<int>(r.lower), static_cast<int>(r.upper));
        c(b, std::nullopt);
    }
    // Copies from the front without removing, so a later read sees the same bytes.
    void internalReadOnceUnconsumed(std::int64_t size, ReadCompletion c) override {
        c(cache.read(static_cast<int>(size)), std::nullopt);
    }
    // The timeout is ignored: every write succeeds at once and is only recorded.
    void internalWrite(const ByteBlock& data, std::int64_t, Completion c) override {
        written.insert(written.end(), data.begin(), data.end());
        c(std::nullopt);
    }
};

// A port class that supplies no hooks.
class HooklessPort final : public BaseRawPort {
  public:
    HooklessPort() : BaseRawPort("x", "x") {}
};

// A parser that reports whatever range it is told to.
class FixedParser final : public CommandParser {
  public:
    explicit FixedParser(CommandParserResult r) : result(r) {}
    CommandParserResult result;
    ByteBlock requestCommands() const override { return {0x01}; }
    // Ignores the bytes it is given, so the test alone decides which range retrieveInformationImpl
    // must check against the buffer.
    CommandParserResult parse(ByteView) override { return result; }
};

// A nine-byte frame that both status parsers accept as a status block with no error.
const char* kFrame9 = "23 00 00 00 00 00 00 00 00";

}  // namespace

TEST(PortUtilTest, TakesOnlyTheRecognisedFrameAndLeavesTheRest) {
    MemoryRawPort port;
    // Noise, a frame, then a second frame for the next exchange.
    port.cache.append(bytesFromHex(std::string("FE FE ") + kFrame9 + " " + kFrame9));
    OrvoASBPrinterStatusNonStrictParser parser(OrvoPrinterEmulation::kestrin, bytesFromHex("1B 06 01"));
    // Passing true with a parser that carries the request 1B 06 01 makes that request the only
    // thing written, as the next check shows.
    PortUtil::retrieveInformationImpl(port, parser, 100, true);
    EXPECT_EQ(hex(port.written), "1B0601");
    ASSERT_TRUE(parser.status());
    EXPECT_FALSE(parser.status()->hasError());
    // Only the recognised frame is removed: the noise in front of it and the second frame both
    // stay.
    EXPECT_EQ(hex(port.readOnceUnconsumed(100)), "FEFE" + hex(bytesFromHex(kFrame9)));

    OrvoASBPrinterStatusStrictParser strict(OrvoPrinterEmulation::kestrin);
    // Drops the two noise bytes so the remaining frame starts the buffer.
    port.readOnce(2);
    PortUtil::retrieveInformationImpl(port, strict, 0, false);  // a spent budget still parses once
    EXPECT_TRUE(port.readOnceUnconsumed(100).empty());
}

// A rejected reply is taken out of the buffer with the error. Left there, it would sit in front of every
// later reply, and a parser that looks only at the start of the buffer would reject each of them in turn:
// one bad reply would fail every later exchange until the port is closed.
TEST(PortUtilTest, InvalidReplyIsBadResponseAndDoesNotFailTheNextExchange) {
    MemoryRawPort port;
    port.cache.append(bytesFromHex("FE 00 00"));
    OrvoASBPrinterStatusStrictParser parser(OrvoPrinterEmulation::kestrin);
    EXPECT_PRELIX10_ERROR(PortUtil::retrieveInformationImpl(port, parser, 100, false),
                          Prelix10ErrorKind::badResponse, "Bad response from device.");
    // The whole rejected reply is gone, not just its first byte.
    EXPECT_TRUE(port.readOnceUnconsumed(100).empty());

    // The device's next reply is read as it should be.
    port.cache.append(bytesFromHex(kFrame9));
    OrvoASBPrinterStatusStrictParser next(OrvoPrinterEmulation::kestrin);
    PortUtil::retrieveInformationImpl(port, next, 100, false);
    ASSERT_TRUE(next.status());
    EXPECT_FALSE(next.status()->hasError());
    EXPECT_TRUE(port.readOnceUnconsumed(100).empty());
}

TEST(PortUtilTest, RangesOutsideTheBufferAreRefused) {
    // Against three bytes (indexes 0..2): a negative range, an upper end one past the last byte,
    // and a lower end above the upper.
    const CommandParserResult bad[] = {CommandParserResult::complete(-1, -1),
                                       CommandParserResult::complete(0, 3),
                                       CommandParserResult::complete(2, 1)};
    for (const auto& result : bad) {
        MemoryRawPort port;
        port.cache.append(bytesFromHex("01 02 03"));
        FixedParser parser(result);
        EXPECT_PRELIX10_ERROR(PortUtil::retrieveInformationImpl(port, parser, 100, false),
                              Prelix10ErrorKind::badResponse, "Bad response from device.");
    }
}

TEST(PortUtilTest, WaitsForTheSecondPieceAndTimesOutWithoutIt) {
    MemoryRawPort port;
    // Only four of the frame's nine bytes, so the parser cannot complete within 20 ms.
    port.cache.append(bytesFromHex("23 00 00 00"));
    OrvoASBPrinterStatusNonStrictParser parser(OrvoPrinterEmulation::kestrin);
    const auto took = timed([&] {
        EXPECT_PRELIX10_ERROR(PortUtil::retrieveInformationImpl(port, parser, 20, false),
                              Prelix10ErrorKind::communication, "Request timed out.");
    });
    EXPECT_GE(took, 20ms);
    // The last five bytes arrive about 30 ms into a 1000 ms budget, so the exchange has to keep
    // reading across the gap.
    std::thread second([&] {
        std::this_thread::sleep_for(30ms);
        port.cache.append(bytesFromHex("00 00 00 00 00"));
    });
    PortUtil::retrieveInformationImpl(port, parser, 1000, false);
    second.join();
    EXPECT_TRUE(parser.status());
    // With the link down, the exchange fails with "Open failed." instead of a timeout.
    port.connected = false;
    EXPECT_PRELIX10_ERROR(PortUtil::retrieveInformationImpl(port, parser, 1000, false),
                          Prelix10ErrorKind::communication, "Open failed.");
}

TEST(BaseRawPortTest, ReadsAndDrainFollowTheResponseCache) {
    MemoryRawPort port;
    port.cache.append(bytesFromHex("00 01 02 03 04 05"));
    EXPECT_EQ(hex(port.readOnce(ByteRange{2, 4})), "020304");
    EXPECT_EQ(hex(port.readOnceUnconsumed(10)), "000105");
    port.cache.clear();
    port.cache.append(ByteBlock(12, 0xAA));
    // The timed-out read still consumes the 12 bytes it got, so after 12 more are appended,
    // reading 10 leaves 2, not 14.
    EXPECT_PRELIX10_ERROR(port.readUntilSize(20, 0), Prelix10ErrorKind::communication, "Request timed out.");
    port.cache.append(ByteBlock(12, 0xAA));
    EXPECT_EQ(port.readUntilSize(10, 0).size(), 10u);
    EXPECT_EQ(port.readOnceUnconsumed(100).size(), 2u);

    port.cache.clear();
    port.cache.append(ByteBlock(3000, 0x55));
    // Resets the counter so only the drain's reads are counted.
    port.reads = 0;
    port.clearReadBuffer();
    EXPECT_EQ(port.reads, 4);  // 1024, 1024, 952, 0

    port.connected = false;
    // Once the connection is down, the drain is refused instead of reading.
    EXPECT_PRELIX10_ERROR(port.clearReadBuffer(), Prelix10ErrorKind::invalidOperation, "Not opened.");
    port.close();  // closed: nothing happens
}

// With no hooks, the base reports an unknown interface, no identifiers and no connection. A read
// fails with an unknown-kind error whose message names the class.
TEST(BaseRawPortTest, AClassWithoutHooksFailsSafely) {
    HooklessPort port;
    EXPECT_EQ(port.interfaceType(), InterfaceType::unknown);
    EXPECT_TRUE(port.identifiers().empty());
    EXPECT_FALSE(port.isConnected());
    EXPECT_PRELIX10_ERROR(port.write({0x00}, 10), Prelix10ErrorKind::invalidOperation, "Not opened.");
    try {
        port.readOnce(1);
        ADD_FAILURE() << "read without hooks";
    } catch (const Prelix10Error& error) {
        EXPECT_EQ(error.kind(), Prelix10ErrorKind::unknown);
        EXPECT_TRUE(error.message().starts_with("Unexpected state at line ")) << error.message();
        EXPECT_TRUE(error.message().ends_with(" of HooklessPort.")) << error.message();
    }
}
