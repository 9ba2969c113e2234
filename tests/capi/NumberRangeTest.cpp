// Every number the C interface takes, at the edges of its range and just past them: the edges are taken, a
// value past them or one that is not finite is an argument error, and a refused builder step adds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "CApiMakers.hpp"
#include "prelix10/capi/prelix10.h"

using namespace Prelix10::Testing;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kIntMax = std::numeric_limits<int>::max();
// A large value standing for the top of a 64-bit range (whose largest value a double cannot hold).
constexpr double kLargeInt64 = 1e15;

// The live objects the calls act on; nothing is opened.
struct Objects {
    prelix10_printer_builder* builder = newPrinterBuilder();
    prelix10_document_builder* document = newDocumentBuilder();
    prelix10_printer* printer = newPrinter();
    prelix10_discovery* discovery = nullptr;
    prelix10_setting_device* device = nullptr;
    prelix10_setting_device_discovery_manager* manager = nullptr;
    Objects() {
        const int lan = PRELIX10_INTERFACE_LAN;
        const int ble = PRELIX10_INTERFACE_BLUETOOTH_LE;
        prelix10_discovery_create(&lan, 1, &discovery, nullptr);
        prelix10_setting_device_create(ble, "00:11:22:33:44:55", 0, &device, nullptr);
        prelix10_setting_device_discovery_manager_create(&ble, 1, &manager, nullptr);
    }
    ~Objects() {
        prelix10_setting_device_discovery_manager_release(manager);
        prelix10_setting_device_release(device);
        prelix10_discovery_release(discovery);
        prelix10_printer_release(printer);
        prelix10_document_builder_release(document);
        prelix10_printer_builder_release(builder);
    }
    // The command document of everything added to the builders so far.
    std::string commands() {
        prelix10_document_builder* d = nullptr;
        prelix10_document_builder_create(&d, nullptr);
        prelix10_document_builder_add_printer(d, builder, nullptr);
        char* text = nullptr;
        prelix10_document_builder_get_commands(d, &text, nullptr);
        std::string out = text != nullptr ? text : "";
        prelix10_string_release(text);
        prelix10_document_builder_release(d);
        return out + "|" + documentCommands();
    }
    std::string documentCommands() {
        char* text = nullptr;
        prelix10_document_builder_get_commands(document, &text, nullptr);
        std::string out = text != nullptr ? text : "";
        prelix10_string_release(text);
        return out;
    }
};

struct Range {
    const char* name;
    double low, high;  // inclusive; a high of the type's largest value (or kLargeInt64) has nothing above it
    bool whole;        // an integer parameter: one past each edge is tried, not NaN or infinities
    std::function<int(Objects&, double, prelix10_error**)> call;
};

std::vector<Range> ranges() {
    return {
        {"feed height", 0, 300, false,
         [](Objects& o, double v, prelix10_error** e) {
             return prelix10_printer_builder_action_feed(o.builder, v, e);
         }},
        {"feed lines", 0, 255, true,
         [](Objects& o, double v, prelix10_error** e) {
             return prelix10_printer_builder_action_feed_line(o.builder, static_cast<int>(v), e);
         }},
        {"barcode height", 0, std::numeric_limits<double>::max(), false,
         [](Objects& o, double v, prelix10_error** e) {
             return prelix10_printer_builder_action_print_barcode(o.builder, "12345", PRELIX10_BARCODE_CODE39,
                                                                  v, 0, e);
         }},
        {"QR cell size", 1, 16, true,
         [](Objects& o, double v, prelix10_error** e) {
             return prelix10_printer_builder_action_print_qr_code(o.builder, "x", PRELIX10_QR_LEVEL_M,
                                                                  static_cast<int>(v), e);
         }},
        {"magnification", 1, 6, true,
         [](Objects& o, double v, prelix10_error** e) {
             return prelix10_printer_builder_style_magnification(o.builder, static_cast<int>(v), 1, e);
         }},
        {"drawer pulse", 0, kIntMax, true,
         [](Objects& o, double v, prelix10_error** e) {
             return prelix10_document_builder_add_drawer_open(o.document, PRELIX10_DRAWER_1,
                                                              static_cast<int>(v), e);
         }},
        {"printer timeout", 0, kIntMax, true,
         [](Objects& o, double v, prelix10_error** e) {
             return prelix10_printer_set_timeout(o.printer, PRELIX10_TIMEOUT_OPEN, static_cast<int>(v), e);
         }},
        {"printer write timeout", 0, kIntMax, true,
         [](Objects& o, double v, prelix10_error** e) {
             static const uint8_t byte = 0;
             return prelix10_printer_write(o.printer, &byte, 1, static_cast<int>(v), nullptr, nullptr, e);
         }},
        {"discovery time", -1, kLargeInt64, true,
         [](Objects& o, double v, prelix10_error** e) {
             return prelix10_discovery_set_time(o.discovery, static_cast<int64_t>(v), e);
         }},
        {"setting device open timeout", 0, kIntMax, true,
         [](Objects& o, double v, prelix10_error** e) {
             return prelix10_setting_device_set_open_timeout(o.device, static_cast<int>(v), e);
         }},
        {"setting device communication timeout", 0, kIntMax, true,
         [](Objects& o, double v, prelix10_error** e) {
             return prelix10_setting_device_set_communication_timeout(o.device, static_cast<int>(v), e);
         }},
        {"setting device write timeout", 0, kIntMax, true,
         [](Objects& o, double v, prelix10_error** e) {
             static const uint8_t byte = 0;
             return prelix10_setting_device_write(o.device, &byte, 1, static_cast<int>(v), nullptr, nullptr,
                                                  e);
         }},
        {"setting device discovery time", -1, kLargeInt64, true,
         [](Objects& o, double v, prelix10_error** e) {
             return prelix10_setting_device_discovery_manager_set_discovery_time(o.manager,
                                                                                 static_cast<int64_t>(v), e);
         }},
    };
}

// Values just past an edge: the next whole number for an integer, a small step for a number; none above
// a type's largest value.
std::vector<double> outside(const Range& r) {
    std::vector<double> values;
    values.push_back(r.whole ? r.low - 1 : r.low - 0.5);
    if (r.high != kIntMax && r.high != kLargeInt64 && r.high != std::numeric_limits<double>::max())
        values.push_back(r.whole ? r.high + 1 : r.high + 0.5);
    if (!r.whole) {
        values.push_back(kNaN);
        values.push_back(kInfinity);
        values.push_back(-kInfinity);
    }
    return values;
}

}  // namespace

TEST(CApiNumbers, EdgesAreTakenAndValuesPastThemOrNotFiniteAreArgumentErrors) {
    Objects objects;
    for (const auto& r : ranges()) {
        SCOPED_TRACE(r.name);
        for (const double v : {r.low, r.high}) {
            prelix10_error* error = nullptr;
            EXPECT_EQ(r.call(objects, v, &error), PRELIX10_OK) << v << ": " << (error ? error->message : "");
            prelix10_error_release(error);
        }
        for (const double v : outside(r)) {
            const std::string before = objects.commands();
            prelix10_error* error = nullptr;
            EXPECT_EQ(r.call(objects, v, &error), PRELIX10_FAILED) << v;
            ASSERT_NE(error, nullptr) << v;
            EXPECT_EQ(error->code, PRELIX10_ERROR_ARGUMENT) << v;
            prelix10_error_release(error);
            // A refused step leaves the builders as they were.
            EXPECT_EQ(objects.commands(), before) << v;
        }
    }
}
