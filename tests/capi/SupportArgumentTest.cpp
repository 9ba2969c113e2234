// Every function of the printer, status, builder and discovery faces, called with handles that are not
// live handles of the right type: each fails with an argument error record and never calls back.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CApiMakers.hpp"
#include "prelix10/capi/prelix10.h"

using namespace Prelix10::Testing;

namespace {

// Which handle type a function of the table takes. It picks the released handle and the live
// handle of another type that each entry is called with. Only printer, printerBuilder,
// documentBuilder and discovery have a creator here; status and error entries fall to the default
// branch of releasedHandle.
enum class Kind { status, printer, printerBuilder, documentBuilder, discovery, error };

// A completion that must never run: the call that took it failed.
bool called = false;
// Every never* callback sets the one shared flag. The test clears it before each case and checks
// it after both calls of that case, so a completion run by either call fails the case.
void neverError(void*, const prelix10_error*) {
    called = true;
}
// The completion shape taken by prelix10_printer_close.
void neverVoid(void*) {
    called = true;
}
// The completion shape taken by prelix10_printer_read.
void neverBytes(void*, const uint8_t*, size_t, const prelix10_error*) {
    called = true;
}
// The completion shape taken by both configuration reads.
void neverText(void*, const char*, const prelix10_error*) {
    called = true;
}
// The completion shape taken by prelix10_printer_spool_print and
// prelix10_printer_write_configuration.
void neverInt(void*, int64_t, const prelix10_error*) {
    called = true;
}
// The completion shape taken by prelix10_printer_read_status.
void neverStatus(void*, const prelix10_status*, const prelix10_error*) {
    called = true;
}
// The completion shape taken by prelix10_printer_read_spool_job_status, for a single job.
void neverJob(void*, const prelix10_spool_job_status*, const prelix10_error*) {
    called = true;
}
// The completion shape taken by the list form, which gets an array and its count.
void neverJobs(void*, const prelix10_spool_job_status*, size_t, const prelix10_error*) {
    called = true;
}

// One function: called with `handle` in its handle argument (every other argument valid); returns its
// status, a pointer result counting as failed when NULL.
struct Entry {
    // It must match the header's spelling exactly: the coverage check compares these names with
    // the ones parsed from the header.
    const char* name;
    // This picks the released and foreign handles the entry is tried with.
    Kind kind;
    // The handle is passed as void* so one list of cases serves every handle type; each lambda
    // casts it with the macros below.
    std::function<int(void* handle, prelix10_error** error)> call;
};

// A getter of an owned text: its status, the text released.
template <typename Handle>
int textOf(int (*getter)(const Handle*, char**, prelix10_error**), void* handle, prelix10_error** error) {
    // It starts NULL, so the release below is given NULL unless the getter stored a text.
    char* text = nullptr;
    // The getter takes a const handle, so the cast adds const to the void* it was given.
    const int rc = getter(static_cast<const Handle*>(handle), &text, error);
    // The release is done whatever the status, so a getter that did succeed leaks nothing.
    prelix10_string_release(text);
    return rc;
}
// A creator: its status, the handle it made released.
template <typename Handle, typename Create>
int created(Create&& create, void (*release)(Handle*)) {
    // It starts NULL, so `release` is given NULL when `create` stores nothing. Handle must be
    // named explicitly at the call, because only Create is deduced.
    Handle* handle = nullptr;
    const int rc = create(&handle);
    // The handle is released before the status is returned, whether the call failed or not.
    release(handle);
    return rc;
}

// This is a discovery over the one LAN interface. The status is ignored: on failure the result
// stays NULL, and the first test asserts against that for its live discovery.
prelix10_discovery* newDiscovery() {
    // The interface list is passed by pointer with a count, so even one interface needs a named
    // object.
    const int lan = PRELIX10_INTERFACE_LAN;
    prelix10_discovery* discovery = nullptr;
    prelix10_discovery_create(&lan, 1, &discovery, nullptr);
    return discovery;
}

// These casts change only the static type: the pointer value is handed on as it is. Telling a live
// handle of the right type from anything else is left to the library.
#define P(h) static_cast<prelix10_printer*>(h)
#define S(h) static_cast<prelix10_status*>(h)
#define PB(h) static_cast<prelix10_printer_builder*>(h)
#define DB(h) static_cast<prelix10_document_builder*>(h)
#define D(h) static_cast<prelix10_discovery*>(h)

// Four bytes, matching the count of 4 given to write, print_raw and add_raw, and `sizeof kBytes`
// for the image data.
const uint8_t kBytes[4] = {1, 2, 3, 4};
// A one-character text, so every text argument is non-NULL and the bad handle is the only fault in
// the call.
const char* const kText = "x";

// The getters' output slots are captured by value into mutable lambdas, so each lambda writes only
// its own copy. The delegate tables and `job` are copied too, so the pointers taken in the lambdas
// stay valid as long as the std::function that holds them.
std::vector<Entry> entries() {
    int i = 0;
    int64_t i64 = 0;
    char* text = nullptr;
    prelix10_status_flags flags{};
    // Its first field is the struct's own size, as with the delegate tables; the other values are
    // only meant to be valid.
    const prelix10_spool_job_settings job{sizeof(prelix10_spool_job_settings), 0, 10, "note"};
    // Each delegate table is given its full struct size and NULL entries, so the size check passes
    // and the handle is the argument at fault.
    prelix10_printer_delegate pd{};
    pd.size = sizeof(pd);
    prelix10_drawer_delegate dd{};
    dd.size = sizeof(dd);
    prelix10_input_device_delegate id{};
    id.size = sizeof(id);
    prelix10_display_delegate sd{};
    sd.size = sizeof(sd);
    prelix10_discovery_delegate disc{};
    disc.size = sizeof(disc);
    return {
        {"prelix10_status_get_flags", Kind::status,
         [=](void* h, auto e) mutable { return prelix10_status_get_flags(S(h), &flags, e); }},
        {"prelix10_status_get_description", Kind::status,
         [](void* h, auto e) { return textOf(prelix10_status_get_description, h, e); }},
        {"prelix10_status_get_detail_json", Kind::status,
         [](void* h, auto e) { return textOf(prelix10_status_get_detail_json, h, e); }},
        {"prelix10_status_copy", Kind::status,
         [](void* h, auto e) {
             // This function returns a pointer instead of a status, so a NULL copy is mapped to
             // PRELIX10_FAILED, as the Entry comment sets out.
             prelix10_status* copy = prelix10_status_copy(S(h), e);
             // This releases whatever came back, so a copy that should not have been made is not
             // leaked.
             prelix10_status_release(copy);
             return copy == nullptr ? PRELIX10_FAILED : PRELIX10_OK;
         }},
        {"prelix10_printer_get_interface_type", Kind::printer,
         [=](void* h, auto e) mutable { return prelix10_printer_get_interface_type(P(h), &i, e); }},
        {"prelix10_printer_get_identifier", Kind::printer,
         [](void* h, auto e) { return textOf(prelix10_printer_get_identifier, h, e); }},
        {"prelix10_printer_get_timeout", Kind::printer,
         [=](void* h, auto e) mutable {
             // PRELIX10_TIMEOUT_PRINT is a valid timeout kind, so only the handle can be wrong.
             return prelix10_printer_get_timeout(P(h), PRELIX10_TIMEOUT_PRINT, &i, e);
         }},
        {"prelix10_printer_set_timeout", Kind::printer,
         [](void* h, auto e) { return prelix10_printer_set_timeout(P(h), PRELIX10_TIMEOUT_PRINT, 10, e); }},
        {"prelix10_printer_set_template", Kind::printer,
         [](void* h, auto e) { return prelix10_printer_set_template(P(h), kText, e); }},
        {"prelix10_printer_get_template", Kind::printer,
         [=](void* h, auto e) mutable { return prelix10_printer_get_template(P(h), &text, e); }},
        {"prelix10_printer_get_model", Kind::printer,
         [=](void* h, auto e) mutable { return prelix10_printer_get_model(P(h), &i, e); }},
        {"prelix10_printer_get_model_name", Kind::printer,
         [](void* h, auto e) { return textOf(prelix10_printer_get_model_name, h, e); }},
        {"prelix10_printer_get_emulation", Kind::printer,
         [=](void* h, auto e) mutable { return prelix10_printer_get_emulation(P(h), &i, e); }},
        {"prelix10_printer_get_ip_address", Kind::printer,
         [=](void* h, auto e) mutable { return prelix10_printer_get_ip_address(P(h), &text, e); }},
        {"prelix10_printer_is_opened", Kind::printer,
         [=](void* h, auto e) mutable { return prelix10_printer_is_opened(P(h), &i, e); }},
        {"prelix10_printer_get_description", Kind::printer,
         [](void* h, auto e) { return textOf(prelix10_printer_get_description, h, e); }},
        {"prelix10_printer_get_auto_switch_interface", Kind::printer,
         [=](void* h, auto e) mutable { return prelix10_printer_get_auto_switch_interface(P(h), &i, e); }},
        {"prelix10_printer_set_connection_settings", Kind::printer,
         [](void* h, auto e) {
             // These are valid connection values, so the setter fails only on the handle.
             return prelix10_printer_set_connection_settings(P(h), PRELIX10_INTERFACE_LAN, kText, 0, e);
         }},
        {"prelix10_printer_get_information_json", Kind::printer,
         [=](void* h, auto e) mutable { return prelix10_printer_get_information_json(P(h), &text, e); }},
        {"prelix10_printer_get_error_detail_json", Kind::printer,
         [=](void* h, auto e) mutable { return prelix10_printer_get_error_detail_json(P(h), &text, e); }},
        {"prelix10_printer_open", Kind::printer,
         [](void* h, auto e) { return prelix10_printer_open(P(h), neverError, nullptr, e); }},
        {"prelix10_printer_close", Kind::printer,
         [](void* h, auto e) { return prelix10_printer_close(P(h), neverVoid, nullptr, e); }},
        {"prelix10_printer_write", Kind::printer,
         [](void* h, auto e) {
             return prelix10_printer_write(P(h), kBytes, 4, 100, neverError, nullptr, e);
         }},
        {"prelix10_printer_read", Kind::printer,
         [](void* h, auto e) { return prelix10_printer_read(P(h), 4, neverBytes, nullptr, e); }},
        {"prelix10_printer_print_raw", Kind::printer,
         [](void* h, auto e) { return prelix10_printer_print_raw(P(h), kBytes, 4, neverError, nullptr, e); }},
        {"prelix10_printer_print_command", Kind::printer,
         [](void* h, auto e) { return prelix10_printer_print_command(P(h), kText, neverError, nullptr, e); }},
        {"prelix10_printer_spool_print", Kind::printer,
         [=](void* h, auto e) {
             // The spool settings point into the lambda's own copy of `job`.
             return prelix10_printer_spool_print(P(h), kText, &job, neverInt, nullptr, e);
         }},
        {"prelix10_printer_read_status", Kind::printer,
         [](void* h, auto e) { return prelix10_printer_read_status(P(h), neverStatus, nullptr, e); }},
        {"prelix10_printer_read_spool_job_status", Kind::printer,
         [](void* h, auto e) {
             return prelix10_printer_read_spool_job_status(P(h), 1, neverJob, nullptr, e);
         }},
        {"prelix10_printer_read_spool_job_status_list", Kind::printer,
         [](void* h, auto e) {
             return prelix10_printer_read_spool_job_status_list(P(h), 3, neverJobs, nullptr, e);
         }},
        {"prelix10_printer_write_configuration", Kind::printer,
         [](void* h, auto e) {
             return prelix10_printer_write_configuration(P(h), kText, neverInt, nullptr, e);
         }},
        {"prelix10_printer_read_configuration", Kind::printer,
         [](void* h, auto e) {
             // The NULL second argument passes as valid here: the test expects the argument error
             // to come from the handle.
             return prelix10_printer_read_configuration(P(h), nullptr, neverText, nullptr, e);
         }},
        {"prelix10_printer_read_default_configuration", Kind::printer,
         [](void* h, auto e) {
             return prelix10_printer_read_default_configuration(P(h), neverText, nullptr, e);
         }},
        {"prelix10_printer_set_printer_delegate", Kind::printer,
         [=](void* h, auto e) { return prelix10_printer_set_printer_delegate(P(h), &pd, e); }},
        {"prelix10_printer_set_drawer_delegate", Kind::printer,
         [=](void* h, auto e) { return prelix10_printer_set_drawer_delegate(P(h), &dd, e); }},
        {"prelix10_printer_set_input_device_delegate", Kind::printer,
         [=](void* h, auto e) { return prelix10_printer_set_input_device_delegate(P(h), &id, e); }},
        {"prelix10_printer_set_display_delegate", Kind::printer,
         [=](void* h, auto e) { return prelix10_printer_set_display_delegate(P(h), &sd, e); }},
        {"prelix10_printer_builder_style_alignment", Kind::printerBuilder,
         [](void* h, auto e) {
             return prelix10_printer_builder_style_alignment(PB(h), PRELIX10_ALIGNMENT_CENTER, e);
         }},
        {"prelix10_printer_builder_style_font", Kind::printerBuilder,
         [](void* h, auto e) { return prelix10_printer_builder_style_font(PB(h), PRELIX10_FONT_B, e); }},
        {"prelix10_printer_builder_style_bold", Kind::printerBuilder,
         [](void* h, auto e) { return prelix10_printer_builder_style_bold(PB(h), 1, e); }},
        {"prelix10_printer_builder_style_invert", Kind::printerBuilder,
         [](void* h, auto e) { return prelix10_printer_builder_style_invert(PB(h), 1, e); }},
        {"prelix10_printer_builder_style_underline", Kind::printerBuilder,
         [](void* h, auto e) { return prelix10_printer_builder_style_underline(PB(h), 1, e); }},
        {"prelix10_printer_builder_style_magnification", Kind::printerBuilder,
         [](void* h, auto e) { return prelix10_printer_builder_style_magnification(PB(h), 2, 2, e); }},
        {"prelix10_printer_builder_action_print_text", Kind::printerBuilder,
         [](void* h, auto e) { return prelix10_printer_builder_action_print_text(PB(h), kText, e); }},
        {"prelix10_printer_builder_action_feed", Kind::printerBuilder,
         [](void* h, auto e) { return prelix10_printer_builder_action_feed(PB(h), 1.0, e); }},
        {"prelix10_printer_builder_action_feed_line", Kind::printerBuilder,
         [](void* h, auto e) { return prelix10_printer_builder_action_feed_line(PB(h), 1, e); }},
        {"prelix10_printer_builder_action_cut", Kind::printerBuilder,
         [](void* h, auto e) { return prelix10_printer_builder_action_cut(PB(h), PRELIX10_CUT_FULL, e); }},
        {"prelix10_printer_builder_action_print_barcode", Kind::printerBuilder,
         [](void* h, auto e) {
             // The barcode text, symbology and numbers are meant to be valid so that only the
             // handle is wrong.
             return prelix10_printer_builder_action_print_barcode(PB(h), "1234", PRELIX10_BARCODE_CODE39, 10,
                                                                  1, e);
         }},
        {"prelix10_printer_builder_action_print_qr_code", Kind::printerBuilder,
         [](void* h, auto e) {
             return prelix10_printer_builder_action_print_qr_code(PB(h), kText, PRELIX10_QR_LEVEL_L, 3, e);
         }},
        {"prelix10_printer_builder_action_print_image", Kind::printerBuilder,
         [](void* h, auto e) {
             return prelix10_printer_builder_action_print_image(PB(h), kBytes, 2, 2, 8, 0, 127, e);
         }},
        {"prelix10_printer_builder_action_print_image_file", Kind::printerBuilder,
         [](void* h, auto e) {
             // The path names a file that exists, so the bad handle stays the only fault in the
             // call.
             return prelix10_printer_builder_action_print_image_file(PB(h), "/dev/null", 0, 0, 127, e);
         }},
        {"prelix10_printer_builder_action_print_image_data", Kind::printerBuilder,
         [](void* h, auto e) {
             return prelix10_printer_builder_action_print_image_data(PB(h), kBytes, sizeof kBytes, 0, 0, 127,
                                                                     e);
         }},
        {"prelix10_document_builder_add_printer", Kind::documentBuilder,
         [](void* h, auto e) {
             // A fresh live printer builder is the argument, so only the document builder handle
             // is bad. It is released after the call whether or not the call succeeded.
             prelix10_printer_builder* steps = newPrinterBuilder();
             const int rc = prelix10_document_builder_add_printer(DB(h), steps, e);
             prelix10_printer_builder_release(steps);
             return rc;
         }},
        {"prelix10_document_builder_add_drawer_open", Kind::documentBuilder,
         [](void* h, auto e) {
             return prelix10_document_builder_add_drawer_open(DB(h), PRELIX10_DRAWER_1, 100, e);
         }},
        {"prelix10_document_builder_add_raw", Kind::documentBuilder,
         [](void* h, auto e) { return prelix10_document_builder_add_raw(DB(h), kBytes, 4, e); }},
        {"prelix10_document_builder_get_commands", Kind::documentBuilder,
         [](void* h, auto e) { return textOf(prelix10_document_builder_get_commands, h, e); }},
        {"prelix10_discovery_set_delegate", Kind::discovery,
         [=](void* h, auto e) { return prelix10_discovery_set_delegate(D(h), &disc, e); }},
        {"prelix10_discovery_set_time", Kind::discovery,
         [](void* h, auto e) { return prelix10_discovery_set_time(D(h), 100, e); }},
        {"prelix10_discovery_get_time", Kind::discovery,
         [=](void* h, auto e) mutable { return prelix10_discovery_get_time(D(h), &i64, e); }},
        {"prelix10_discovery_start", Kind::discovery,
         [](void* h, auto e) { return prelix10_discovery_start(D(h), e); }},
        {"prelix10_discovery_stop", Kind::discovery,
         [](void* h, auto e) { return prelix10_discovery_stop(D(h), e); }},
    };
}

// Functions that take no handle, or only release one, and so have no argument error to give.
const std::set<std::string> kWithoutHandleError = {"prelix10_error_copy",
                                                   "prelix10_error_release",
                                                   "prelix10_string_release",
                                                   "prelix10_bytes_release",
                                                   "prelix10_version",
                                                   "prelix10_callbacks_cut_off",
                                                   "prelix10_status_release",
                                                   "prelix10_printer_create",
                                                   "prelix10_printer_release",
                                                   "prelix10_printer_builder_create",
                                                   "prelix10_printer_builder_release",
                                                   "prelix10_document_builder_create",
                                                   "prelix10_document_builder_release",
                                                   "prelix10_discovery_create",
                                                   "prelix10_discovery_release",
                                                   "prelix10_lan_use_loopback"};

// The functions the header declares from its start up to the sections of the setting objects.
std::set<std::string> declaredFunctions() {
    // The header is read from the source tree at run time. If it cannot be opened the text stays
    // empty, no names are found, and the coverage check fails.
    std::ifstream file(std::string(PRELIX10_SOURCE_DIR) + "/src/prelix10/capi/prelix10.h");
    std::stringstream text;
    text << file.rdbuf();
    std::string header = text.str();
    // When the marker is missing, find gives npos and substr keeps the whole header.
    header = header.substr(0, header.find("/* ---- Printer setting and firmware"));
    std::set<std::string> names;
    // [^;] keeps a match inside one declaration, and the lazy repeat stops at the first prelix10_
    // name followed by "(". For "PRELIX10_C_API prelix10_status* prelix10_status_copy(" the return
    // type is skipped, since "*" follows it, and prelix10_status_copy is captured.
    const std::regex declaration(R"(PRELIX10_C_API[^;]*?\b(prelix10_\w+)\s*\()");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration);
         it != std::sregex_iterator(); ++it) {
        // Group 1 holds just the function name; the set drops names declared more than once.
        names.insert((*it)[1]);
    }
    return names;
}

// One live handle of each kind, for the wrong-type calls.
struct LiveHandles {
    // Any of these may be NULL if creation fails. The test asserts only on printer and discovery.
    LiveHandles() {
        printer = newPrinter();
        printerBuilder = newPrinterBuilder();
        documentBuilder = newDocumentBuilder();
        discovery = newDiscovery();
    }
    // All four are released, including any that came back NULL.
    ~LiveHandles() {
        prelix10_printer_release(printer);
        prelix10_printer_builder_release(printerBuilder);
        prelix10_document_builder_release(documentBuilder);
        prelix10_discovery_release(discovery);
    }
    // A live handle of another kind than `kind`.
    void* foreignTo(Kind kind) const {
        // Every kind but documentBuilder gets the document builder, and documentBuilder gets the
        // printer builder, so no entry is handed a handle of its own type. For example, a printer
        // function gets the document builder.
        return kind == Kind::documentBuilder ? static_cast<void*>(printerBuilder)
                                             : static_cast<void*>(documentBuilder);
    }
    // The owned handles, released by the destructor.
    prelix10_printer* printer;
    prelix10_printer_builder* printerBuilder;
    prelix10_document_builder* documentBuilder;
    prelix10_discovery* discovery;
};

// A handle of the kind that was released again, so its address is known to be dead.
void* releasedHandle(Kind kind) {
    // Each branch creates and then releases a handle of that type, so the address was once a real
    // handle and is now dead.
    switch (kind) {
        case Kind::printer: {
            auto* h = newPrinter();
            prelix10_printer_release(h);
            return h;
        }
        case Kind::printerBuilder: {
            auto* h = newPrinterBuilder();
            prelix10_printer_builder_release(h);
            return h;
        }
        case Kind::documentBuilder: {
            auto* h = newDocumentBuilder();
            prelix10_document_builder_release(h);
            return h;
        }
        case Kind::discovery: {
            auto* h = newDiscovery();
            prelix10_discovery_release(h);
            return h;
        }
        // Status and error have no creator in this file, so they get a fixed non-null address that
        // was never handed out.
        default:
            return reinterpret_cast<void*>(0x10);
    }
}

}  // namespace

// Each entry is tried with four handles, each twice: once with an error slot and once without. The
// table is then checked against the header.
TEST(CApiArguments, EveryFunctionRejectsHandlesThatAreNotLiveHandlesOfItsType) {
    LiveHandles live;
    // A NULL here would make the NULL case and the live case the same, so the test stops.
    ASSERT_NE(live.printer, nullptr);
    ASSERT_NE(live.discovery, nullptr);
    // Memory that is no handle at all: it is never read, only looked up.
    alignas(16) static unsigned char garbage[256];

    // The set is seeded with the exempt functions, so the final equality needs every header name
    // to be either exempt or in the table.
    std::set<std::string> covered(kWithoutHandleError);
    for (const auto& entry : entries()) {
        covered.insert(entry.name);
        // The released handle is made fresh for each entry, using that entry's kind.
        const struct {
            const char* what;
            void* handle;
        } cases[] = {{"NULL", nullptr},
                     {"released", releasedHandle(entry.kind)},
                     {"wrong type", live.foreignTo(entry.kind)},
                     {"garbage", garbage}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(entry.name) + " with a " + c.what + " handle");
            // The flag is cleared so that only this case's two calls can set it.
            called = false;
            prelix10_error* error = nullptr;
            // The call must fail, fill the error slot, and give the library's domain, the argument
            // code and a message naming the handle.
            EXPECT_EQ(entry.call(c.handle, &error), PRELIX10_FAILED);
            ASSERT_NE(error, nullptr);
            EXPECT_STREQ(error->domain, "Prelix10.PRELIX10Error");
            EXPECT_EQ(error->code, PRELIX10_ERROR_ARGUMENT);
            EXPECT_NE(std::string(error->message).find("Invalid handle"), std::string::npos)
                << error->message;
            // The record is released before the second call, which has no slot to fill.
            prelix10_error_release(error);
            // Without an error slot the call fails the same way.
            EXPECT_EQ(entry.call(c.handle, nullptr), PRELIX10_FAILED);
            // This checks both calls of the case at once.
            EXPECT_FALSE(called);
        }
    }
    // The check works both ways: a header function with no entry fails it, and so does a table
    // name the header does not declare.
    EXPECT_EQ(covered, declaredFunctions()) << "a function of the header is missing from the table";
}

// Release and copy functions given something other than a live handle of their own type do
// nothing. They fail no call and free nothing.
TEST(CApiArguments, ReleaseAndCopyFunctionsIgnoreWhatIsNotTheirs) {
    alignas(16) static unsigned char garbage[256];
    LiveHandles live;
    // A handle of another type given to a release function stays alive.
    prelix10_printer_release(reinterpret_cast<prelix10_printer*>(live.documentBuilder));
    prelix10_discovery_release(reinterpret_cast<prelix10_discovery*>(live.printer));
    prelix10_error* error = nullptr;
    // The document builder still answers. An empty raw block is accepted with OK.
    EXPECT_EQ(prelix10_document_builder_add_raw(live.documentBuilder, nullptr, 0, &error), PRELIX10_OK);
    // It starts at -1, so the check below also proves the getter wrote a value.
    int opened = -1;
    EXPECT_EQ(prelix10_printer_is_opened(live.printer, &opened, nullptr), PRELIX10_OK);
    EXPECT_EQ(opened, 0);
    // Each release function gets NULL, the garbage block and a dead printer address. Every call
    // must return without harm, and the error copy must refuse all three.
    for (void* h :
         {static_cast<void*>(nullptr), static_cast<void*>(garbage), releasedHandle(Kind::printer)}) {
        prelix10_printer_release(static_cast<prelix10_printer*>(h));
        prelix10_status_release(static_cast<prelix10_status*>(h));
        prelix10_printer_builder_release(static_cast<prelix10_printer_builder*>(h));
        prelix10_document_builder_release(static_cast<prelix10_document_builder*>(h));
        prelix10_discovery_release(static_cast<prelix10_discovery*>(h));
        prelix10_error_release(static_cast<prelix10_error*>(h));
        EXPECT_EQ(prelix10_error_copy(static_cast<prelix10_error*>(h)), nullptr);
    }
    // The string and bytes releases are tried only with NULL.
    prelix10_string_release(nullptr);
    prelix10_bytes_release(nullptr);
}

TEST(CApiArguments, BadValuesBesideAGoodHandleAreArgumentErrors) {
    LiveHandles live;
    prelix10_printer_builder* b = live.printerBuilder;
    // It is captured by reference by the discovery case, because create takes a pointer to the
    // interface array.
    const int unknownInterface = 9;
    const struct {
        const char* what;
        std::function<int(prelix10_error**)> call;
    } cases[] = {
        {"interface type",
         [](auto e) {
             // Interface type 7 is expected to be refused. created releases a printer if one was
             // made anyway.
             return created<prelix10_printer>(
                 [&](auto out) { return prelix10_printer_create(7, "x", 0, out, e); },
                 prelix10_printer_release);
         }},
        {"identifier",
         [](auto e) {
             // A NULL identifier with a valid interface type.
             return created<prelix10_printer>(
                 [&](auto out) {
                     return prelix10_printer_create(PRELIX10_INTERFACE_LAN, nullptr, 0, out, e);
                 },
                 prelix10_printer_release);
         }},
        {"printer output NULL",
         [](auto e) { return prelix10_printer_create(PRELIX10_INTERFACE_LAN, "127.0.0.1", 0, nullptr, e); }},
        {"printer builder output NULL", [](auto e) { return prelix10_printer_builder_create(nullptr, e); }},
        {"document builder output NULL", [](auto e) { return prelix10_document_builder_create(nullptr, e); }},
        {"discovery output NULL",
         [](auto e) {
             // Each of the four output-NULL cases has no handle to release, so it is called
             // directly instead of through created.
             const int lan = PRELIX10_INTERFACE_LAN;
             return prelix10_discovery_create(&lan, 1, nullptr, e);
         }},
        {"discovery interfaces",
         [&](auto e) {
             return created<prelix10_discovery>(
                 [&](auto out) { return prelix10_discovery_create(&unknownInterface, 1, out, e); },
                 prelix10_discovery_release);
         }},
        {"no discovery interfaces",
         [](auto e) {
             // An empty interface list, with NULL and a count of 0, is an argument error.
             return created<prelix10_discovery>(
                 [&](auto out) { return prelix10_discovery_create(nullptr, 0, out, e); },
                 prelix10_discovery_release);
         }},
        {"timeout kind",
         [&](auto e) {
             // A timeout kind outside the enum, given to a live printer.
             return prelix10_printer_set_timeout(live.printer, static_cast<prelix10_printer_timeout>(9), 1,
                                                 e);
         }},
        {"output NULL", [&](auto e) { return prelix10_printer_is_opened(live.printer, nullptr, e); }},
        {"data NULL",
         [&](auto e) { return prelix10_printer_print_raw(live.printer, nullptr, 3, nullptr, nullptr, e); }},
        {"command NULL",
         [&](auto e) { return prelix10_printer_print_command(live.printer, nullptr, nullptr, nullptr, e); }},
        {"spool settings NULL",
         [&](auto e) {
             return prelix10_printer_spool_print(live.printer, "x", nullptr, nullptr, nullptr, e);
         }},
        {"alignment", [&](auto e) { return prelix10_printer_builder_style_alignment(b, 3, e); }},
        {"negative cut", [&](auto e) { return prelix10_printer_builder_action_cut(b, -1, e); }},
        {"symbology",
         [&](auto e) { return prelix10_printer_builder_action_print_barcode(b, "1", 11, 10, 0, e); }},
        {"magnification", [&](auto e) { return prelix10_printer_builder_style_magnification(b, 7, 1, e); }},
        {"qr level", [&](auto e) { return prelix10_printer_builder_action_print_qr_code(b, "x", 4, 3, e); }},
        {"image pixels NULL",
         [&](auto e) { return prelix10_printer_builder_action_print_image(b, nullptr, 1, 1, 8, 0, 127, e); }},
        {"image size",
         [&](auto e) { return prelix10_printer_builder_action_print_image(b, kBytes, 0, 1, 8, 0, 127, e); }},
        {"image too large",
         [&](auto e) {
             // The test expects these dimensions to be refused by an argument check, even though
             // kBytes holds only four bytes.
             return prelix10_printer_builder_action_print_image(b, kBytes, 65536, 65536, 8, 0, 127, e);
         }},
        {"threshold",
         [&](auto e) { return prelix10_printer_builder_action_print_image(b, kBytes, 2, 2, 8, 0, 256, e); }},
        {"drawer channel",
         [&](auto e) { return prelix10_document_builder_add_drawer_open(live.documentBuilder, 4, 100, e); }},
    };
    // Only the status and the error code are checked here. The domain and message are checked just
    // by the handle test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prelix10_error* error = nullptr;
        EXPECT_EQ(c.call(&error), PRELIX10_FAILED);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, PRELIX10_ERROR_ARGUMENT);
        prelix10_error_release(error);
    }
}
