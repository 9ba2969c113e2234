// The discovery through the C interface, against the virtual printer's discovery responder on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <thread>

#include "CApiTestSupport.hpp"
#include "prelix10/discovery/DiscoverySocket.hpp"

using namespace Prelix10;
using namespace Prelix10::Testing;
using namespace std::chrono_literals;

namespace {

// Records what one discovery's delegate saw. It keeps each found printer handle, which the test
// releases, and the discovery handle the callbacks should pass. calls is atomic because the find
// callback runs off the test thread.
struct Found {
    std::mutex mutex;
    std::vector<prelix10_printer*> printers;
    prelix10_discovery* discovery = nullptr;
    Report finished;
    bool wrongDiscovery = false;
    // When set, the find callback releases the discovery from inside itself.
    bool releaseOnFind = false;
    std::atomic<int> calls{0};
};

// The table's context points at found, which must outlive every callback. No release_context is
// set, so nothing frees it.
prelix10_discovery_delegate table(Found& found) {
    prelix10_discovery_delegate d{};
    d.size = sizeof(d);
    d.context = &found;
    d.did_find_printer = [](void* c, prelix10_discovery* discovery, prelix10_printer* printer) {
        auto* self = static_cast<Found*>(c);
        self->calls.fetch_add(1);
        // This flags a callback that passes a different handle than the one create returned.
        if (discovery != self->discovery) self->wrongDiscovery = true;
        {
            // The lock is needed because the callback appends on a library thread while the test
            // may read the vector.
            std::lock_guard lock(self->mutex);
            self->printers.push_back(printer);
        }
        // Releasing from inside the discovery's own callback is the case the second test checks.
        if (self->releaseOnFind) prelix10_discovery_release(discovery);
    };
    d.did_finish_discovery = [](void* c, prelix10_discovery*) { static_cast<Found*>(c)->finished.finish(); };
    return d;
}

class DiscoveryFace : public VirtualPrinterFixture {};

}  // namespace

TEST_F(DiscoveryFace, FindsThePrinterAsAnOwnedHandleThatOpens) {
    const int lan = PRELIX10_INTERFACE_LAN;
    Found found;
    prelix10_discovery_create(&lan, 1, &found.discovery, nullptr);
    ASSERT_NE(found.discovery, nullptr);
    const auto d = table(found);
    int64_t time = 0;
    EXPECT_EQ(prelix10_discovery_get_time(found.discovery, &time, nullptr), PRELIX10_OK);
    // Before set_time, get_time reports -1.
    EXPECT_EQ(time, -1);
    ASSERT_EQ(prelix10_discovery_set_delegate(found.discovery, &d, nullptr), PRELIX10_OK);
    // A bounded run ends on its own and raises did_finish_discovery, well inside Report::wait's
    // 20-second bound.
    ASSERT_EQ(prelix10_discovery_set_time(found.discovery, 1500, nullptr), PRELIX10_OK);
    ASSERT_EQ(prelix10_discovery_start(found.discovery, nullptr), PRELIX10_OK);
    ASSERT_TRUE(found.finished.wait());
    // The discovery is released before the found printer is used, to show that handle does not
    // depend on it.
    prelix10_discovery_release(found.discovery);
    EXPECT_FALSE(found.wrongDiscovery);
    // Exactly one printer is expected, because the fixture's responder has a single identity.
    ASSERT_EQ(found.printers.size(), 1u);

    prelix10_printer* printer = found.printers.front();
    char* model = nullptr;
    prelix10_printer_get_model_name(printer, &model, nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_STRNE(model, "unknown");
    prelix10_string_release(model);
    char* ip = nullptr;
    EXPECT_EQ(prelix10_printer_get_ip_address(printer, &ip, nullptr), PRELIX10_OK);
    ASSERT_NE(ip, nullptr);
    EXPECT_STREQ(ip, "127.0.0.1");
    prelix10_string_release(ip);
    // The handle outlives its discovery and reaches the printer it names.
    open(printer);
    close(printer);
    prelix10_printer_release(printer);
}

TEST_F(DiscoveryFace, AReleasedOrClearedDiscoveryCallsNothingMore) {
    const int lan = PRELIX10_INTERFACE_LAN;
    // Released from its own find: no end report follows, and nothing hangs.
    Found releasing;
    releasing.releaseOnFind = true;
    prelix10_discovery_create(&lan, 1, &releasing.discovery, nullptr);
    const auto d = table(releasing);
    prelix10_discovery_set_delegate(releasing.discovery, &d, nullptr);
    ASSERT_EQ(prelix10_discovery_start(releasing.discovery, nullptr), PRELIX10_OK);
    for (int i = 0; i < 100 && releasing.calls.load() == 0; ++i) std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(releasing.calls.load(), 1);
    EXPECT_EQ(releasing.finished.calls, 0);
    {
        std::lock_guard lock(releasing.mutex);
        // The found handles belong to the test and must be released even though their discovery is
        // gone.
        for (auto* printer : releasing.printers) prelix10_printer_release(printer);
    }

    // Cleared before the run starts: the run goes on and ends, reporting to nobody.
    Found cleared;
    prelix10_discovery_create(&lan, 1, &cleared.discovery, nullptr);
    const auto table2 = table(cleared);
    prelix10_discovery_set_delegate(cleared.discovery, &table2, nullptr);
    // Passing a null table clears the delegate before start.
    prelix10_discovery_set_delegate(cleared.discovery, nullptr, nullptr);
    prelix10_discovery_set_time(cleared.discovery, 500, nullptr);
    ASSERT_EQ(prelix10_discovery_start(cleared.discovery, nullptr), PRELIX10_OK);
    // Sleeping 1000 ms outlasts the 500 ms run, so the run has ended before the counts are
    // checked.
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(cleared.calls.load(), 0);
    EXPECT_EQ(cleared.finished.calls, 0);
    // stop on a run that has already ended still returns PRELIX10_OK.
    EXPECT_EQ(prelix10_discovery_stop(cleared.discovery, nullptr), PRELIX10_OK);
    prelix10_discovery_release(cleared.discovery);
}

// A run that cannot go on (here: no socket can be had for want of descriptors) reaches the application as
// an error, never as an ordinary end; a table from before the failure event gets the end instead.
TEST_F(DiscoveryFace, ARunThatCannotGoOnEndsWithAnError) {
    struct Case {
        size_t size;
        bool failureExpected;
    };
    // The second size stops at did_fail_discovery's offset, so the library sees a table without
    // that entry.
    const Case cases[] = {
        {sizeof(prelix10_discovery_delegate), true},
        {offsetof(prelix10_discovery_delegate, did_fail_discovery), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const int lan = PRELIX10_INTERFACE_LAN;
        Found found;
        Report failed;
        prelix10_discovery_create(&lan, 1, &found.discovery, nullptr);
        ASSERT_NE(found.discovery, nullptr);
        struct Both {
            Found* found;
            Report* failed;
        } both{&found, &failed};
        prelix10_discovery_delegate d = table(found);
        d.size = c.size;
        d.context = &both;
        d.did_find_printer = nullptr;
        d.did_finish_discovery = [](void* context, prelix10_discovery*) {
            static_cast<Both*>(context)->found->finished.finish();
        };
        d.did_fail_discovery = [](void* context, prelix10_discovery*, const prelix10_error* error) {
            Report* report = static_cast<Both*>(context)->failed;
            report->record(error);
            report->finish();
        };
        ASSERT_EQ(prelix10_discovery_set_delegate(found.discovery, &d, nullptr), PRELIX10_OK);
        ASSERT_EQ(prelix10_discovery_set_time(found.discovery, 1500, nullptr), PRELIX10_OK);
        // Socket opens now fail with EMFILE. They are reset with 0 before any assertion, so a
        // failed ASSERT cannot leave later tests failing too.
        DiscoverySocket::failOpensWith(EMFILE);
        ASSERT_EQ(prelix10_discovery_start(found.discovery, nullptr), PRELIX10_OK);
        // The report to wait on follows the case: the failure report for the full table, the end
        // report for the shorter one.
        Report& ended = c.failureExpected ? failed : found.finished;
        const bool endedInTime = ended.wait(5s);
        DiscoverySocket::failOpensWith(0);
        prelix10_discovery_release(found.discovery);
        ASSERT_TRUE(endedInTime);
        if (c.failureExpected) {
            EXPECT_TRUE(failed.hadError);
            EXPECT_EQ(failed.message, "No file descriptor could be opened.");
            EXPECT_EQ(found.finished.calls, 0);
        } else {
            // The shorter table never receives the failure; its end report came instead.
            EXPECT_EQ(failed.calls, 0);
        }
    }
}
