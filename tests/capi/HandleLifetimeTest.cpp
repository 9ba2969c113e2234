// Handles of the C interface against reuse and against a release on another thread: a released handle
// never names a newer object, and a call that races a release either completes or fails with an argument
// error, never touching freed memory.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CApiMakers.hpp"
#include "prelix10/capi/prelix10.h"

using namespace Prelix10::Testing;

namespace {

// Reads the document's current command text. The status is ignored, so a failed read returns null,
// which callers assert against. The caller owns the string and releases it with
// prelix10_string_release.
char* commandsOf(const prelix10_document_builder* document) {
    char* commands = nullptr;
    prelix10_document_builder_get_commands(document, &commands, nullptr);
    return commands;
}

// One kind of handle: how to make one, release it, and make a call on it.
struct Kind {
    const char* name;
    // create returns the handle as void* so all kinds share one type; release and call cast it
    // back to the kind's own pointer type.
    std::function<void*()> create;
    std::function<void(void*)> release;
    std::function<int(void*, prelix10_error**)> call;
};

// lan and ble are static because the create calls take their addresses as one-element interface
// lists, and a lambda without captures can use a static local but not an automatic one.
std::vector<Kind> kinds() {
    static const int lan = PRELIX10_INTERFACE_LAN;
    static const int ble = PRELIX10_INTERFACE_BLUETOOTH_LE;
    return {
        {"printer builder", [] { return static_cast<void*>(newPrinterBuilder()); },
         [](void* h) { prelix10_printer_builder_release(static_cast<prelix10_printer_builder*>(h)); },
         [](void* h, prelix10_error** e) {
             // The tests require each kind's call to return OK on a live handle, so success on a
             // live handle and refusal on a released one can be told apart.
             return prelix10_printer_builder_style_bold(static_cast<prelix10_printer_builder*>(h), 1, e);
         }},
        {"document builder", [] { return static_cast<void*>(newDocumentBuilder()); },
         [](void* h) { prelix10_document_builder_release(static_cast<prelix10_document_builder*>(h)); },
         [](void* h, prelix10_error** e) {
             return prelix10_document_builder_add_drawer_open(static_cast<prelix10_document_builder*>(h),
                                                              PRELIX10_DRAWER_1, 100, e);
         }},
        {"printer", [] { return static_cast<void*>(newPrinter()); },
         [](void* h) { prelix10_printer_release(static_cast<prelix10_printer*>(h)); },
         [](void* h, prelix10_error** e) {
             int opened = -1;
             return prelix10_printer_is_opened(static_cast<prelix10_printer*>(h), &opened, e);
         }},
        {"discovery",
         [] {
             prelix10_discovery* h = nullptr;
             // The status of create is ignored; h stays null on failure, which the tests catch
             // with ASSERT_NE.
             prelix10_discovery_create(&lan, 1, &h, nullptr);
             return static_cast<void*>(h);
         },
         [](void* h) { prelix10_discovery_release(static_cast<prelix10_discovery*>(h)); },
         [](void* h, prelix10_error** e) {
             int64_t time = 0;
             return prelix10_discovery_get_time(static_cast<prelix10_discovery*>(h), &time, e);
         }},
        {"setting device",
         [] {
             prelix10_setting_device* h = nullptr;
             prelix10_setting_device_create(ble, "00:11:22:33:44:55", 0, &h, nullptr);
             return static_cast<void*>(h);
         },
         [](void* h) { prelix10_setting_device_release(static_cast<prelix10_setting_device*>(h)); },
         [](void* h, prelix10_error** e) {
             int opened = -1;
             return prelix10_setting_device_is_opened(static_cast<prelix10_setting_device*>(h), &opened, e);
         }},
        {"wireless LAN setting",
         [] {
             prelix10_wlan_setting* h = nullptr;
             prelix10_wlan_setting_create(ble, "00:11:22:33:44:55", 0, &h, nullptr);
             return static_cast<void*>(h);
         },
         [](void* h) { prelix10_wlan_setting_release(static_cast<prelix10_wlan_setting*>(h)); },
         [](void* h, prelix10_error** e) {
             int has = -1;
             prelix10_wlan_setting_service_status status{};
             return prelix10_wlan_setting_get_service_status(static_cast<prelix10_wlan_setting*>(h), &has,
                                                             &status, e);
         }},
        {"setting device discovery",
         [] {
             prelix10_setting_device_discovery_manager* h = nullptr;
             prelix10_setting_device_discovery_manager_create(&ble, 1, &h, nullptr);
             return static_cast<void*>(h);
         },
         [](void* h) {
             prelix10_setting_device_discovery_manager_release(
                 static_cast<prelix10_setting_device_discovery_manager*>(h));
         },
         [](void* h, prelix10_error** e) {
             int64_t time = 0;
             return prelix10_setting_device_discovery_manager_get_discovery_time(
                 static_cast<prelix10_setting_device_discovery_manager*>(h), &time, e);
         }},
    };
}

// True when the call failed with an argument error naming an invalid handle.
bool refusedAsInvalidHandle(const Kind& kind, void* handle) {
    prelix10_error* error = nullptr;
    // All three must hold: FAILED, an error object with the argument code, and a message
    // containing Invalid handle. A call that fails for any other reason does not count as refused.
    const int result = kind.call(handle, &error);
    const bool refused = result == PRELIX10_FAILED && error != nullptr &&
                         error->code == PRELIX10_ERROR_ARGUMENT &&
                         std::string(error->message).find("Invalid handle") != std::string::npos;
    prelix10_error_release(error);
    return refused;
}

}  // namespace

// Releases one handle, makes 32 more of the same kind and checks that none has the released
// handle's value. It then checks that the released one is refused while every newer one answers OK
// until it too is released.
TEST(CApiHandles, AReleasedHandleNeverNamesANewerObject) {
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        void* released = kind.create();
        ASSERT_NE(released, nullptr);
        kind.release(released);
        // Freed memory is handed out again at once by the allocator; a handle must not be.
        std::vector<void*> later;
        for (int i = 0; i < 32; ++i) {
            void* handle = kind.create();
            ASSERT_NE(handle, nullptr);
            EXPECT_NE(handle, released);
            later.push_back(handle);
        }
        EXPECT_TRUE(refusedAsInvalidHandle(kind, released));
        for (void* handle : later) {
            prelix10_error* error = nullptr;
            EXPECT_EQ(kind.call(handle, &error), PRELIX10_OK);
            prelix10_error_release(error);
            kind.release(handle);
            // Each later handle is refused once it is released, while the ones not yet released
            // still answer OK on the next turns of the loop.
            EXPECT_TRUE(refusedAsInvalidHandle(kind, handle));
        }
    }
}

// The released first builder must stay refused after the second builder is made, and a document
// holding the second must return the same commands before and after the stale calls.
TEST(CApiHandles, AStaleBuilderHandleLeavesTheNewBuilderUnchanged) {
    prelix10_printer_builder* first = newPrinterBuilder();
    prelix10_printer_builder_release(first);
    prelix10_printer_builder* second = newPrinterBuilder();
    prelix10_document_builder* document = newDocumentBuilder();
    ASSERT_EQ(prelix10_document_builder_add_printer(document, second, nullptr), PRELIX10_OK);
    char* before = commandsOf(document);
    ASSERT_NE(before, nullptr);
    // Both calls must fail; had either reached the second builder, after would gain a bold style
    // or the text stale and differ from before.
    EXPECT_EQ(prelix10_printer_builder_style_bold(first, 1, nullptr), PRELIX10_FAILED);
    EXPECT_EQ(prelix10_printer_builder_action_print_text(first, "stale", nullptr), PRELIX10_FAILED);
    char* after = commandsOf(document);
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after, before);
    prelix10_string_release(before);
    prelix10_string_release(after);
    prelix10_document_builder_release(document);
    prelix10_printer_builder_release(second);
}

// Completions of the asynchronous calls the race below makes: each accepted call's completion runs once,
// also when the handle was released meanwhile.
std::atomic<int> racedCompletions{0};
void countCompletion(void*, const prelix10_status*, const prelix10_error*) {
    racedCompletions.fetch_add(1);
}
void countCompletionOfPrint(void*, const prelix10_error*) {
    racedCompletions.fetch_add(1);
}
// No-op delegate callbacks: the test races installing and clearing the tables, not the events.
void ignorePrinterEvent(void*, prelix10_printer*) {}
void ignoreDrawerSwitch(void*, prelix10_printer*, int) {}

// Several threads call on handles while another releases them. Each call either completes (it began
// before the release took the handle out) or is refused; under the sanitizers a use of freed memory or a
// data race fails the test. Delegate setters and asynchronous operations race each other on one handle too.
TEST(CApiHandles, CallsRacingAReleaseEitherCompleteOrFailWithAnArgumentError) {
    // Each delegate table has its size field set to the size of its struct and one callback filled
    // in; the other members stay null from value-initialisation.
    prelix10_printer_delegate printerTable{};
    printerTable.size = sizeof printerTable;
    printerTable.printer_is_ready = ignorePrinterEvent;
    prelix10_drawer_delegate drawerTable{};
    drawerTable.size = sizeof drawerTable;
    drawerTable.did_switch = ignoreDrawerSwitch;
    // accepted counts the asynchronous calls that returned OK over all rounds, and at the end
    // racedCompletions must equal it, so each accepted completion runs exactly once.
    std::atomic<int> accepted{0};
    racedCompletions.store(0);
    constexpr int kRounds = 40;
    constexpr int kThreads = 6;
    for (int round = 0; round < kRounds; ++round) {
        prelix10_printer_builder* builder = newPrinterBuilder();
        prelix10_document_builder* document = newDocumentBuilder();
        prelix10_printer* printer = newPrinter();
        ASSERT_NE(builder, nullptr);
        ASSERT_NE(document, nullptr);
        ASSERT_NE(printer, nullptr);
        std::atomic<bool> stop{false};
        std::atomic<int> started{0};
        std::atomic<int> unexpected{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < kThreads; ++t) {
            callers.emplace_back([&, t] {
                // started is counted up first and then waited on, so no thread calls before all
                // six exist; the main thread waits on the same count before it times the release.
                started.fetch_add(1);
                // All begin together, each with a delegate setter on the fresh handle.
                while (started.load() < kThreads) std::this_thread::yield();
                for (int i = 0; i < 400 && !stop.load(); ++i) {
                    prelix10_error* error = nullptr;
                    int result = PRELIX10_OK;
                    // The first call of each thread is a delegate setter, case 4 for even t and
                    // case 5 for odd. After that, (t + i) % 8 spreads the threads over all eight
                    // calls, with default taking 7; for example t = 3, i = 5 gives 0, print_text.
                    switch (i == 0 ? 4 + t % 2 : (t + i) % 8) {
                        case 0:
                            result = prelix10_printer_builder_action_print_text(builder, "x", &error);
                            break;
                        case 1:
                            result = prelix10_document_builder_add_printer(document, builder, &error);
                            break;
                        case 2: {
                            char* identifier = nullptr;
                            result = prelix10_printer_get_identifier(printer, &identifier, &error);
                            prelix10_string_release(identifier);
                            break;
                        }
                        case 3:
                            result = prelix10_printer_set_timeout(printer, PRELIX10_TIMEOUT_PRINT, 1000 + i,
                                                                  &error);
                            break;
                        case 4:
                            // After a thread's first call, its visits to this case fall 8
                            // iterations apart, so (i / 8) % 2 flips each time and the table is
                            // installed and cleared in turn.
                            result = prelix10_printer_set_printer_delegate(
                                printer, (i / 8) % 2 == 0 ? &printerTable : nullptr, &error);
                            break;
                        case 5:
                            result = prelix10_printer_set_drawer_delegate(
                                printer, (i / 8) % 2 == 0 ? &drawerTable : nullptr, &error);
                            break;
                        case 6:
                            result = prelix10_printer_read_status(printer, countCompletion, nullptr, &error);
                            // Only an accepted call promises a completion, so only those are
                            // counted.
                            if (result == PRELIX10_OK) accepted.fetch_add(1);
                            break;
                        default:
                            result = prelix10_printer_print_command(printer, "{}", countCompletionOfPrint,
                                                                    nullptr, &error);
                            if (result == PRELIX10_OK) accepted.fetch_add(1);
                            break;
                    }
                    // A failure is allowed only as an argument error, the refusal of a released
                    // handle; any other code, or a failure without an error object, counts as
                    // unexpected.
                    if (result != PRELIX10_OK &&
                        (error == nullptr || error->code != PRELIX10_ERROR_ARGUMENT)) {
                        unexpected.fetch_add(1);
                    }
                    prelix10_error_release(error);
                }
            });
        }
        while (started.load() < kThreads) std::this_thread::yield();
        // The sleep grows by 50 microseconds a round, from 200 in round 0 to 2150 in round 39, so
        // the releases land at different points in the callers' loops.
        std::this_thread::sleep_for(std::chrono::microseconds(200 + 50 * round));
        // These are released while callers may still be inside calls on them. stop is set only
        // afterwards, so calls keep arriving on released handles.
        prelix10_printer_builder_release(builder);
        prelix10_printer_release(printer);
        prelix10_document_builder_release(document);
        stop.store(true);
        for (auto& caller : callers) caller.join();
        EXPECT_EQ(unexpected.load(), 0) << "round " << round;
    }
    // Completions can arrive after the handles are gone, so the counts are compared only after
    // waiting up to 20 seconds, checking every 5 milliseconds. A completion that never runs leaves
    // the counts unequal when the bound expires.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (racedCompletions.load() < accepted.load() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(racedCompletions.load(), accepted.load());
}
