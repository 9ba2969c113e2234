/*
 * Gives C callers a handle-based face over one printer connection, where each prelix10_printer
 * handle holds an OrvoPrinter and a set of delegate bridges. Each call runs inside guarded or
 * guardedPrint and checks its handle through printerOf. It then turns C arguments into C++ values
 * and wraps the C completion in a lambda that converts the result into C records before calling
 * out through callOut. Four bridge classes forward printer, drawer, input-device and display
 * events to C tables. Each bridge is made on the first table set for its slot and handed to the
 * printer as a weak pointer. Tables and the printer's delegates change together under the bridges'
 * mutex, old tables are settled after it, and releasing a handle empties all four.
 */
#include <cstring>
#include <limits>
#include <span>

#include "prelix10/capi/CApiHandles.hpp"
#include "prelix10/capi/CApiSupport.hpp"
#include "prelix10/capi/SizedTables.hpp"
#include "prelix10/capi/StatusFace.hpp"
#include "prelix10/core/OrvoPrinterModel.hpp"
#include "prelix10/printer/DelegateManager.hpp"
#include "prelix10/printer/OrvoPrinter.hpp"

using namespace Prelix10;
using namespace Prelix10::CApi;

namespace Prelix10::CApi {

// Forwards printer events to the application's prelix10_printer_delegate table, naming the printer
// by the handle the bridge was made with; an event whose callback is null is dropped.
class PrinterDelegateBridge final : public PrinterDelegate {
  public:
    explicit PrinterDelegateBridge(prelix10_printer* handle) : handle_(handle) {}
    CallbackTable<prelix10_printer_delegate> table;

    // The error is wrapped by BorrowedError only for the length of the C call and passed with the
    // handle; the other three bridges report communication errors the same way.
    void communicationErrorDidOccur(OrvoPrinter&, const Prelix10Error& error) override {
        table.invoke([&](const prelix10_printer_delegate& t) {
            if (t.communication_error_did_occur == nullptr) return;
            const BorrowedError record(error);
            t.communication_error_did_occur(t.context, handle_, record.get());
        });
    }
    void printerIsReady(OrvoPrinter&) override { raise(&prelix10_printer_delegate::printer_is_ready); }
    void printerDidHaveError(OrvoPrinter&) override {
        raise(&prelix10_printer_delegate::printer_did_have_error);
    }
    void printerIsPaperReady(OrvoPrinter&) override {
        raise(&prelix10_printer_delegate::printer_is_paper_ready);
    }
    void printerIsPaperNearEmpty(OrvoPrinter&) override {
        raise(&prelix10_printer_delegate::printer_is_paper_near_empty);
    }
    void printerIsPaperEmpty(OrvoPrinter&) override {
        raise(&prelix10_printer_delegate::printer_is_paper_empty);
    }
    void printerIsCoverOpen(OrvoPrinter&) override {
        raise(&prelix10_printer_delegate::printer_is_cover_open);
    }
    void printerIsCoverClose(OrvoPrinter&) override {
        raise(&prelix10_printer_delegate::printer_is_cover_close);
    }

  private:
    using Event = void (*)(void*, prelix10_printer*);
    // Shared by the seven status events, whose callbacks all take only the context and the handle.
    // The member pointer picks which one: printerIsCoverOpen passes
    // &prelix10_printer_delegate::printer_is_cover_open, and a null entry there means nothing is
    // called.
    void raise(Event prelix10_printer_delegate::*event) {
        table.invoke([&](const prelix10_printer_delegate& t) {
            if (t.*event != nullptr) (t.*event)(t.context, handle_);
        });
    }
    // Fixed when the bridge is made, from the handle whose setDelegateTable call created it.
    prelix10_printer* const handle_;
};

// Forwards drawer events to a prelix10_drawer_delegate table, each with the handle the bridge was
// made for.
class DrawerDelegateBridge final : public DrawerDelegate {
  public:
    explicit DrawerDelegateBridge(prelix10_printer* handle) : handle_(handle) {}
    CallbackTable<prelix10_drawer_delegate> table;

    void communicationErrorDidOccur(OrvoPrinter&, const Prelix10Error& error) override {
        table.invoke([&](const prelix10_drawer_delegate& t) {
            if (t.communication_error_did_occur == nullptr) return;
            const BorrowedError record(error);
            t.communication_error_did_occur(t.context, handle_, record.get());
        });
    }
    // The C callback takes the signal as an int: 1 for true, 0 for false.
    void drawerDidSwitch(OrvoPrinter&, bool openCloseSignal) override {
        table.invoke([&](const prelix10_drawer_delegate& t) {
            if (t.did_switch != nullptr) t.did_switch(t.context, handle_, openCloseSignal ? 1 : 0);
        });
    }
    // The detail reaches C as JSON text. The string lives in this lambda until the callback
    // returns, so its pointer is usable only during the call.
    void drawerDidSwitchStatusDetails(OrvoPrinter&,
                                      std::shared_ptr<const OrvoPrinterStatusDetail> detail) override {
        table.invoke([&](const prelix10_drawer_delegate& t) {
            if (t.did_switch_status_details == nullptr) return;
            const std::string json = detailJson(detail.get());
            t.did_switch_status_details(t.context, handle_, json.c_str());
        });
    }

  private:
    prelix10_printer* const handle_;
};

// Forwards input-device connection, disconnection and received data to a
// prelix10_input_device_delegate table.
class InputDeviceDelegateBridge final : public InputDeviceDelegate {
  public:
    explicit InputDeviceDelegateBridge(prelix10_printer* handle) : handle_(handle) {}
    CallbackTable<prelix10_input_device_delegate> table;

    void communicationErrorDidOccur(OrvoPrinter&, const Prelix10Error& error) override {
        table.invoke([&](const prelix10_input_device_delegate& t) {
            if (t.communication_error_did_occur == nullptr) return;
            const BorrowedError record(error);
            t.communication_error_did_occur(t.context, handle_, record.get());
        });
    }
    void inputDeviceDidConnect(OrvoPrinter&) override {
        table.invoke([&](const prelix10_input_device_delegate& t) {
            if (t.did_connect != nullptr) t.did_connect(t.context, handle_);
        });
    }
    void inputDeviceDidDisconnect(OrvoPrinter&) override {
        table.invoke([&](const prelix10_input_device_delegate& t) {
            if (t.did_disconnect != nullptr) t.did_disconnect(t.context, handle_);
        });
    }
    // Hands the callback the block's own bytes and size without copying them.
    void inputDeviceDidReceive(OrvoPrinter&, const ByteBlock& data) override {
        table.invoke([&](const prelix10_input_device_delegate& t) {
            if (t.did_receive != nullptr) t.did_receive(t.context, handle_, data.data(), data.size());
        });
    }

  private:
    prelix10_printer* const handle_;
};

// Forwards display connection and disconnection to a prelix10_display_delegate table.
class DisplayDelegateBridge final : public DisplayDelegate {
  public:
    explicit DisplayDelegateBridge(prelix10_printer* handle) : handle_(handle) {}
    CallbackTable<prelix10_display_delegate> table;

    void communicationErrorDidOccur(OrvoPrinter&, const Prelix10Error& error) override {
        table.invoke([&](const prelix10_display_delegate& t) {
            if (t.communication_error_did_occur == nullptr) return;
            const BorrowedError record(error);
            t.communication_error_did_occur(t.context, handle_, record.get());
        });
    }
    void displayDidConnect(OrvoPrinter&) override {
        table.invoke([&](const prelix10_display_delegate& t) {
            if (t.did_connect != nullptr) t.did_connect(t.context, handle_);
        });
    }
    void displayDidDisconnect(OrvoPrinter&) override {
        table.invoke([&](const prelix10_display_delegate& t) {
            if (t.did_disconnect != nullptr) t.did_disconnect(t.context, handle_);
        });
    }

  private:
    prelix10_printer* const handle_;
};

namespace {
// Under the handle's lock: the bridge's table cleared, its release left for after the lock.
template <typename Bridge>
typename decltype(Bridge::table)::Retired storeNone(const std::shared_ptr<Bridge>& bridge) {
    // A slot whose bridge was never made has no table and yields an empty Retired, which settle
    // then skips because the bridge is null.
    if (!bridge) return {};
    return bridge->table.store(nullptr);
}
template <typename Bridge>
void settle(const std::shared_ptr<Bridge>& bridge, typename decltype(Bridge::table)::Retired retired) {
    if (bridge) bridge->table.settle(std::move(retired));
}
}  // namespace

// Empties the four delegate tables of a handle and detaches its printer from them. It is noexcept
// because the destructor and prelix10_printer_release both call it, and every failure inside is
// swallowed. A handle without a bridge set has nothing to clear.
void clearDelegates(prelix10_printer& handle) noexcept {
    if (!handle.delegates) return;
    auto& bridges = *handle.delegates;
    // Copies of the bridge pointers taken under the lock, so settling after the lock works on the
    // same bridges even if a slot is replaced meanwhile.
    std::shared_ptr<PrinterDelegateBridge> printer;
    std::shared_ptr<DrawerDelegateBridge> drawer;
    std::shared_ptr<InputDeviceDelegateBridge> inputDevice;
    std::shared_ptr<DisplayDelegateBridge> display;
    // Declared before the lock: the old tables' releases run only once it is let go.
    decltype(PrinterDelegateBridge::table)::Retired printerTable;
    decltype(DrawerDelegateBridge::table)::Retired drawerTable;
    decltype(InputDeviceDelegateBridge::table)::Retired inputDeviceTable;
    decltype(DisplayDelegateBridge::table)::Retired displayTable;
    try {
        std::unique_lock lock(bridges.mutex, std::defer_lock);
        try {
            lock.lock();
        } catch (...) {
            // No memory for the lock's record of its owner: the tables are cleared all the same.
        }
        // A handle may hold no printer, and then only the tables are emptied. Otherwise the
        // printer drops all four delegates first, so it sends no events to bridges whose tables
        // are being emptied.
        if (handle.printer) {
            handle.printer->setPrinterDelegate({});
            handle.printer->setDrawerDelegate({});
            handle.printer->setInputDeviceDelegate({});
            handle.printer->setDisplayDelegate({});
        }
        printer = bridges.printer;
        drawer = bridges.drawer;
        inputDevice = bridges.inputDevice;
        display = bridges.display;
        printerTable = storeNone(printer);
        drawerTable = storeNone(drawer);
        inputDeviceTable = storeNone(inputDevice);
        displayTable = storeNone(display);
    } catch (...) {
    }
    // Each settle runs outside the lock, and a slot that was never filled is skipped.
    settle(printer, std::move(printerTable));
    settle(drawer, std::move(drawerTable));
    settle(inputDevice, std::move(inputDeviceTable));
    settle(display, std::move(displayTable));
}

}  // namespace Prelix10::CApi

// The bridge set is made with the handle, but each bridge in it is created only when a table is
// first set for its slot.
prelix10_printer::prelix10_printer(std::shared_ptr<OrvoPrinter> object)
    : printer(std::move(object)), delegates(std::make_unique<PrinterDelegateBridges>()) {}

prelix10_printer::~prelix10_printer() {
    clearDelegates(*this);
}

// Rejects a handle that passes checked but holds no printer, so every call below can use the
// reference directly.
OrvoPrinter& Prelix10::CApi::printerOf(const prelix10_printer* handle) {
    const auto& checkedHandle = checked(handle, "printer");
    if (!checkedHandle.printer) throw argumentError("Invalid handle: printer.");
    return *checkedHandle.printer;
}

namespace {

// A null pointer is allowed only with size 0: (nullptr, 0) gives an empty block, (nullptr, 4) is
// an argument error, and (p, 4) copies the four bytes at p.
ByteBlock bytesFrom(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr && size != 0) throw argumentError("Invalid argument: data is NULL.");
    return size == 0 ? ByteBlock() : ByteBlock(data, data + size);
}

// The C form of spool job records: the strings point into the C++ records, which outlive the callback.
prelix10_spool_job_status jobRecord(const OrvoSpoolJobStatus& job) {
    // Zero-filled first, so any field not set below is 0 or null.
    prelix10_spool_job_status out{};
    out.job_id = job.jobId();
    out.job_state = static_cast<int>(job.jobState());
    out.elapsed_time = job.elapsedTime();
    out.job_received_interface = static_cast<int>(job.jobReceivedInterface());
    out.app_info = job.appInfo().c_str();
    out.host_model = job.hostModel().c_str();
    out.host_os = job.hostOS().c_str();
    out.host_ip_address = job.hostIpAddress().c_str();
    // Filled with this build's full struct size, the same size field that requireSize checks on
    // settings passed in.
    out.job_settings.size = sizeof(prelix10_spool_job_settings);
    out.job_settings.is_retry_enabled = job.jobSettings().isRetryEnabled() ? 1 : 0;
    out.job_settings.timeout = job.jobSettings().timeout();
    out.job_settings.note = job.jobSettings().note().c_str();
    return out;
}

// Shared by the four set-delegate calls. slot picks the bridge in the handle's set, and setter
// hands it to the printer as a weak pointer, so the printer never keeps a bridge alive by itself.
template <typename Bridge, typename Table, typename Setter>
void setDelegateTable(prelix10_printer* handle, std::shared_ptr<Bridge> PrinterDelegateBridges::*slot,
                      const Table* given, const char* name, Setter setter) {
    auto& checkedHandle = checked(handle, "printer");
    // A delegate can be stored only on a handle that has both a printer and a bridge set.
    if (!checkedHandle.printer || !checkedHandle.delegates) throw argumentError("Invalid handle: printer.");
    auto& bridges = *checkedHandle.delegates;
    std::optional<Table> table;
    // The C table is copied and checked before the lock is taken; null means clear.
    if (given != nullptr) table = delegateTableFrom(*given, name);
    std::shared_ptr<Bridge> bridge;
    // Declared before the lock: the old table's release runs only once the lock is let go.
    typename decltype(Bridge::table)::Retired retired;
    {
        std::lock_guard lock(bridges.mutex);
        bridge = bridges.*slot;
        if (!table) {
            // The printer lets go first, so the monitor stops asking for this delegate's replies.
            setter(*checkedHandle.printer, std::weak_ptr<Bridge>());
            if (bridge) retired = bridge->table.store(nullptr);
        } else {
            // A bridge is made on the first table set for its slot and kept afterwards; clearing
            // leaves it in place with an empty table.
            if (!bridge) bridge = bridges.*slot = std::make_shared<Bridge>(handle);
            // The table is stored before the printer gets the bridge, so the first event after
            // this already finds the callbacks.
            retired = bridge->table.store(&*table);
            setter(*checkedHandle.printer, std::weak_ptr<Bridge>(bridge));
        }
    }
    // Outside the lock: an event under way on another thread may itself set a delegate of this handle.
    if (bridge) bridge->table.settle(std::move(retired));
}

// The timeout a C caller names. A C program may pass any int; it is read as one, so that a value outside the
// enumeration is an argument error rather than an enumeration value C++ cannot hold.
int timeoutKind(const prelix10_printer_timeout& which) noexcept {
    // The copy below reads exactly an int's bytes; the assertion stops a build where the
    // enumeration has another size.
    static_assert(sizeof(prelix10_printer_timeout) == sizeof(int));
    int raw = 0;
    std::memcpy(&raw, &which, sizeof raw);
    return raw;
}

// A completion that reports a text or an error.
OrvoPrinter::ConfigurationCompletion textCompletion(prelix10_string_completion completion, void* context) {
    // A null completion turns every result into nothing. A result without text passes a null
    // string together with the error, if any.
    return [completion, context](std::optional<std::string> text, std::optional<Prelix10Error> failure) {
        if (completion == nullptr) return;
        const BorrowedError record(failure);
        callOut([&] { completion(context, text ? text->c_str() : nullptr, record.get()); });
    };
}

}  // namespace

extern "C" {

// auto_switch_interface counts as true for any non-zero value. An interface_type outside the known
// raw values fails before any printer is made.
int prelix10_printer_create(int interface_type, const char* identifier, int auto_switch_interface,
                            prelix10_printer** printer, prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(printer, "printer");
        // Set to null first, so the caller's pointer stays null if anything below fails.
        out = nullptr;
        const auto type = InterfaceTypes::fromRawValue(interface_type);
        if (!type) throw argumentError("Invalid argument: interface_type.");
        auto object = OrvoPrinter::create(
            OrvoConnectionSettings(*type, textFrom(identifier, "identifier"), auto_switch_interface != 0));
        out = newHandle<prelix10_printer>(std::move(object));
    });
}

void prelix10_printer_release(prelix10_printer* printer) {
    // The tables are cleared now, even when a call on another thread still holds the printer.
    if (const auto object = lookup(printer)) clearDelegates(*object);
    releaseHandle(printer);
}

int prelix10_printer_get_interface_type(const prelix10_printer* printer, int* interface_type,
                                        prelix10_error** error) {
    return guarded(error, [&] {
        const auto& object = printerOf(printer);
        required(interface_type, "interface_type") =
            static_cast<int>(object.connectionSettings().interfaceType());
    });
}

int prelix10_printer_get_identifier(const prelix10_printer* printer, char** identifier,
                                    prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(identifier, "identifier");
        // Nulled before printerOf runs, so a bad handle leaves the output null.
        out = nullptr;
        out = ownedText(printerOf(printer).connectionSettings().identifier());
    });
}

int prelix10_printer_get_timeout(const prelix10_printer* printer, prelix10_printer_timeout which,
                                 int* milliseconds, prelix10_error** error) {
    return guarded(error, [&] {
        const auto& object = printerOf(printer);
        int& out = required(milliseconds, "milliseconds");
        // which is read as an int, so a value outside the four timeout names falls through to the
        // argument error below.
        switch (timeoutKind(which)) {
            case PRELIX10_TIMEOUT_OPEN:
                out = object.openTimeout();
                return;
            case PRELIX10_TIMEOUT_GET_STATUS:
                out = object.getStatusTimeout();
                return;
            case PRELIX10_TIMEOUT_PRINT:
                out = object.printTimeout();
                return;
            case PRELIX10_TIMEOUT_CONFIGURATION:
                out = object.orvoConfigurationTimeout();
                return;
        }
        throw argumentError("Invalid argument: which.");
    });
}

int prelix10_printer_set_timeout(prelix10_printer* printer, prelix10_printer_timeout which, int milliseconds,
                                 prelix10_error** error) {
    return guarded(error, [&] {
        auto& object = printerOf(printer);
        // milliseconds is checked against the range 0 to int's maximum before the switch picks a
        // setter; an unknown which still fails after it.
        integerWithin(milliseconds, 0, std::numeric_limits<int>::max(), "milliseconds");
        switch (timeoutKind(which)) {
            case PRELIX10_TIMEOUT_OPEN:
                object.setOpenTimeout(milliseconds);
                return;
            case PRELIX10_TIMEOUT_GET_STATUS:
                object.setGetStatusTimeout(milliseconds);
                return;
            case PRELIX10_TIMEOUT_PRINT:
                object.setPrintTimeout(milliseconds);
                return;
            case PRELIX10_TIMEOUT_CONFIGURATION:
                object.setOrvoConfigurationTimeout(milliseconds);
                return;
        }
        throw argumentError("Invalid argument: which.");
    });
}

int prelix10_printer_set_template(prelix10_printer* printer, const char* template_document,
                                  prelix10_error** error) {
    return guarded(error, [&] {
        auto& object = printerOf(printer);
        // A null template_document clears the template instead of being an error.
        object.setPrintTemplate(template_document ? std::optional<std::string>(template_document)
                                                  : std::nullopt);
    });
}

int prelix10_printer_get_template(const prelix10_printer* printer, char** template_document,
                                  prelix10_error** error) {
    return guarded(error, [&] {
        const auto& object = printerOf(printer);
        char*& out = required(template_document, "template_document");
        out = nullptr;
        // With no template, the output stays null and the call succeeds.
        if (const auto text = object.printTemplate()) {
            out = ownedText(*text);
        }
    });
}

int prelix10_printer_get_model(const prelix10_printer* printer, int* model, prelix10_error** error) {
    return guarded(error, [&] {
        const auto record = printerOf(printer).informationRecord();
        // Without an information record the model reads as unknown.
        required(model, "model") = static_cast<int>(record ? record->model : OrvoPrinterModel::unknown);
    });
}

int prelix10_printer_get_model_name(const prelix10_printer* printer, char** model_name,
                                    prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(model_name, "model_name");
        out = nullptr;
        const auto record = printerOf(printer).informationRecord();
        // Without a record the text is the description of the unknown model.
        out = ownedText(PrinterModels::description(record ? record->model : OrvoPrinterModel::unknown));
    });
}

int prelix10_printer_get_emulation(const prelix10_printer* printer, int* emulation, prelix10_error** error) {
    return guarded(error, [&] {
        const auto record = printerOf(printer).informationRecord();
        required(emulation, "emulation") =
            static_cast<int>(record ? record->emulation : OrvoPrinterEmulation::unknown);
    });
}

int prelix10_printer_get_ip_address(const prelix10_printer* printer, char** ip_address,
                                    prelix10_error** error) {
    return guarded(error, [&] {
        const auto information = printerOf(printer).information();
        char*& out = required(ip_address, "ip_address");
        out = nullptr;
        // No information, no LAN detail or no address each give a null output and a successful
        // return.
        if (!information) return;
        const auto detail = information->detail();
        if (detail.lan && detail.lan->ipAddress) {
            out = ownedText(*detail.lan->ipAddress);
        }
    });
}

int prelix10_printer_is_opened(const prelix10_printer* printer, int* opened, prelix10_error** error) {
    return guarded(error, [&] {
        const auto& object = printerOf(printer);
        required(opened, "opened") = object.isOpened() ? 1 : 0;
    });
}

int prelix10_printer_get_description(const prelix10_printer* printer, char** description,
                                     prelix10_error** error) {
    return guarded(error, [&] {
        auto& out = required(description, "description");
        out = nullptr;
        out = ownedText(printerOf(printer).description());
    });
}

int prelix10_printer_open(prelix10_printer* printer, prelix10_completion completion, void* context,
                          prelix10_error** error) {
    // errorCompletion turns the C completion and context into the printer's completion for open.
    return guarded(error, [&] { printerOf(printer).open(errorCompletion(completion, context)); });
}

int prelix10_printer_close(prelix10_printer* printer, prelix10_void_completion completion, void* context,
                           prelix10_error** error) {
    return guarded(error, [&] {
        // The C completion takes only the context and is skipped when null.
        printerOf(printer).close([completion, context] {
            if (completion != nullptr) callOut([&] { completion(context); });
        });
    });
}

int prelix10_printer_write(prelix10_printer* printer, const uint8_t* data, size_t size, int timeout,
                           prelix10_completion completion, void* context, prelix10_error** error) {
    return guarded(error, [&] {
        auto& object = printerOf(printer);
        // The write timeout must lie between 0 and int's maximum, and the data goes through
        // bytesFrom's null check.
        integerWithin(timeout, 0, std::numeric_limits<int>::max(), "timeout");
        object.write(bytesFrom(data, size), timeout, errorCompletion(completion, context));
    });
}

int prelix10_printer_read(prelix10_printer* printer, int size, prelix10_bytes_completion completion,
                          void* context, prelix10_error** error) {
    return guarded(error, [&] {
        // size is passed to the printer as given.
        printerOf(printer).read(
            size, [completion, context](std::optional<ByteBlock> data, std::optional<Prelix10Error> failure) {
                if (completion == nullptr) return;
                const BorrowedError record(failure);
                // An empty block is still a block: a non-null pointer with size 0.
                static const std::uint8_t empty = 0;
                const std::uint8_t* bytes = data ? (data->empty() ? &empty : data->data()) : nullptr;
                // A failed read passes a null pointer and size 0 with the error.
                callOut([&] { completion(context, bytes, data ? data->size() : 0, record.get()); });
            });
    });
}

int prelix10_printer_print_raw(prelix10_printer* printer, const uint8_t* data, size_t size,
                               prelix10_completion completion, void* context, prelix10_error** error) {
    return guardedPrint(error, [&] {
        auto& object = printerOf(printer);
        object.print(bytesFrom(data, size), errorCompletion(completion, context));
    });
}

int prelix10_printer_print_command(prelix10_printer* printer, const char* command,
                                   prelix10_completion completion, void* context, prelix10_error** error) {
    return guardedPrint(error, [&] {
        auto& object = printerOf(printer);
        // command is read as text and printed as given, with the same completion wrapping as raw
        // printing.
        object.print(textFrom(command, "command"), errorCompletion(completion, context));
    });
}

int prelix10_printer_spool_print(prelix10_printer* printer, const char* command,
                                 const prelix10_spool_job_settings* settings,
                                 prelix10_int_completion completion, void* context, prelix10_error** error) {
    return guardedPrint(error, [&] {
        auto& object = printerOf(printer);
        const auto& given = required(settings, "settings");
        // The settings record must carry a size that requireSize accepts. fieldOr then gives each
        // field or its default: retry off, timeout 0 and a null note, which becomes an empty note.
        requireSize(given, "prelix10_spool_job_settings");
        const char* note =
            fieldOr(given, &prelix10_spool_job_settings::note, static_cast<const char*>(nullptr));
        OrvoSpoolJobSettings jobSettings(
            fieldOr(given, &prelix10_spool_job_settings::is_retry_enabled, 0) != 0,
            fieldOr(given, &prelix10_spool_job_settings::timeout, std::int64_t{0}),
            note != nullptr ? note : "");
        object.print(textFrom(command, "command"), std::move(jobSettings),
                     [completion, context](std::int64_t jobId, std::optional<Prelix10Error> failure) {
                         if (completion == nullptr) return;
                         const BorrowedError record(failure);
                         // On failure the job id is reported as -1, whatever the printer gave; a
                         // success with id 42 passes 42 and a null error.
                         callOut([&] { completion(context, failure ? -1 : jobId, record.get()); });
                     });
    });
}

int prelix10_printer_read_status(prelix10_printer* printer, prelix10_status_completion completion,
                                 void* context, prelix10_error** error) {
    return guarded(error, [&] {
        printerOf(printer).getStatus([completion, context](std::shared_ptr<const OrvoPrinterStatus> status,
                                                           std::optional<Prelix10Error> failure) {
            if (completion == nullptr) return;
            const BorrowedError record(failure);
            // The wrapper is owned here and freed when the lambda returns, so the status handle
            // the callback sees is usable only during the call.
            std::unique_ptr<BorrowedHandle<prelix10_status>> handle;
            bool outOfMemory = false;
            try {
                if (status)
                    handle = std::make_unique<BorrowedHandle<prelix10_status>>(std::move(status), true);
            } catch (...) {
                outOfMemory = true;
            }
            // Called outside the handler, as every callback is: it may end its thread.
            if (outOfMemory) {
                // Failing to make the wrapper is reported as an unknown error with a null status,
                // in place of the printer's own result.
                const BorrowedError unknown(Prelix10Error(Prelix10ErrorKind::unknown, "Unknown Error."));
                callOut([&] { completion(context, nullptr, unknown.get()); });
                return;
            }
            // Without a status the callback gets a null pointer together with the error.
            callOut([&] { completion(context, handle ? handle->get() : nullptr, record.get()); });
        });
    });
}

int prelix10_printer_read_spool_job_status(prelix10_printer* printer, int64_t job_id,
                                           prelix10_spool_job_status_completion completion, void* context,
                                           prelix10_error** error) {
    return guarded(error, [&] {
        printerOf(printer).getSpoolJobStatus(
            job_id, [completion, context](std::optional<OrvoSpoolJobStatus> job,
                                          std::optional<Prelix10Error> failure) {
                if (completion == nullptr) return;
                const BorrowedError record(failure);
                if (job) {
                    // The record's strings point into job, which lives until this lambda returns.
                    const prelix10_spool_job_status out = jobRecord(*job);
                    callOut([&] { completion(context, &out, record.get()); });
                } else {
                    callOut([&] { completion(context, nullptr, record.get()); });
                }
            });
    });
}

int prelix10_printer_read_spool_job_status_list(prelix10_printer* printer, int64_t size,
                                                prelix10_spool_job_status_list_completion completion,
                                                void* context, prelix10_error** error) {
    return guarded(error, [&] {
        printerOf(printer).getSpoolJobStatusList(
            size, [completion, context](std::optional<std::vector<OrvoSpoolJobStatus>> jobs,
                                        std::optional<Prelix10Error> failure) {
                if (completion == nullptr) return;
                const BorrowedError record(failure);
                std::vector<prelix10_spool_job_status> out;
                bool outOfMemory = false;
                try {
                    if (jobs) {
                        // Reserving first means the copies below allocate only once.
                        out.reserve(jobs->size());
                        for (const auto& job : *jobs) out.push_back(jobRecord(job));
                    }
                } catch (...) {
                    outOfMemory = true;
                }
                // A failed conversion is reported as an unknown error with no list and count 0.
                if (outOfMemory) {
                    const BorrowedError unknown(Prelix10Error(Prelix10ErrorKind::unknown, "Unknown Error."));
                    callOut([&] { completion(context, nullptr, 0, unknown.get()); });
                    return;
                }
                // An empty list is still a list: a non-null pointer with count 0.
                static const prelix10_spool_job_status none{};
                // No list gives a null pointer. An empty list gives &none with count 0, and
                // otherwise the callback gets the vector's records, which stay valid until the
                // lambda returns.
                const prelix10_spool_job_status* first = jobs ? (out.empty() ? &none : out.data()) : nullptr;
                callOut([&] { completion(context, first, out.size(), record.get()); });
            });
    });
}

int prelix10_printer_write_configuration(prelix10_printer* printer, const char* configuration,
                                         prelix10_int_completion completion, void* context,
                                         prelix10_error** error) {
    return guarded(error, [&] {
        auto& object = printerOf(printer);
        object.setOrvoConfiguration(
            textFrom(configuration, "configuration"),
            [completion, context](OrvoConfigurationSetResult result, std::optional<Prelix10Error> failure) {
                if (completion == nullptr) return;
                const BorrowedError record(failure);
                // The set result reaches C as its raw int value.
                callOut([&] { completion(context, static_cast<int>(result), record.get()); });
            });
    });
}

int prelix10_printer_read_configuration(prelix10_printer* printer, const char* password,
                                        prelix10_string_completion completion, void* context,
                                        prelix10_error** error) {
    return guarded(error, [&] {
        auto& object = printerOf(printer);
        // A null password is passed as no password rather than an empty one.
        object.getOrvoConfiguration(password ? std::optional<std::string>(password) : std::nullopt,
                                    textCompletion(completion, context));
    });
}

int prelix10_printer_read_default_configuration(prelix10_printer* printer,
                                                prelix10_string_completion completion, void* context,
                                                prelix10_error** error) {
    // The default configuration comes back through the same text completion as a read
    // configuration.
    return guarded(
        error, [&] { printerOf(printer).getDefaultOrvoConfiguration(textCompletion(completion, context)); });
}

int prelix10_printer_set_printer_delegate(prelix10_printer* printer,
                                          const prelix10_printer_delegate* delegate, prelix10_error** error) {
    return guarded(error, [&] {
        // The bridge's weak pointer converts to the printer's delegate type when setDelegateTable
        // calls this setter.
        setDelegateTable(
            printer, &PrinterDelegateBridges::printer, delegate, "prelix10_printer_delegate",
            [](OrvoPrinter& object, std::weak_ptr<PrinterDelegate> d) { object.setPrinterDelegate(d); });
    });
}

int prelix10_printer_set_drawer_delegate(prelix10_printer* printer, const prelix10_drawer_delegate* delegate,
                                         prelix10_error** error) {
    return guarded(error, [&] {
        // Fills or clears the drawer slot; drawer events reach the table only while a table is
        // stored.
        setDelegateTable(
            printer, &PrinterDelegateBridges::drawer, delegate, "prelix10_drawer_delegate",
            [](OrvoPrinter& object, std::weak_ptr<DrawerDelegate> d) { object.setDrawerDelegate(d); });
    });
}

int prelix10_printer_set_input_device_delegate(prelix10_printer* printer,
                                               const prelix10_input_device_delegate* delegate,
                                               prelix10_error** error) {
    return guarded(error, [&] {
        // Fills or clears the input-device slot, whose bridge also forwards received data.
        setDelegateTable(printer, &PrinterDelegateBridges::inputDevice, delegate,
                         "prelix10_input_device_delegate",
                         [](OrvoPrinter& object, std::weak_ptr<InputDeviceDelegate> d) {
                             object.setInputDeviceDelegate(d);
                         });
    });
}

int prelix10_printer_set_display_delegate(prelix10_printer* printer,
                                          const prelix10_display_delegate* delegate, prelix10_error** error) {
    return guarded(error, [&] {
        // Fills or clears the display slot, the last of the four that clearDelegates empties.
        setDelegateTable(
            printer, &PrinterDelegateBridges::display, delegate, "prelix10_display_delegate",
            [](OrvoPrinter& object, std::weak_ptr<DisplayDelegate> d) { object.setDisplayDelegate(d); });
    });
}

}  // extern "C"
