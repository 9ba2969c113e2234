/*
 * Gives the C interface tests a Report, which C completions and delegate events fill through its
 * static trampolines, and a VirtualPrinterFixture that starts a virtual printer and its discovery
 * responder behind a loopback LAN layer. Each trampoline casts its context back to a Report,
 * copies the error and payload, then calls finish. finish wakes a test thread blocked in wait.
 * receipt builds a command document through the C builders and returns it as a std::string.
 */
#pragma once

// What the C interface tests share: a virtual printer on loopback, and a report a C completion fills in
// that the test thread waits for with a bound.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "prelix10/capi/prelix10.h"
#include "support/LoopbackLan.hpp"
#include "virtualprinter/VirtualPrinterDiscovery.hpp"
#include "virtualprinter/VirtualPrinterServer.hpp"

namespace Prelix10::Testing {

// A completion's report, copied while the completion runs (the records it receives are borrowed).
struct Report {
    // Only calls and the wake-up are guarded. The other fields are written before finish takes the
    // lock, so a waiter that saw calls > 0 reads them after that lock was released.
    std::mutex mutex;
    std::condition_variable condition;
    int calls = 0;
    bool hadError = false;
    std::string domain, message;
    // Both stay -1 when no error was recorded.
    int code = -1, detailCode = -1;
    std::vector<std::string> keys;
    bool hadStatus = false;
    prelix10_status_flags flags{};
    std::vector<std::uint8_t> bytes;
    bool hadBytes = false;
    std::optional<std::string> text;
    std::int64_t value = 0;

    // A null error means success and leaves hadError false.
    void record(const prelix10_error* error) {
        if (error == nullptr) return;
        hadError = true;
        domain = error->domain;
        message = error->message;
        code = error->code;
        detailCode = error->detail_code;
        // The key count drives the loop, so a count of 0 adds no keys.
        for (size_t i = 0; i < error->user_info_key_count; ++i) keys.emplace_back(error->user_info_keys[i]);
    }
    // calls counts every run, so a completion that runs twice shows as 2. notify_all wakes every
    // waiter.
    void finish() {
        std::lock_guard lock(mutex);
        ++calls;
        condition.notify_all();
    }
    // True when the completion ran within the time.
    bool wait(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wake-ups and a completion that ran before wait began; in
        // that case wait returns true at once.
        return condition.wait_for(lock, bound, [&] { return calls > 0; });
    }

    static void onError(void* context, const prelix10_error* error) {
        auto* self = static_cast<Report*>(context);
        self->record(error);
        self->finish();
    }
    static void onVoid(void* context) { static_cast<Report*>(context)->finish(); }
    static void onStatus(void* context, const prelix10_status* status, const prelix10_error* error) {
        auto* self = static_cast<Report*>(context);
        self->record(error);
        if (status != nullptr)
            self->hadStatus = prelix10_status_get_flags(status, &self->flags, nullptr) == PRELIX10_OK;
        self->finish();
    }
    static void onBytes(void* context, const uint8_t* data, size_t size, const prelix10_error* error) {
        auto* self = static_cast<Report*>(context);
        self->record(error);
        // This tells a null buffer from an empty one: non-null data with size 0 gives hadBytes
        // true and empty bytes.
        self->hadBytes = data != nullptr;
        if (data != nullptr) self->bytes.assign(data, data + size);
        self->finish();
    }
    static void onText(void* context, const char* text, const prelix10_error* error) {
        auto* self = static_cast<Report*>(context);
        self->record(error);
        // A null text leaves text as nullopt.
        if (text != nullptr) self->text = text;
        self->finish();
    }
    static void onInt(void* context, int64_t value, const prelix10_error* error) {
        auto* self = static_cast<Report*>(context);
        self->record(error);
        // The value is stored even when an error came with it.
        self->value = value;
        self->finish();
    }
};

// A virtual printer answering on 127.0.0.1, discovery included, with the LAN layer kept on loopback.
class VirtualPrinterFixture : public ::testing::Test {
  protected:
    // The order matters: the server is built over the engine, and the LAN layer takes the server's
    // two ports and the responder's port, so it comes last.
    void SetUp() override {
        engine = std::make_unique<VirtualPrinterEngine>();
        server = std::make_unique<VirtualPrinterServer>(*engine);
        responder =
            std::make_unique<VirtualPrinterDiscovery>(std::vector<DiscoveryIdentity>{DiscoveryIdentity{}});
        lan = std::make_unique<LoopbackLan>(server->dataPort(), server->statusPort(), responder->port());
    }
    // Teardown runs in reverse order. The engine goes with the fixture, after the server that uses
    // it.
    void TearDown() override {
        lan.reset();
        responder.reset();
        server.reset();
    }
    // A printer handle for the virtual printer by its address.
    prelix10_printer* makePrinter() {
        prelix10_printer* printer = nullptr;
        prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, &printer, nullptr);
        prelix10_printer_set_timeout(printer, PRELIX10_TIMEOUT_OPEN, 5000, nullptr);
        return printer;
    }
    // Opens, failing the test when that does not work.
    void open(prelix10_printer* printer) {
        Report opened;
        // A failed ASSERT here returns from open only; the calling test goes on, with the failure
        // recorded.
        ASSERT_EQ(prelix10_printer_open(printer, Report::onError, &opened, nullptr), PRELIX10_OK);
        ASSERT_TRUE(opened.wait());
        ASSERT_FALSE(opened.hadError) << opened.message;
    }
    void close(prelix10_printer* printer) {
        Report closed;
        ASSERT_EQ(prelix10_printer_close(printer, Report::onVoid, &closed, nullptr), PRELIX10_OK);
        ASSERT_TRUE(closed.wait());
    }

    std::unique_ptr<VirtualPrinterEngine> engine;
    std::unique_ptr<VirtualPrinterServer> server;
    std::unique_ptr<VirtualPrinterDiscovery> responder;
    std::unique_ptr<LoopbackLan> lan;
};

// The command document of a one-line receipt with a partial cut, made through the C builders.
inline std::string receipt(const char* line) {
    // The actions go into the printer builder, which the document builder then takes in. The
    // commands string is library-made and is freed with prelix10_string_release.
    prelix10_printer_builder* p = nullptr;
    prelix10_printer_builder_create(&p, nullptr);
    prelix10_document_builder* d = nullptr;
    prelix10_document_builder_create(&d, nullptr);
    prelix10_printer_builder_action_print_text(p, line, nullptr);
    prelix10_printer_builder_action_cut(p, PRELIX10_CUT_PARTIAL, nullptr);
    prelix10_document_builder_add_printer(d, p, nullptr);
    char* commands = nullptr;
    prelix10_document_builder_get_commands(d, &commands, nullptr);
    // A null commands pointer yields an empty string.
    std::string out = commands ? commands : "";
    prelix10_string_release(commands);
    prelix10_document_builder_release(d);
    prelix10_printer_builder_release(p);
    return out;
}

}  // namespace Prelix10::Testing
