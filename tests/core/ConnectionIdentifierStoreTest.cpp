/*
 * Tests the connection identifier store through OrvoConnectionIdentifierManager. The fixture
 * points the library's private directory at a fresh temporary directory for each test and restores
 * the process's own directory afterwards. The tests cover the layout a save writes, what a load
 * keeps or sets aside, how a save picks the entry it replaces, lookups by each interface kind, and
 * locking between threads, forked processes and a lock held elsewhere. Tests that fork run their
 * work through runInChild with a deadline, so a hang fails the test instead of blocking it. Tests
 * that pause a save inside the lock install a while-locked hook and clear it before anything else
 * saves.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "TestPrivateDirectory.hpp"
#include "prelix10/core/OrvoConnectionIdentifier.hpp"
#include "prelix10/core/OrvoConnectionIdentifierTesting.hpp"
#include "prelix10/core/Prelix10Error.hpp"
#include "prelix10/core/PrivateFileManager.hpp"
#include "prelix10/platform/Semaphore.hpp"
#include "support/ChildProcess.hpp"

using namespace Prelix10;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The placeholder for an identifier the printer does not report. It is written literally into the
// file, and the matching tests below show it never matches another placeholder.
const std::string& NA = OrvoConnectionIdentifier::UNAVAILABLE();

// Builds an entry field by field, in the order the fields appear in the file. Each field left out
// stays nullopt, which a save omits from the file entirely rather than writing as empty.
OrvoConnectionIdentifier record(std::optional<std::string> specified,
                                std::optional<std::string> mac = std::nullopt,
                                std::optional<std::string> wlan = std::nullopt,
                                std::optional<std::string> bt = std::nullopt,
                                std::optional<std::string> ble = std::nullopt,
                                std::optional<std::string> usb = std::nullopt) {
    OrvoConnectionIdentifier r;
    r.specifiedIdentifier = std::move(specified);
    r.macAddress = std::move(mac);
    r.wlanMacAddress = std::move(wlan);
    r.bluetoothAddress = std::move(bt);
    r.bluetoothLeAddress = std::move(ble);
    r.usbSerialNumber = std::move(usb);
    return r;
}

// Each byte becomes two uppercase digits, high nibble first: 0xA5 gives "A5". This lets a request
// sent to the printer be compared as one string.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// How many descriptors of this process are open on the file.
int descriptorsOn(const fs::path& file) {
    // Counts the entries of /proc/self/fd whose link target equals the path exactly. Errors are
    // swallowed: an unreadable entry counts as no match, and an unreadable /proc yields 0, so a
    // spelling of the path other than the kernel's never counts.
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code linkError;
        if (fs::read_symlink(entry.path(), linkError) == file) ++count;
    }
    return count;
}

// Every store file of a test lives in dir_. TearDown points the library back at the process's own
// directory before dir_ is destroyed, so a later test never writes into a removed directory.
class ConnectionIdentifierStore : public ::testing::Test {
  protected:
    void SetUp() override { PrivateFileManager::setPrivateDirectory(dir_.path()); }
    void TearDown() override {
        PrivateFileManager::setPrivateDirectory(Prelix10Test::processPrivateDirectory());
    }

    // Path of the store file; read and put below work on it byte for byte and bypass the manager.
    fs::path file() const { return dir_.path() / "connection_identifier.json"; }
    std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Truncates the store and writes raw text, so a test can plant a file the manager did not
    // write.
    void put(const std::string& text) const {
        std::ofstream out(file(), std::ios::binary);
        out << text;
    }

    Prelix10Test::TemporaryDirectory dir_;
};

}  // namespace

TEST_F(ConnectionIdentifierStore, NoFileThenTheFirstSaveWritesTheLayout) {
    // With no file, a load is empty and a find gets nothing. The two saves then show entries kept
    // in save order, tab indentation, absent fields omitted and no trailing newline after the
    // closing bracket.
    EXPECT_TRUE(OrvoConnectionIdentifierManager::load().empty());
    EXPECT_FALSE(OrvoConnectionIdentifierManager::find(record("x", "AABBCCDDEEFF")));
    OrvoConnectionIdentifierManager::save(record("192.168.0.5", "AABBCCDDEEFF", NA));
    OrvoConnectionIdentifierManager::save(record("only"));
    EXPECT_EQ(read(file()),
              "[\n"
              "\t{\n"
              "\t\t\"specified_identifier\": \"192.168.0.5\",\n"
              "\t\t\"mac_address\": \"AABBCCDDEEFF\",\n"
              "\t\t\"wlan_mac_address\": \"Unavailable_DefinedByOrvo\"\n"
              "\t},\n"
              "\t{\n"
              "\t\t\"specified_identifier\": \"only\"\n"
              "\t}\n"
              "]");
    // A record with every field absent still serialises as an object, just an empty one.
    EXPECT_EQ(OrvoConnectionIdentifierManager::serialize({OrvoConnectionIdentifier()}), "[\n\t{\n\t}\n]");
    auto entries = OrvoConnectionIdentifierManager::load();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], record("192.168.0.5", "AABBCCDDEEFF", NA));
}

TEST_F(ConnectionIdentifierStore, ValuesAreEscapedSoTheFileStillLoads) {
    // A quote, a backslash, a newline, a tab and a control byte. The load returning the same bytes
    // shows the escaping round-trips, and the second save shows the file still parsed before it.
    const std::string odd = "a\"b\\c\nd\te\x01";
    OrvoConnectionIdentifierManager::save(record(odd, "AABBCCDDEEFF"));
    OrvoConnectionIdentifierManager::save(record("second", "112233445566"));
    auto entries = OrvoConnectionIdentifierManager::load();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].specifiedIdentifier, odd);
}

TEST_F(ConnectionIdentifierStore, LoadKeepsOnlyStringMembersUnderKnownKeys) {
    // A numeric mac_address, an upper-case key and an unknown key are all dropped; only the string
    // under a known exact-case key survives. The empty object still counts as an entry.
    put(R"([{"mac_address": 12, "MAC_ADDRESS": "AA", "usb_serial_number": "U1", "other": "x"}, {}])");
    auto entries = OrvoConnectionIdentifierManager::load();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], record(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "U1"));
    EXPECT_EQ(entries[1], OrvoConnectionIdentifier());
}

TEST_F(ConnectionIdentifierStore, AFileThatDoesNotParseIsMovedAsideBeforeTheSaveAndNoBackupIsOverwritten) {
    // In order: an object instead of an array, an array holding a non-object, truncated text, and
    // bytes that are not UTF-8. For each, the load is empty and the save leaves exactly the new
    // record.
    const std::vector<std::string> bad = {R"({"mac_address": "AA"})", R"([{"mac_address": "AA"}, 5])", "[{",
                                          "\xFF\xFE"};
    for (const auto& text : bad) {
        put(text);
        EXPECT_TRUE(OrvoConnectionIdentifierManager::load().empty()) << text;
        OrvoConnectionIdentifierManager::save(record("new"));
        ASSERT_EQ(OrvoConnectionIdentifierManager::load().size(), 1u) << text;
    }
    // Each unparsable file keeps a backup of its own; the first is never replaced by a later one.
    for (std::size_t i = 0; i < bad.size(); ++i) {
        fs::path backup = file();
        // Backups are named by arrival: the first ".bak", then ".bak.1", ".bak.2", ".bak.3". Index
        // i therefore names the file that text i was moved to.
        backup += i == 0 ? std::string(".bak") : ".bak." + std::to_string(i);
        EXPECT_EQ(read(backup), bad[i]) << backup;
    }
}

TEST_F(ConnectionIdentifierStore, AnIdentifierThatIsNotUtf8IsFoundAndReplacedAgain) {
    // Stored with U+FFFD in place of the broken bytes; the same text must still find and replace its entry.
    const std::string broken = "printer-\xC3(\xFF";
    OrvoConnectionIdentifierManager::save(record(broken, NA, NA, NA, NA,
                                                 "USB\xFE"
                                                 "1"));
    // The probe carries the same broken bytes as the save, yet finds the entry; the stored USB
    // serial comes back with EF BF BD, the UTF-8 form of U+FFFD, in place of the bad byte.
    const auto found = OrvoConnectionIdentifierManager::find(record(broken));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->usbSerialNumber,
              "USB\xEF\xBF\xBD"
              "1");
    // A probe whose only matching field is the raw broken USB serial still finds the entry, so
    // that field is compared after the same replacement.
    EXPECT_TRUE(OrvoConnectionIdentifierManager::find(record("x", std::nullopt, std::nullopt, std::nullopt,
                                                             std::nullopt,
                                                             "USB\xFE"
                                                             "1")));
    // The same broken specified identifier replaces the entry instead of appending, leaving one
    // entry with the new MAC address.
    OrvoConnectionIdentifierManager::save(record(broken, "AABBCCDDEEFF", NA, NA, NA,
                                                 "USB\xFE"
                                                 "1"));
    const auto entries = OrvoConnectionIdentifierManager::load();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].macAddress, "AABBCCDDEEFF");
}

TEST_F(ConnectionIdentifierStore, AFileThatCannotBeReadIsNeverOverwritten) {
    // A directory at the store's name: the save must neither replace nor empty it, and a load
    // finds no entries.
    fs::create_directory(file());  // exists, but cannot be read as a file
    fs::path marker = file() / "kept";
    std::ofstream(marker) << "x";
    OrvoConnectionIdentifierManager::save(record("new"));
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_TRUE(OrvoConnectionIdentifierManager::load().empty());
}

TEST_F(ConnectionIdentifierStore, SaveReplacesBySpecifiedIdentifierThenByAddressElseAppends) {
    // Precedence shown here: the specified identifier is tried first, then an address, and a
    // replaced entry keeps its position in the array.
    OrvoConnectionIdentifierManager::save(record("one", "000000000001"));
    OrvoConnectionIdentifierManager::save(record("two", "000000000002"));
    OrvoConnectionIdentifierManager::save(record("three", "000000000003"));
    OrvoConnectionIdentifierManager::save(record("three", "0000000000FF"));  // third replaced in place
    OrvoConnectionIdentifierManager::save(record("other", "000000000001"));  // first replaced by address
    OrvoConnectionIdentifierManager::save(record(NA, NA));  // placeholders never match: appended
    auto entries = OrvoConnectionIdentifierManager::load();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], record("other", "000000000001"));
    EXPECT_EQ(entries[1], record("two", "000000000002"));
    EXPECT_EQ(entries[2], record("three", "0000000000FF"));
    EXPECT_EQ(entries[3], record(NA, NA));
}

TEST_F(ConnectionIdentifierStore, FindsADeviceByEachIdentifierKind) {
    const auto stored =
        record("lan-printer", "AABBCCDDEEFF", "AABBCCDDEE00", "001122334455", "665544332211", "USB123");
    OrvoConnectionIdentifierManager::save(stored);
    struct Case {
        InterfaceType type;
        const char* identifier;
    } cases[] = {
        {InterfaceType::lan, "aa:bb:cc:dd:ee:ff"},  // wired MAC
        {InterfaceType::lan, "AA-BB-CC-DD-EE-00"},  // the printer's wireless MAC given as the LAN identifier
        {InterfaceType::bluetooth, "00:11:22:33:44:55"},
        {InterfaceType::bluetoothLE, "665544332211"},
        {InterfaceType::usb, "USB123"},
    };
    for (const auto& c : cases) {
        // probe builds a record from an interface type and identifier. MACs are found whatever
        // their case or separators, a LAN identifier also finds the stored wireless MAC, and a USB
        // serial must match exactly.
        const auto probe = OrvoConnectionIdentifier::probe(c.type, c.identifier);
        const auto found = OrvoConnectionIdentifierManager::find(probe);
        ASSERT_TRUE(found) << c.identifier;
        EXPECT_EQ(*found, stored) << c.identifier;
    }
    EXPECT_FALSE(
        OrvoConnectionIdentifierManager::find(OrvoConnectionIdentifier::probe(InterfaceType::usb, "usb123")));
    // An unknown interface type finds nothing, even with an identifier that is stored.
    EXPECT_FALSE(OrvoConnectionIdentifierManager::find(
        OrvoConnectionIdentifier::probe(InterfaceType::unknown, "USB123")));
}

TEST_F(ConnectionIdentifierStore, AnIncompleteAddressMatchGivesWayToTheSameSpecifiedIdentifier) {
    // write stores the text directly, skipping save's replace logic, so entry 0 can lack a
    // specified identifier. Entry 0 matches the probe by address only and entry 1 by specified
    // identifier; find prefers entry 1 and fills its absent fields with placeholders.
    OrvoConnectionIdentifierManager::write(OrvoConnectionIdentifierManager::serialize(
        {record(std::nullopt, "AABBCCDDEEFF"), record("printer-1", "111111111111")}));
    auto probe = record("printer-1", "AABBCCDDEEFF");
    auto found = OrvoConnectionIdentifierManager::find(probe);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, record("printer-1", "111111111111", NA, NA, NA, NA));
    // Without a same specified identifier the incomplete match is returned, filled.
    found = OrvoConnectionIdentifierManager::find(record("elsewhere", "AABBCCDDEEFF"));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, record(std::nullopt, "AABBCCDDEEFF", NA, NA, NA, NA));
}

TEST_F(ConnectionIdentifierStore, ConcurrentSavesLoseNoEntry) {
    std::vector<std::thread> threads;
    // Six threads each save five distinct identifiers with a find in between. 6 × 5 = 30 entries
    // shows that no save overwrote another's read-modify-write.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 5; ++i) {
                const std::string id = "device-" + std::to_string(t) + "-" + std::to_string(i);
                OrvoConnectionIdentifierManager::save(record(id));
                OrvoConnectionIdentifierManager::find(record(id));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(OrvoConnectionIdentifierManager::load().size(), 30u);
}

// A child forked while another thread's save holds the store's lock loads at once, and its own save gets
// the lock as soon as the parent's save ends: the child keeps no copy of the parent's lock open.
TEST_F(ConnectionIdentifierStore, AChildForkedDuringASaveUsesTheStoreAtOnce) {
    // With "before" stored, the child expects 1 entry before its save and 3 after: before, parent,
    // child.
    OrvoConnectionIdentifierManager::save(record("before"));
    // Static so the hook, a lambda without captures, can reach them.
    static Semaphore held;
    static Semaphore go;
    // The hook tells the test the parent's save is inside the lock, then holds it there until go,
    // or 60 s at most.
    OrvoConnectionIdentifierTesting::setWhileLockedHook([] {
        held.signal();
        go.waitFor(60s);
    });
    std::thread saver([] { OrvoConnectionIdentifierManager::save(record("parent"), 60000); });
    // saving is false if the saver never reached the lock within 30 s. The hook is cleared at once
    // so the child's save does not stop in it; the saver already inside keeps waiting for go.
    const bool saving = held.waitFor(30s);
    OrvoConnectionIdentifierTesting::setWhileLockedHook(nullptr);
    int loaded[2];
    // The child writes one byte here once its load is done; O_CLOEXEC keeps the descriptors out of
    // any exec.
    ASSERT_EQ(::pipe2(loaded, O_CLOEXEC), 0);
    // The parent's save goes on once the child has loaded, or has ended.
    std::thread releaser([&] {
        // poll returns on the child's byte, on hang-up once the child has ended and the parent has
        // closed its own write end, or after 60 s. In every case go is signalled and the parent's
        // save finishes.
        pollfd watch{loaded[0], POLLIN, 0};
        ::poll(&watch, 1, 60000);
        go.signal();
    });
    const auto end = Testing::runInChild(
        [&] {
            ::close(loaded[0]);
            // This load runs while the parent's save holds the lock and must return at once, with
            // the parent's entry not yet written.
            if (OrvoConnectionIdentifierManager::load().size() != 1) return 2;
            const char byte = 1;
            if (::write(loaded[1], &byte, 1) != 1) return 3;
            ::close(loaded[1]);
            // Allowed 30 s to get the lock; it can only succeed after go releases the parent's
            // save, which the byte above triggers.
            OrvoConnectionIdentifierManager::save(record("child"), 30000);
            return OrvoConnectionIdentifierManager::load().size() == 3 ? 0 : 4;
        },
        30s, false);
    ::close(loaded[1]);
    // The releaser joins first: it signals go, which the saver needs to finish.
    releaser.join();
    saver.join();
    ::close(loaded[0]);
    // Checked only after the joins, so a failing assertion leaves no thread running.
    ASSERT_TRUE(saving);
    EXPECT_TRUE(end.exitedWith(0)) << end.describe();
    const auto entries = OrvoConnectionIdentifierManager::load();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].specifiedIdentifier, "child");
}

// A lock that another process keeps (one stopped in a debugger; here the test's own lock on the directory)
// holds a save up only for its bound, after which the save is skipped; loads meanwhile do not wait at all,
// and a save still waiting when the lock comes free goes on.
TEST_F(ConnectionIdentifierStore, ALockHeldElsewhereBoundsSavesAndNeverHoldsUpLoads) {
    OrvoConnectionIdentifierManager::save(record("kept"));
    const fs::path locked = dir_.path();
    // The test takes the exclusive flock on the directory itself, the lock the store's saves wait
    // for here.
    const int other = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    auto waiting = std::async(std::launch::async,
                              [] { OrvoConnectionIdentifierManager::save(record("waiting"), 600000); });
    const auto until = std::chrono::steady_clock::now() + 30s;
    // Waits up to 30 s until the waiting save holds a second descriptor on the directory, that is,
    // until it is waiting on the lock.
    while (descriptorsOn(locked) < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(descriptorsOn(locked), 2) << "the save never reached the lock";

    // A load while the lock is held must return within 30 s; its result is checked only at the
    // end.
    auto loaded = std::async(std::launch::async, [] { return OrvoConnectionIdentifierManager::load(); });
    const bool loadReturned = loaded.wait_for(30s) == std::future_status::ready;
    EXPECT_TRUE(loadReturned) << "a load waited for a save";
    const auto started = std::chrono::steady_clock::now();
    // A save bounded at 300 ms must return, no sooner than 300 ms, while the 600 s save is still
    // waiting.
    auto skipped =
        std::async(std::launch::async, [] { OrvoConnectionIdentifierManager::save(record("late"), 300); });
    EXPECT_EQ(skipped.wait_for(30s), std::future_status::ready) << "a save waited past its bound";
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);

    ::close(other);
    // Closing the test's descriptor frees the lock, so the waiting save completes; then the late
    // save, already skipped, is collected.
    waiting.get();
    skipped.get();
    // get() is called only if the load returned, since otherwise it would block the test.
    if (loadReturned) {
        EXPECT_EQ(loaded.get().size(), 1u);
    }
    const auto entries = OrvoConnectionIdentifierManager::load();
    // Two entries, kept then waiting: the late save was skipped and left nothing.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].specifiedIdentifier, "waiting");
}

TEST_F(ConnectionIdentifierStore, TwoProcessesSavingAtOnceLoseNoEntry) {
    // The two savers are a child and its own child: forked from a process with one thread, so no lock of
    // another thread (the sanitizers' allocator keeps them across fork) is left held in either.
    constexpr int kSavesEach = 100;
    auto saveMany = [](const std::string& prefix) {
        for (int i = 0; i < kSavesEach; ++i)
            OrvoConnectionIdentifierManager::save(record(prefix + std::to_string(i)));
    };
    using namespace std::chrono_literals;
    // The outer child forks the second saver. Its return codes tell the failures apart: 3 if the
    // fork failed, 4 if waitpid failed, 5 if the second saver did not exit with 0.
    const auto end = Testing::runInChild(
        [&] {
            const pid_t other = ::fork();
            if (other < 0) return 3;
            if (other == 0) {
                saveMany("b-");
                ::_exit(0);
            }
            saveMany("a-");
            int status = 0;
            if (::waitpid(other, &status, 0) != other) return 4;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 5;
        },
        120s, false);
    EXPECT_TRUE(end.exitedWith(0)) << end.describe();
    // 2 × 100 = 200 entries: no save of either process was lost.
    EXPECT_EQ(OrvoConnectionIdentifierManager::load().size(), std::size_t{2 * kSavesEach});
}

TEST_F(ConnectionIdentifierStore, ASaveRemovesLeftoversOfKilledSaves) {
    // The store's name plus a dot and six letters or digits is the temporary pattern; a save
    // removes such files. Five characters, a hyphen, ".bak" or another base name do not fit it.
    const fs::path leftovers[] = {dir_.path() / "connection_identifier.json.Ab12Zz",
                                  dir_.path() / "connection_identifier.json.000000"};
    for (const auto& path : leftovers) std::ofstream(path) << "[";
    // Not of the temporary pattern: kept.
    const fs::path kept[] = {dir_.path() / "connection_identifier.json.bak",
                             dir_.path() / "connection_identifier.json.Ab12Z",
                             dir_.path() / "connection_identifier.json.Ab1-Zz", dir_.path() / "other.Ab12Zz"};
    for (const auto& path : kept) std::ofstream(path) << "x";
    OrvoConnectionIdentifierManager::save(record("one"));
    for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(OrvoConnectionIdentifierManager::load().size(), 1u);
}

TEST_F(ConnectionIdentifierStore, ASaveThatWouldPassTheReadersCapIsRefused) {
    // A USB serial of kMaximumFileSize characters alone puts the file past the cap. The save is
    // refused: the file stays byte for byte the same, and no backup is made, since the file
    // parsed.
    OrvoConnectionIdentifierManager::save(record("kept", "AABBCCDDEEFF"));
    const std::string before = read(file());
    auto huge = record("huge");
    huge.usbSerialNumber = std::string(OrvoConnectionIdentifierManager::kMaximumFileSize, 'u');
    OrvoConnectionIdentifierManager::save(huge);
    EXPECT_EQ(read(file()), before);
    EXPECT_FALSE(fs::exists(dir_.path() / "connection_identifier.json.bak"));
    EXPECT_EQ(OrvoConnectionIdentifierManager::load().size(), 1u);
}

TEST_F(ConnectionIdentifierStore, ALinkAtTheStoresNameIsNotFollowed) {
    // A link at the store's name is treated as no store. A save puts a regular file in its place
    // and leaves the link's target unchanged.
    Prelix10Test::TemporaryDirectory elsewhere;
    const fs::path victim = elsewhere.path() / "victim.json";
    const std::string original = "[\n\t{\n\t\t\"specified_identifier\": \"planted\"\n\t}\n]";
    std::ofstream(victim) << original;
    fs::create_symlink(victim, file());
    EXPECT_TRUE(OrvoConnectionIdentifierManager::load().empty());
    EXPECT_FALSE(OrvoConnectionIdentifierManager::find(record("planted")));
    OrvoConnectionIdentifierManager::save(record("mine"));
    EXPECT_EQ(read(victim), original);
    EXPECT_EQ(fs::symlink_status(file()).type(), fs::file_type::regular);
    ASSERT_EQ(OrvoConnectionIdentifierManager::load().size(), 1u);
    EXPECT_EQ(OrvoConnectionIdentifierManager::load()[0].specifiedIdentifier, "mine");
}

TEST_F(ConnectionIdentifierStore, AskingThePrinterFillsWhatItDoesNotReport) {
    std::vector<std::uint8_t> sent;
    int timeout = 0;
    // The stub records the request and timeout. It reports a MAC, an absent wireless MAC, a USB
    // serial, and a product serial that has no field in the record.
    auto reply = [&](const std::vector<std::uint8_t>& request,
                     int ms) -> std::optional<PrinterInformationDictionary> {
        sent = request;
        timeout = ms;
        return PrinterInformationDictionary{{PrinterInformationType::macAddress, "00:11:62:aa:bb:cc"},
                                            {PrinterInformationType::wlanMacAddress, std::nullopt},
                                            {PrinterInformationType::usbSerialNumber, "SN1"},
                                            {PrinterInformationType::productSerialNumber, "P9"}};
    };
    // The caller's timeout is passed through unchanged, and each field the reply leaves absent or
    // lacks becomes the placeholder.
    auto id = OrvoConnectionIdentifierManager::connectionIdentifier(reply, 4321);
    EXPECT_EQ(hex(sent), "1B1D2949010031");
    EXPECT_EQ(timeout, 4321);
    // Nothing is normalised here; the specified identifier stays absent.
    EXPECT_EQ(id, record(std::nullopt, "00:11:62:aa:bb:cc", NA, NA, NA, "SN1"));

    // With no reply at all, every address field is the placeholder and the specified identifier
    // stays absent.
    auto none = OrvoConnectionIdentifierManager::connectionIdentifier(
        [](const std::vector<std::uint8_t>&, int) { return std::optional<PrinterInformationDictionary>(); },
        10);
    EXPECT_EQ(none, record(std::nullopt, NA, NA, NA, NA, NA));

    // An error from the exchange is not caught: it reaches the caller.
    auto failing = [](const std::vector<std::uint8_t>&, int) -> std::optional<PrinterInformationDictionary> {
        throw Prelix10Error(Prelix10ErrorKind::communication, Prelix10ErrorMessage::requestTimedOut);
    };
    EXPECT_THROW(OrvoConnectionIdentifierManager::connectionIdentifier(failing, 10), Prelix10Error);
}

TEST(ConnectionIdentifier, NormaliseMatchAndFill) {
    // normalize strips separators and uppercases the MAC, wireless and Bluetooth fields. The
    // specified identifier, the USB serial and a Bluetooth LE value with only five groups are left
    // as given.
    auto r = record("aa:bb:cc:dd:ee:ff", "aa:bb:cc:dd:ee:ff", "AA-BB-CC-DD-EE-FF", "aabbccddeeff",
                    "aa:bb:cc:dd:ee", "aa:bb:cc:dd:ee:ff");
    r.normalize();
    EXPECT_EQ(r, record("aa:bb:cc:dd:ee:ff", "AABBCCDDEEFF", "AABBCCDDEEFF", "AABBCCDDEEFF", "aa:bb:cc:dd:ee",
                        "aa:bb:cc:dd:ee:ff"));

    // Placeholders never match. A wired MAC matches a wireless one in either direction, but two
    // wireless MACs alone, or two specified identifiers alone, do not.
    EXPECT_FALSE(record(std::nullopt, NA).matches(record(std::nullopt, NA)));
    EXPECT_FALSE(record(NA).hasEqualSpecifiedIdentifier(record(NA)));
    EXPECT_TRUE(record(std::nullopt, std::nullopt, "W1").matches(record(std::nullopt, "W1")));
    EXPECT_TRUE(record(std::nullopt, "W1").matches(record(std::nullopt, std::nullopt, "W1")));
    EXPECT_FALSE(record(std::nullopt, std::nullopt, "W1").matches(record(std::nullopt, std::nullopt, "W1")));
    EXPECT_FALSE(record("same").matches(record("same")));
    EXPECT_TRUE(record(std::nullopt, "M").matches(record(std::nullopt, "M")));

    // fillUnavailable fills every address field but not the specified identifier, so
    // hasAllIdentifiers turns true only once that is set too.
    auto partial = record(std::nullopt, "M");
    EXPECT_FALSE(partial.hasAllIdentifiers());
    partial.fillUnavailable();
    EXPECT_FALSE(partial.specifiedIdentifier);
    EXPECT_EQ(partial, record(std::nullopt, "M", NA, NA, NA, NA));
    partial.specifiedIdentifier = NA;
    EXPECT_TRUE(partial.hasAllIdentifiers());
    // Every field is listed in fixed order: a present value as Optional("…"), an absent one as
    // nil.
    EXPECT_EQ(record("abc").description(),
              "specifiedIdentifier : Optional(\"abc\"), macAddress : nil, wlanMacAddress : nil, "
              "bluetoothAddress : nil, "
              "bluetoothLeAddress : nil, usbSerialNumber : nil");
}
