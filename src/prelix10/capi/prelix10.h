/* Public: the C interface of Prelix10: printers, their discovery, command documents, settings, firmware and
 * wireless LAN setup, for C and for any language that can call C (Python through ctypes, Swift, ...).
 *
 * Conventions, for every function below:
 * - Objects are opaque handles. A handle made by a *_create or *_copy function, or handed out as owned,
 *   is the caller's until it is given to its *_release function. Passing NULL, a released handle or a
 *   handle of another type never crashes: the call fails with an argument error.
 * - A function that can fail returns PRELIX10_OK (0) or PRELIX10_FAILED (-1). On failure, when `error` is
 *   not NULL, *error receives an error record the caller releases with prelix10_error_release.
 * - Asynchronous operations return at once and report through a completion callback that receives the
 *   caller's `void* context` first. The completion runs exactly once, on a library thread; an error record
 *   or object it receives is valid only while it runs (copy it to keep it; releasing it does nothing).
 *   If the operation cannot even be queued (a bad handle), the function returns PRELIX10_FAILED and the
 *   completion is not called. A printer operation for which the process can make no thread still returns
 *   PRELIX10_OK: its completion reports "No thread could be started." (a print's with PRELIX10_JOB_NOT_SENT)
 *   on the calling thread: before the function returns, or, for a call made from inside a completion, right
 *   after that completion returns (so completions that start the next operation never nest); a close then
 *   runs on the calling thread.
 * - Strings are UTF-8 and NUL-terminated. Strings and byte blocks returned as owned are released with
 *   prelix10_string_release and prelix10_bytes_release.
 * - Delegate events arrive through a table of function pointers, any of which may be NULL.
 * - A callback may call any function of this interface, including closing or releasing the object that
 *   called it.
 * - Shapes: every *_create returns PRELIX10_OK or PRELIX10_FAILED and gives the new handle through the
 *   output argument before `error`. A property is read with prelix10_<object>_get_<property> (a yes-or-no
 *   one with prelix10_<object>_is_<flag>) into an output argument, and set with
 *   prelix10_<object>_set_<property>, at once and without asking the device. An operation that asks the
 *   device takes a completion and says so with a verb of its own (open, read_, write_, print_, check_,
 *   load_, fetch_, ...), never get_ or set_. Every table the caller fills begins with its size, and a
 *   delegate table then holds the context its events receive (see prelix10_spool_job_settings).
 *
 * Threads:
 * - Every function may be called from any thread. Calls on one handle from several threads at once are
 *   safe; a call that races a release of the same handle on another thread either completes as if it had
 *   come first or fails with an argument error.
 * - Handles are identifiers, never addresses, and no identifier is handed out twice in a process: a
 *   released handle stays refused (argument error) however many objects are made after it. Error
 *   records are the exception: they are plain structures read in place, so a released record is freed
 *   memory like any other.
 * - An object with asynchronous operations runs them one after another on a serial queue of its own,
 *   in the order they were called, and calls each completion on that queue. So the completions of one
 *   object never overlap one another, and the next operation of that object starts only once the
 *   completion before it has returned. No completion runs on a thread the library keeps time with (its
 *   timer's, its reactor's, a monitor's). Out of call order: a print whose timeout runs out while it still
 *   waits for its turn reports "Print timed out." (nothing sent) at its deadline, on another thread of the
 *   library, ahead of the operation still running (after a completion of the printer that runs then, never
 *   alongside it); that print never runs. So carry each job in its own completion's context: never keep a
 *   queue of pending jobs in call order and take the oldest in each completion.
 * - Hence a callback must not block waiting for another operation of the same object (started earlier or
 *   from inside the callback): that operation is queued behind the callback and cannot run until the
 *   callback returns, so the wait never ends (or ends only at the waiter's own bound). Start the next
 *   operation from the completion, or hand the work to a thread of your own. Waiting for an operation of
 *   a different object is allowed.
 * - Delegate events, except the firmware update events (below), do not run on the object's queue, so
 *   they may overlap its completions. A printer's delegate event may wait for an operation of that
 *   printer, except for a close: a close that stops the monitor reports only after the event running
 *   then has returned.
 * - Tables of callbacks (every delegate table: printer, drawer, input device, display, discovery,
 *   setting-device discovery, firmware update) follow one rule. A table is copied when set. Once a change
 *   of it has been made (a replacement, a clear with NULL, or the release of the object or handle it was
 *   set on), no call of the old table starts any more; calls of it under way run to their ends. A change
 *   never deadlocks: made outside every callback of this interface, it returns only once the old table's
 *   calls under way on other threads have returned; made from inside a callback (a completion, a delegate
 *   event of any table, a release_context), it returns at once without waiting for them, since one of
 *   them may be waiting for that very callback (an operation queued behind it, a change it makes). No
 *   change waits for a call on its own thread.
 * - release_context, the last entry of every table (it may be NULL), says when the old table is done
 *   with: the library calls it exactly once with the table's context, after the last call of the table has
 *   returned and no further one can start. That is on the thread of the change when no call of the table
 *   runs then, else on the thread of its last call, as that call returns (a change that waits for that call
 *   returns after the release too). A table whose size ends before this entry gets no call. It is never
 *   called while a call of the table runs, nor under a lock of the library, so it may free the context and
 *   call any function of this interface (a change made from it does not wait). It is the one safe place to
 *   free a context when the change may be made from a callback; a change from outside every callback may
 *   free it after the change returns instead. A table set through a borrowed handle ends, and is released,
 *   when the handle's event returns; NULL set through a borrowed handle ends the table in force, whichever
 *   handle set it. A table that is never changed, on an object that is never released, is never released.
 *   Once prelix10_callbacks_cut_off has run, no release_context is called any more (the contexts are left
 *   to the end of the process).
 * - fork(): a child may use this interface at once: no lock of it (the handle registry, the tables of
 *   callbacks, builders, delegate changes) that another thread of the parent held at the fork stays held in
 *   the child, and the child never waits for the parent's threads. It holds a copy of every handle and
 *   table of the parent, and may change those tables and release those objects: a call that was running at
 *   the fork on another thread of the parent does not exist in the child, so the child neither waits for
 *   it nor counts it, and calls the release_context of a table changed in the child once the child's own
 *   calls of it have returned (each process releases its own copy of the context). A call running at the
 *   fork on the thread that forked goes on in the child and is counted there as any other. A delegate
 *   change that another thread was making at the fork is lost in the child: set the table again there if
 *   it matters. A printer that was open at the fork (idle or not) is the parent's connection: in the child
 *   every call on it but close fails at once with "Invalid operation." (a print's error with
 *   PRELIX10_JOB_NOT_SENT), its delegate events do not run there, and its close drops only the child's
 *   copies. A printer the child opens itself is its own.
 * - A print cannot be stopped. It ends when the printer reports it printed, or when the print timeout
 *   runs out (PRELIX10_TIMEOUT_PRINT, 30000 ms by default), whichever comes first. An operation issued
 *   after it, a close included, queues behind it and runs only after the print's completion; releasing
 *   the printer does not shorten it either. An interactive tool that wants a prompt close after giving
 *   up on a print sets a shorter budget before printing:
 *       prelix10_printer_set_timeout(printer, PRELIX10_TIMEOUT_PRINT, 5000, &error);
 *   (A print reads its timeout when it is called, and its time counts from the call, its wait for its
 *   turn included; other operations read theirs when they begin to run.)
 *
 * Each object type:
 * - Error records (prelix10_error): immutable. One stored through an `error` out-parameter or made by
 *   prelix10_error_copy is the caller's (prelix10_error_release); one a callback receives is borrowed
 *   for the callback's run. Either may be read from any thread while it lives.
 * - Statuses (prelix10_status): immutable snapshots, safe to read from any thread. One a completion
 *   receives is borrowed (keep it with prelix10_status_copy); a copy is the caller's.
 * - Printers (prelix10_printer): the caller's from prelix10_printer_create, or from a discovery's
 *   did_find_printer. Completions run on the printer's queue, one at a time. The delegate events
 *   (printer, drawer, input device, display) run, while the printer is open, on the printer's
 *   monitor thread, one at a time. Releasing the printer does not wait: operations already started still
 *   run and call their completions, and an open printer is closed after them.
 * - Builders (prelix10_printer_builder, prelix10_document_builder): the caller's; no callbacks. Builder
 *   calls run one at a time across the process, so one builder may be used from several threads, each
 *   call whole; the order of calls from different threads is theirs to choose. A document keeps what it
 *   needs of a released builder.
 * - Discoveries (prelix10_discovery): the caller's. did_find_printer and did_finish_discovery run on the
 *   discovery's worker threads, which are neither the caller's nor a printer's queue; they are not
 *   serialised (a discovery over several interfaces runs a worker for each, whose events may overlap).
 *   Each found printer handle is the receiver's to release. Releasing a discovery stops its run, without
 *   an end report.
 * - Printer settings and firmware objects (prelix10_printer_setting, prelix10_printer_setting_firmware):
 *   the caller's, from an open printer; they outlive the printer handle. Their completions and the
 *   firmware update events run on the printer's queue, serial with the printer's own completions: a
 *   firmware check queues behind a running print and the other way round.
 * - Setting devices (prelix10_setting_device) and wireless LAN settings (prelix10_wlan_setting): the
 *   caller's. Each device has its own serial queue; its completions run there one at a time. A wireless
 *   LAN setting and the setting-device handle prelix10_wlan_setting_get_setting_device gives for it are one
 *   object with one queue, so their completions are serial with each other.
 * - Setting-device discovery managers (prelix10_setting_device_discovery_manager): the caller's. Their
 *   events run one at a time on the scan's own queue, never on the caller's thread inside the start
 *   call; the manager handle an event receives is borrowed, each found device is the receiver's.
 * - Handles a callback receives as borrowed are valid only while it runs; releasing them does nothing.
 */
#ifndef PRELIX10_H
#define PRELIX10_H

#include <stddef.h>
#include <stdint.h>

#include "prelix10/capi/prelix10_version.h"

#if defined(__GNUC__)
#define PRELIX10_C_API __attribute__((visibility("default")))
#else
#define PRELIX10_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define PRELIX10_OK 0
#define PRELIX10_FAILED (-1)

/* ---- Errors ------------------------------------------------------------------------------------- */

/* The error domain every record carries. */
#define PRELIX10_ERROR_DOMAIN "Prelix10.PRELIX10Error"
/* User-info keys. */
#define PRELIX10_ERROR_DETAIL_ERROR_CODE_KEY "PRELIX10ErrorDetailErrorCodeKey"
#define PRELIX10_ERROR_STATUS_KEY "PRELIX10ErrorStatusKey"

/* Error kinds, as the numeric code of a record. */
enum {
    PRELIX10_ERROR_UNKNOWN = 0,
    PRELIX10_ERROR_ARGUMENT = 1,
    PRELIX10_ERROR_BAD_RESPONSE = 2,
    PRELIX10_ERROR_COMMUNICATION = 3,
    PRELIX10_ERROR_ILLEGAL_DEVICE_STATE = 4,
    PRELIX10_ERROR_IN_USE = 5,
    PRELIX10_ERROR_INVALID_OPERATION = 6,
    PRELIX10_ERROR_NOT_FOUND = 7,
    PRELIX10_ERROR_UNPRINTABLE = 8,
    PRELIX10_ERROR_UNSUPPORTED_MODEL = 9,
    PRELIX10_ERROR_UNSUPPORTED_OS_VERSION = 10,
    PRELIX10_ERROR_AUTHENTICATION = 11,
    PRELIX10_ERROR_SERVER_COMMUNICATION = 12
};

typedef struct prelix10_status prelix10_status;

/* An error: its domain, its numeric code (the kind), its message, and its user info. The fields point
 * into the record and live as long as it does. */
typedef struct prelix10_error {
    const char* domain;
    int code;
    const char* message;
    /* User info "PRELIX10ErrorDetailErrorCodeKey": the detail code, 0 when there is none. */
    int detail_code;
    /* User info "PRELIX10ErrorStatusKey": the printer status an unprintable error captured, or NULL.
     * Borrowed from the record. */
    const prelix10_status* status;
    /* The user-info keys present, in order. */
    const char* const* user_info_keys;
    size_t user_info_key_count;
    /* What a print's error says of its job (PRELIX10_JOB_*): PRELIX10_JOB_NOT_SENT, nothing of it reached
     * the printer (safe to print again); PRELIX10_JOB_MAY_BE_ON_PAPER, part or all of it may have reached the
     * printer (ask before printing again). PRELIX10_JOB_FATE_NONE for the error of any other operation. */
    int job_fate;
} prelix10_error;

/* The job fates of prelix10_error.job_fate. */
#define PRELIX10_JOB_FATE_NONE 0
#define PRELIX10_JOB_NOT_SENT 1
#define PRELIX10_JOB_MAY_BE_ON_PAPER 2

PRELIX10_C_API prelix10_error* prelix10_error_copy(const prelix10_error* error);
PRELIX10_C_API void prelix10_error_release(prelix10_error* error);

/* ---- Owned strings and byte blocks ----------------------------------------------------------------- */

PRELIX10_C_API void prelix10_string_release(char* text);
PRELIX10_C_API void prelix10_bytes_release(uint8_t* bytes);

/* The library's version as "MAJOR.MINOR.PATCH", e.g. "0.1.0" (PRELIX10_VERSION_STRING of the headers it was
 * built with). Static; never released. See also prelix10_version_number. */
PRELIX10_C_API const char* prelix10_version(void);

/* ---- Completion shapes ------------------------------------------------------------------------------ */

/* error is NULL on success. */
typedef void (*prelix10_completion)(void* context, const prelix10_error* error);
typedef void (*prelix10_void_completion)(void* context);
/* data and size describe a borrowed byte block; data is NULL only on failure. */
typedef void (*prelix10_bytes_completion)(void* context, const uint8_t* data, size_t size,
                                          const prelix10_error* error);
/* text is borrowed; NULL on failure. */
typedef void (*prelix10_string_completion)(void* context, const char* text, const prelix10_error* error);
typedef void (*prelix10_int_completion)(void* context, int64_t value, const prelix10_error* error);

/* ---- The end of callbacks ---------------------------------------------------------------------------- */

/* Cuts the interface off from the application's code, for good: once this returns, no completion and no
 * delegate event of any object of the process is called any more. It is for a host that goes away while
 * the library's threads still run, such as an interpreter that finalises (the Python package calls it from
 * its exit hook, once its bounded wait for pending operations is over): a report arriving after that would
 * call code that no longer exists.
 * Any thread may call it at any time, a callback included. It returns at once: a callback running on
 * another thread at that moment is not waited for and runs to its end. It cannot be undone, and calling it
 * again does nothing; a child that fork() makes afterwards inherits it. From then on no release_context of a
 * table is called either, and no handle is made for an event that is not delivered (a found printer or
 * setting device).
 * Operations already started, and any started later, still run and end inside the library (a print still
 * prints, a close still closes, an open printer is still monitored); only their completions and delegate
 * events are not called. Every other function works as before. */
PRELIX10_C_API void prelix10_callbacks_cut_off(void);

/* ---- Printer status ---------------------------------------------------------------------------------- */

/* The five summary flags of a status, each 0 or 1. */
typedef struct prelix10_status_flags {
    int has_error;
    int cover_open;
    int drawer_open_close_signal;
    int paper_empty;
    int paper_near_empty;
} prelix10_status_flags;

typedef void (*prelix10_status_completion)(void* context, const prelix10_status* status,
                                           const prelix10_error* error);

PRELIX10_C_API int prelix10_status_get_flags(const prelix10_status* status, prelix10_status_flags* flags,
                                             prelix10_error** error);
/* The status as text: *description receives an owned string (prelix10_string_release). */
PRELIX10_C_API int prelix10_status_get_description(const prelix10_status* status, char** description,
                                                   prelix10_error** error);
/* The detailed status as one JSON object: every property by name, null when the printer did not report it
 * (drawer opened methods as 0 or 1). *detail_json receives an owned string. */
PRELIX10_C_API int prelix10_status_get_detail_json(const prelix10_status* status, char** detail_json,
                                                   prelix10_error** error);
/* A handle of the caller's own on the same status, e.g. to keep one a completion borrowed. */
PRELIX10_C_API prelix10_status* prelix10_status_copy(const prelix10_status* status, prelix10_error** error);
PRELIX10_C_API void prelix10_status_release(prelix10_status* status);

/* ---- Printer ------------------------------------------------------------------------------------------ */

typedef struct prelix10_printer prelix10_printer;

/* Interface types. */
enum {
    PRELIX10_INTERFACE_UNKNOWN = 0,
    PRELIX10_INTERFACE_USB = 1,
    PRELIX10_INTERFACE_BLUETOOTH = 2,
    PRELIX10_INTERFACE_BLUETOOTH_LE = 3,
    PRELIX10_INTERFACE_LAN = 4
};

/* The timeouts of a printer, in milliseconds. */
typedef enum prelix10_printer_timeout {
    PRELIX10_TIMEOUT_OPEN = 0,             /* 10000 by default */
    PRELIX10_TIMEOUT_GET_STATUS = 1,       /* 5000 */
    PRELIX10_TIMEOUT_PRINT = 2,            /* 30000 */
    PRELIX10_TIMEOUT_CONFIGURATION = 3,    /* 90000 */
    PRELIX10_TIMEOUT_MAX_ENUM = 0x7FFFFFFF /* no timeout: keeps the type as wide as an int */
} prelix10_printer_timeout;

/* Tables the caller fills (the delegate tables below, prelix10_spool_job_settings, prelix10_ap_info) begin
 * with `size`, which the caller sets to sizeof the struct it was compiled with, so that later versions can
 * add fields at the end without breaking built programs. The library reads only the fields that size
 * covers whole: a field past it counts as NULL, 0 or the field's stated default, and a size larger than the
 * struct the library knows reads the fields it knows. A size too small to hold the size field itself (0,
 * most often: the caller forgot it) fails with an argument error that names the struct. In a record the
 * library hands out (the job_settings of a spool job status), the library sets the size. */

/* The settings of a spool print job; timeout in seconds, kept within 0 to 3600; note may be NULL.
 * Past size: is_retry_enabled 0, timeout 0, note NULL. */
typedef struct prelix10_spool_job_settings {
    size_t size; /* sizeof(prelix10_spool_job_settings) */
    int is_retry_enabled;
    int64_t timeout;
    const char* note;
} prelix10_spool_job_settings;

/* One job of the printer's spooler. Strings are borrowed from the completion that hands it over. */
typedef struct prelix10_spool_job_status {
    int64_t job_id;
    int job_state; /* a PRELIX10_JOB_STATE_* value, 0 to 9 */
    int64_t elapsed_time;
    int job_received_interface; /* a PRELIX10_JOB_RECEIVED_INTERFACE_* value, 0 to 8 */
    const char* app_info;
    const char* host_model;
    const char* host_os;
    const char* host_ip_address;
    prelix10_spool_job_settings job_settings; /* its size is sizeof(prelix10_spool_job_settings) */
} prelix10_spool_job_status;

typedef void (*prelix10_spool_job_status_completion)(void* context, const prelix10_spool_job_status* status,
                                                     const prelix10_error* error);
/* jobs points at count records; NULL on failure. */
typedef void (*prelix10_spool_job_status_list_completion)(void* context,
                                                          const prelix10_spool_job_status* jobs, size_t count,
                                                          const prelix10_error* error);

/* A printer reached through interface_type (PRELIX10_INTERFACE_*) at identifier (an IP address for LAN).
 * auto_switch_interface lets an open that fails there try the printer's other interfaces. */
PRELIX10_C_API int prelix10_printer_create(int interface_type, const char* identifier,
                                           int auto_switch_interface, prelix10_printer** printer,
                                           prelix10_error** error);
/* Operations already started still run and call their completions; an open printer is closed once they
 * are done. The delegate tables are cleared first (see prelix10_printer_set_printer_delegate). */
PRELIX10_C_API void prelix10_printer_release(prelix10_printer* printer);

PRELIX10_C_API int prelix10_printer_get_interface_type(const prelix10_printer* printer, int* interface_type,
                                                       prelix10_error** error);
/* *identifier receives an owned string (prelix10_string_release). */
PRELIX10_C_API int prelix10_printer_get_identifier(const prelix10_printer* printer, char** identifier,
                                                   prelix10_error** error);
/* A value of which outside prelix10_printer_timeout is an argument error; so is a negative timeout. */
PRELIX10_C_API int prelix10_printer_get_timeout(const prelix10_printer* printer,
                                                prelix10_printer_timeout which, int* milliseconds,
                                                prelix10_error** error);
PRELIX10_C_API int prelix10_printer_set_timeout(prelix10_printer* printer, prelix10_printer_timeout which,
                                                int milliseconds, prelix10_error** error);
/* The template document the printer expands commands with; NULL for none. While one is set, the command
 * text of prelix10_printer_print_command and prelix10_printer_spool_print is the field data (JSON) that
 * fills it; a command document given instead is printed as it stands. The specifiers ${key}, ${key%.2f}
 * and the array form ${items.name} are described in the README's section "Templates". */
PRELIX10_C_API int prelix10_printer_set_template(prelix10_printer* printer, const char* template_document,
                                                 prelix10_error** error);
/* *template_document receives an owned copy, or NULL when none is set. */
PRELIX10_C_API int prelix10_printer_get_template(const prelix10_printer* printer, char** template_document,
                                                 prelix10_error** error);
/* The model (its number, and its name as text) and emulation known from discovery or the last open;
 * 0 and "unknown" before. *model_name receives an owned string (prelix10_string_release). */
PRELIX10_C_API int prelix10_printer_get_model(const prelix10_printer* printer, int* model,
                                              prelix10_error** error);
PRELIX10_C_API int prelix10_printer_get_model_name(const prelix10_printer* printer, char** model_name,
                                                   prelix10_error** error);
PRELIX10_C_API int prelix10_printer_get_emulation(const prelix10_printer* printer, int* emulation,
                                                  prelix10_error** error);
/* The IP address the network card reported (discovery or open over LAN); *ip_address is NULL when unknown. */
PRELIX10_C_API int prelix10_printer_get_ip_address(const prelix10_printer* printer, char** ip_address,
                                                   prelix10_error** error);
/* *opened is 1 from a successful open until a close, or until the library found the connection ended (the
 * operation, or the monitor's poll, that finds it so closes the printer), else 0. 0 means open it again
 * before printing again. */
PRELIX10_C_API int prelix10_printer_is_opened(const prelix10_printer* printer, int* opened,
                                              prelix10_error** error);
/* *description receives an owned string (prelix10_string_release). */
PRELIX10_C_API int prelix10_printer_get_description(const prelix10_printer* printer, char** description,
                                                    prelix10_error** error);
/* Whether an open that fails on the printer's interface tries its others. */
PRELIX10_C_API int prelix10_printer_get_auto_switch_interface(const prelix10_printer* printer,
                                                              int* auto_switch_interface,
                                                              prelix10_error** error);
/* Replaces the interface, identifier and auto-switch choice; the next open uses them. */
PRELIX10_C_API int prelix10_printer_set_connection_settings(prelix10_printer* printer, int interface_type,
                                                            const char* identifier, int auto_switch_interface,
                                                            prelix10_error** error);
/* Everything known of the printer as a JSON object: "model", "emulation", the "lan", "bluetooth",
 * "bluetoothLE" and "usb" records (unknown fields null) and the "reserved" raw values. *json receives an
 * owned text (prelix10_string_release), or NULL while nothing is known. */
PRELIX10_C_API int prelix10_printer_get_information_json(const prelix10_printer* printer, char** json,
                                                         prelix10_error** error);
/* The detail of the printer's last operation as a JSON object: "autoSwitchInterfaceOpenErrors", null
 * or, by interface type number, the error each interface tried by an auto-switch open gave (domain,
 * code, message, userInfo) or null. *json receives an owned text. */
PRELIX10_C_API int prelix10_printer_get_error_detail_json(const prelix10_printer* printer, char** json,
                                                          prelix10_error** error);

/* The operations. Each returns at once; completion may be NULL when the caller needs no report. */
PRELIX10_C_API int prelix10_printer_open(prelix10_printer* printer, prelix10_completion completion,
                                         void* context, prelix10_error** error);
PRELIX10_C_API int prelix10_printer_close(prelix10_printer* printer, prelix10_void_completion completion,
                                          void* context, prelix10_error** error);
/* Sends the bytes as they are; timeout is in milliseconds (not negative), the longest the write may take. */
PRELIX10_C_API int prelix10_printer_write(prelix10_printer* printer, const uint8_t* data, size_t size,
                                          int timeout, prelix10_completion completion, void* context,
                                          prelix10_error** error);
/* Takes bytes the printer has sent: size is the most to take (at most 65535 in one read; 0 or less takes
 * none). The read does not wait for bytes: the completion receives those already received and not yet
 * taken, up to size, which may be fewer or none (then an empty block, not NULL). */
PRELIX10_C_API int prelix10_printer_read(prelix10_printer* printer, int size,
                                         prelix10_bytes_completion completion, void* context,
                                         prelix10_error** error);
/* The two prints succeed once the printer reports the job printed. Each error their completion receives
 * tells the job's fate in job_fate, and so does the error the call itself returns for its handle or
 * arguments (PRELIX10_JOB_NOT_SENT, as for prelix10_printer_spool_print): PRELIX10_JOB_NOT_SENT (nothing was
 * sent, safe to retry) or
 * PRELIX10_JOB_MAY_BE_ON_PAPER (ask before printing the receipt again); see "When a print fails: is the
 * receipt on paper?" in the README. To print again a job that was not sent: when the printer is no longer
 * open (prelix10_printer_is_opened; the library closes a printer whose connection it found ended), open it
 * again first. */
PRELIX10_C_API int prelix10_printer_print_raw(prelix10_printer* printer, const uint8_t* data, size_t size,
                                              prelix10_completion completion, void* context,
                                              prelix10_error** error);
/* command: a command document, e.g. from prelix10_document_builder_get_commands. */
PRELIX10_C_API int prelix10_printer_print_command(prelix10_printer* printer, const char* command,
                                                  prelix10_completion completion, void* context,
                                                  prelix10_error** error);
/* The completion receives the job id, or -1 with the error, whose job_fate is PRELIX10_JOB_NOT_SENT when the
 * spooler refused the job or the request never went, PRELIX10_JOB_MAY_BE_ON_PAPER when the request went and
 * no readable answer came. */
PRELIX10_C_API int prelix10_printer_spool_print(prelix10_printer* printer, const char* command,
                                                const prelix10_spool_job_settings* settings,
                                                prelix10_int_completion completion, void* context,
                                                prelix10_error** error);
PRELIX10_C_API int prelix10_printer_read_status(prelix10_printer* printer,
                                                prelix10_status_completion completion, void* context,
                                                prelix10_error** error);
PRELIX10_C_API int prelix10_printer_read_spool_job_status(prelix10_printer* printer, int64_t job_id,
                                                          prelix10_spool_job_status_completion completion,
                                                          void* context, prelix10_error** error);
PRELIX10_C_API int prelix10_printer_read_spool_job_status_list(
    prelix10_printer* printer, int64_t size, prelix10_spool_job_status_list_completion completion,
    void* context, prelix10_error** error);
/* The completion receives the printer's answer as its raw value (also on failure, with the error). */
PRELIX10_C_API int prelix10_printer_write_configuration(prelix10_printer* printer, const char* configuration,
                                                        prelix10_int_completion completion, void* context,
                                                        prelix10_error** error);
/* password may be NULL for no password. */
PRELIX10_C_API int prelix10_printer_read_configuration(prelix10_printer* printer, const char* password,
                                                       prelix10_string_completion completion, void* context,
                                                       prelix10_error** error);
PRELIX10_C_API int prelix10_printer_read_default_configuration(prelix10_printer* printer,
                                                               prelix10_string_completion completion,
                                                               void* context, prelix10_error** error);

/* Delegate tables. While the printer is open a background monitor raises these events on a thread of its
 * own; a NULL entry is skipped. Setting a table copies it; setting NULL clears it; releasing the printer
 * clears them all. When a change returns, when the calls of the old table under way have ended and when its
 * release_context runs: see "Tables of callbacks" under Threads. The printer handle an event receives is the
 * one the table was set on (borrowed). Each table begins with its size (see prelix10_spool_job_settings)
 * and the context its events receive. */
typedef struct prelix10_printer_delegate {
    size_t size; /* sizeof(prelix10_printer_delegate) */
    void* context;
    void (*communication_error_did_occur)(void* context, prelix10_printer* printer,
                                          const prelix10_error* error);
    void (*printer_is_ready)(void* context, prelix10_printer* printer);
    void (*printer_did_have_error)(void* context, prelix10_printer* printer);
    void (*printer_is_paper_ready)(void* context, prelix10_printer* printer);
    void (*printer_is_paper_near_empty)(void* context, prelix10_printer* printer);
    void (*printer_is_paper_empty)(void* context, prelix10_printer* printer);
    void (*printer_is_cover_open)(void* context, prelix10_printer* printer);
    void (*printer_is_cover_close)(void* context, prelix10_printer* printer);
    /* Called once with context when the library is done with this table (see "Tables of callbacks" above);
     * NULL when nothing is to be done. */
    void (*release_context)(void* context);
} prelix10_printer_delegate;

typedef struct prelix10_drawer_delegate {
    size_t size; /* sizeof(prelix10_drawer_delegate) */
    void* context;
    void (*communication_error_did_occur)(void* context, prelix10_printer* printer,
                                          const prelix10_error* error);
    void (*did_switch)(void* context, prelix10_printer* printer, int open_close_signal);
    /* The whole detailed status, as prelix10_status_get_detail_json gives it (borrowed). */
    void (*did_switch_status_details)(void* context, prelix10_printer* printer, const char* detail_json);
    /* Called once with context when the library is done with this table (see "Tables of callbacks" above);
     * NULL when nothing is to be done. */
    void (*release_context)(void* context);
} prelix10_drawer_delegate;

typedef struct prelix10_input_device_delegate {
    size_t size; /* sizeof(prelix10_input_device_delegate) */
    void* context;
    void (*communication_error_did_occur)(void* context, prelix10_printer* printer,
                                          const prelix10_error* error);
    void (*did_connect)(void* context, prelix10_printer* printer);
    void (*did_disconnect)(void* context, prelix10_printer* printer);
    void (*did_receive)(void* context, prelix10_printer* printer, const uint8_t* data, size_t size);
    /* Called once with context when the library is done with this table (see "Tables of callbacks" above);
     * NULL when nothing is to be done. */
    void (*release_context)(void* context);
} prelix10_input_device_delegate;

typedef struct prelix10_display_delegate {
    size_t size; /* sizeof(prelix10_display_delegate) */
    void* context;
    void (*communication_error_did_occur)(void* context, prelix10_printer* printer,
                                          const prelix10_error* error);
    void (*did_connect)(void* context, prelix10_printer* printer);
    void (*did_disconnect)(void* context, prelix10_printer* printer);
    /* Called once with context when the library is done with this table (see "Tables of callbacks" above);
     * NULL when nothing is to be done. */
    void (*release_context)(void* context);
} prelix10_display_delegate;

PRELIX10_C_API int prelix10_printer_set_printer_delegate(prelix10_printer* printer,
                                                         const prelix10_printer_delegate* delegate,
                                                         prelix10_error** error);
PRELIX10_C_API int prelix10_printer_set_drawer_delegate(prelix10_printer* printer,
                                                        const prelix10_drawer_delegate* delegate,
                                                        prelix10_error** error);
PRELIX10_C_API int prelix10_printer_set_input_device_delegate(prelix10_printer* printer,
                                                              const prelix10_input_device_delegate* delegate,
                                                              prelix10_error** error);
PRELIX10_C_API int prelix10_printer_set_display_delegate(prelix10_printer* printer,
                                                         const prelix10_display_delegate* delegate,
                                                         prelix10_error** error);

/* ---- Command document builders ------------------------------------------------------------------------ */

/* A printer builder collects the printing steps; a document builder collects printer builders, drawer
 * openings and raw bytes, and gives the command document a printer prints. A document refers to the
 * printer builders added to it: steps added to one afterwards show in the document too. Either may be
 * released at any time; the document keeps what it needs. */
typedef struct prelix10_document_builder prelix10_document_builder;
typedef struct prelix10_printer_builder prelix10_printer_builder;

enum { PRELIX10_ALIGNMENT_LEFT = 0, PRELIX10_ALIGNMENT_CENTER = 1, PRELIX10_ALIGNMENT_RIGHT = 2 };
enum { PRELIX10_FONT_A = 0, PRELIX10_FONT_B = 1 };
enum {
    PRELIX10_CUT_FULL = 0,
    PRELIX10_CUT_PARTIAL = 1,
    PRELIX10_CUT_FULL_DIRECT = 2,
    PRELIX10_CUT_PARTIAL_DIRECT = 3,
    PRELIX10_CUT_TEAR_OFF = 4
};
enum {
    PRELIX10_BARCODE_UPC_E = 0,
    PRELIX10_BARCODE_UPC_A = 1,
    PRELIX10_BARCODE_JAN8 = 2,
    PRELIX10_BARCODE_EAN8 = 3,
    PRELIX10_BARCODE_JAN13 = 4,
    PRELIX10_BARCODE_EAN13 = 5,
    PRELIX10_BARCODE_CODE39 = 6,
    PRELIX10_BARCODE_ITF = 7,
    PRELIX10_BARCODE_CODE128 = 8,
    PRELIX10_BARCODE_CODE93 = 9,
    PRELIX10_BARCODE_NW7 = 10
};
enum { PRELIX10_QR_LEVEL_L = 0, PRELIX10_QR_LEVEL_M = 1, PRELIX10_QR_LEVEL_Q = 2, PRELIX10_QR_LEVEL_H = 3 };
enum { PRELIX10_DRAWER_1 = 0, PRELIX10_DRAWER_2 = 1, PRELIX10_DRAWER_3 = 2, PRELIX10_DRAWER_4 = 3 };

PRELIX10_C_API int prelix10_printer_builder_create(prelix10_printer_builder** builder,
                                                   prelix10_error** error);
PRELIX10_C_API void prelix10_printer_builder_release(prelix10_printer_builder* builder);
PRELIX10_C_API int prelix10_printer_builder_style_alignment(prelix10_printer_builder* builder, int alignment,
                                                            prelix10_error** error);
PRELIX10_C_API int prelix10_printer_builder_style_font(prelix10_printer_builder* builder, int font,
                                                       prelix10_error** error);
PRELIX10_C_API int prelix10_printer_builder_style_bold(prelix10_printer_builder* builder, int enable,
                                                       prelix10_error** error);
PRELIX10_C_API int prelix10_printer_builder_style_invert(prelix10_printer_builder* builder, int enable,
                                                         prelix10_error** error);
PRELIX10_C_API int prelix10_printer_builder_style_underline(prelix10_printer_builder* builder, int enable,
                                                            prelix10_error** error);
/* Character magnification, 1 to 6 each way. */
PRELIX10_C_API int prelix10_printer_builder_style_magnification(prelix10_printer_builder* builder, int width,
                                                                int height, prelix10_error** error);
/* UTF-8 text; "\n" ends a line. */
PRELIX10_C_API int prelix10_printer_builder_action_print_text(prelix10_printer_builder* builder,
                                                              const char* text, prelix10_error** error);
/* Feeds the paper by height millimetres, 0 to 300. As everywhere in this interface, a number outside its
 * stated range, or one that is not finite (NaN, infinity), is an argument error. */
PRELIX10_C_API int prelix10_printer_builder_action_feed(prelix10_printer_builder* builder, double height,
                                                        prelix10_error** error);
/* Feeds lines lines, 0 to 255 (the page printers feed at most 127 at once). */
PRELIX10_C_API int prelix10_printer_builder_action_feed_line(prelix10_printer_builder* builder, int lines,
                                                             prelix10_error** error);
PRELIX10_C_API int prelix10_printer_builder_action_cut(prelix10_printer_builder* builder, int cut_type,
                                                       prelix10_error** error);
/* A barcode of the given symbology (PRELIX10_BARCODE_*), height in millimetres (finite, not negative; the
 * printer makes the bars 1 to 255 dots tall), with its human-readable text below when print_hri is not 0. */
PRELIX10_C_API int prelix10_printer_builder_action_print_barcode(prelix10_printer_builder* builder,
                                                                 const char* content, int symbology,
                                                                 double height, int print_hri,
                                                                 prelix10_error** error);
/* A QR code, error correction level PRELIX10_QR_LEVEL_*, cell_size 1 to 16 dots. The emulations take 1 to 8
 * (1 to 12 on the 300-dpi model) on the page printers and the raster-only emulation, 1 to 8 on ESC/POS
 * mobile and 1 to 16 on ESC/POS; a larger size prints at the emulation's largest. */
PRELIX10_C_API int prelix10_printer_builder_action_print_qr_code(prelix10_printer_builder* builder,
                                                                 const char* content, int level,
                                                                 int cell_size, prelix10_error** error);
/* An image from 8-bit grey pixels, row by row (0 black, 255 white), width x height bytes, printed
 * print_width dots wide; dark pixels below threshold (0 to 255) print, or error diffusion when
 * effect_diffusion is not 0. print_width is 1 to 65528, and the picture scaled to it must be at least one
 * dot tall (print_width x height / width, cut to whole dots) and, with its width rounded up to a multiple of
 * 8, at most 256 MiB as 4-byte pixels; any other print_width fails with an argument error naming print_width
 * and adds nothing. */
PRELIX10_C_API int prelix10_printer_builder_action_print_image(prelix10_printer_builder* builder,
                                                               const uint8_t* grey_pixels, int width,
                                                               int height, int print_width,
                                                               int effect_diffusion, int threshold,
                                                               prelix10_error** error);

/* An image from an encoded PNG or JPEG file (path in the file system's encoding), decoded by the library,
 * printed print_width dots wide (0: the image's own width in pixels); threshold, effect_diffusion and the
 * range of the print width as above. A path that is no regular file, a file over 256 MiB, data that does
 * not decode or a print width out of range fails with an argument error and adds nothing. */
PRELIX10_C_API int prelix10_printer_builder_action_print_image_file(prelix10_printer_builder* builder,
                                                                    const char* path, int print_width,
                                                                    int effect_diffusion, int threshold,
                                                                    prelix10_error** error);
/* The same from the encoded bytes of a PNG or JPEG file held in memory (size bytes at data; the bytes are
 * read during the call only). */
PRELIX10_C_API int prelix10_printer_builder_action_print_image_data(prelix10_printer_builder* builder,
                                                                    const uint8_t* data, size_t size,
                                                                    int print_width, int effect_diffusion,
                                                                    int threshold, prelix10_error** error);

PRELIX10_C_API int prelix10_document_builder_create(prelix10_document_builder** builder,
                                                    prelix10_error** error);
PRELIX10_C_API void prelix10_document_builder_release(prelix10_document_builder* builder);
PRELIX10_C_API int prelix10_document_builder_add_printer(prelix10_document_builder* builder,
                                                         const prelix10_printer_builder* printer,
                                                         prelix10_error** error);
/* Opens a cash drawer (PRELIX10_DRAWER_*) with a pulse of on_time milliseconds (not negative). */
PRELIX10_C_API int prelix10_document_builder_add_drawer_open(prelix10_document_builder* builder, int channel,
                                                             int on_time, prelix10_error** error);
PRELIX10_C_API int prelix10_document_builder_add_raw(prelix10_document_builder* builder, const uint8_t* data,
                                                     size_t size, prelix10_error** error);
/* The command document of this document builder, for prelix10_printer_print_command: *commands receives an
 * owned string (prelix10_string_release). */
PRELIX10_C_API int prelix10_document_builder_get_commands(const prelix10_document_builder* builder,
                                                          char** commands, prelix10_error** error);

/* ---- Printer discovery -------------------------------------------------------------------------------- */

typedef struct prelix10_discovery prelix10_discovery;

/* The events of a discovery, on its worker threads; a NULL entry is skipped. did_find_printer hands over
 * an owned printer handle (release it with prelix10_printer_release). A discovery has no close: its events
 * end with its table. Once a clear, a replacement or the discovery's release has been made, no call of the
 * old table starts; the change waits for the calls under way on other threads unless it is made from a
 * callback (a completion of a printer, say), and release_context runs once the last of them has returned,
 * which is where the context may be freed (see "Tables of callbacks" under Threads). */
typedef struct prelix10_discovery_delegate {
    size_t size; /* sizeof(prelix10_discovery_delegate) */
    void* context;
    void (*did_find_printer)(void* context, prelix10_discovery* discovery, prelix10_printer* printer);
    void (*did_finish_discovery)(void* context, prelix10_discovery* discovery);
    /* The run ended because the library could not go on (no thread, descriptor or memory could be had):
     * the error says why, and no did_finish_discovery follows. The error is borrowed for the call. A table
     * whose size ends before this entry, or whose entry is NULL, gets did_finish_discovery instead. */
    void (*did_fail_discovery)(void* context, prelix10_discovery* discovery, const prelix10_error* error);
    /* Called once with context when the library is done with this table (see "Tables of callbacks" above);
     * NULL when nothing is to be done. */
    void (*release_context)(void* context);
} prelix10_discovery_delegate;

/* A discovery over the given interfaces (PRELIX10_INTERFACE_*; several run as one). */
PRELIX10_C_API int prelix10_discovery_create(const int* interface_types, size_t count,
                                             prelix10_discovery** discovery, prelix10_error** error);
/* Stops a running discovery; no end report follows. */
PRELIX10_C_API void prelix10_discovery_release(prelix10_discovery* discovery);
PRELIX10_C_API int prelix10_discovery_set_delegate(prelix10_discovery* discovery,
                                                   const prelix10_discovery_delegate* delegate,
                                                   prelix10_error** error);
/* Milliseconds after which a run ends by itself; -1 (the default) for no limit, below -1 an argument error.
 */
PRELIX10_C_API int prelix10_discovery_set_time(prelix10_discovery* discovery, int64_t milliseconds,
                                               prelix10_error** error);
PRELIX10_C_API int prelix10_discovery_get_time(const prelix10_discovery* discovery, int64_t* milliseconds,
                                               prelix10_error** error);
PRELIX10_C_API int prelix10_discovery_start(prelix10_discovery* discovery, prelix10_error** error);
PRELIX10_C_API int prelix10_discovery_stop(prelix10_discovery* discovery, prelix10_error** error);

/* Keeps the LAN layer of this process on loopback, for printers that run on this host (such as the
 * virtual printer tool): the only local network is 127.0.0.1/8, discovery requests go to each address from
 * 127.0.0.1 to 127.0.0.254 in turn (never a broadcast), so that printers on addresses of their own there
 * are found, and printers are reached on the given TCP data and status ports and UDP discovery port (0
 * keeps a port's default). */
PRELIX10_C_API int prelix10_lan_use_loopback(uint16_t data_port, uint16_t status_port,
                                             uint16_t discovery_port, prelix10_error** error);

/* ---- Printer setting and firmware --------------------------------------------------------------------- */

/* What an open printer offers beyond printing, and its firmware object. Both are reached from a printer
 * handle and are owned handles the caller releases; they stay usable after the printer handle is released
 * (operations on a printer that is gone fail with "Not opened."). In this section and the two below, any
 * completion may be NULL: the operation still runs. */
typedef struct prelix10_printer_setting prelix10_printer_setting;
typedef struct prelix10_printer_setting_firmware prelix10_printer_setting_firmware;

/* The steps an update reports. */
enum { PRELIX10_FIRMWARE_UPDATE_STEP_DOWNLOAD = 0, PRELIX10_FIRMWARE_UPDATE_STEP_TRANSMIT = 1 };

/* The update events. Each runs on the printer's queue and receives the table's context and a
 * handle of the firmware object that is borrowed for the event (releasing it does nothing; a table set
 * through it lasts only while the event runs, so NULL through it is the way to clear the events from inside
 * one). */
typedef struct prelix10_firmware_update_delegate {
    size_t size; /* sizeof(prelix10_firmware_update_delegate) */
    void* context;
    /* A step begins: PRELIX10_FIRMWARE_UPDATE_STEP_*. */
    void (*firmware_update_progress)(void* context, prelix10_printer_setting_firmware* firmware, int step);
    /* The printer has the new firmware. */
    void (*firmware_update_transmit_complete)(void* context, prelix10_printer_setting_firmware* firmware);
    /* The update failed; the error is borrowed. */
    void (*firmware_update_error_did_occur)(void* context, prelix10_printer_setting_firmware* firmware,
                                            const prelix10_error* error);
    /* Called once with context when the library is done with this table (see "Tables of callbacks" above);
     * NULL when nothing is to be done. */
    void (*release_context)(void* context);
} prelix10_firmware_update_delegate;

struct prelix10_printer;

/* The setting object the printer's last open made. *setting is NULL (and the call succeeds) before the
 * first open. */
PRELIX10_C_API int prelix10_printer_get_setting(const struct prelix10_printer* printer,
                                                prelix10_printer_setting** setting, prelix10_error** error);
PRELIX10_C_API void prelix10_printer_setting_release(prelix10_printer_setting* setting);
/* The firmware object; *firmware is NULL (and the call succeeds) for a model that has none. */
PRELIX10_C_API int prelix10_printer_setting_get_firmware(const prelix10_printer_setting* setting,
                                                         prelix10_printer_setting_firmware** firmware,
                                                         prelix10_error** error);
PRELIX10_C_API void prelix10_printer_setting_firmware_release(prelix10_printer_setting_firmware* firmware);

/* The version the printer last reported ("" before any read), as an owned string. */
PRELIX10_C_API int prelix10_printer_setting_firmware_get_current_version(
    const prelix10_printer_setting_firmware* firmware, char** version, prelix10_error** error);
PRELIX10_C_API int prelix10_printer_setting_firmware_set_current_version(
    prelix10_printer_setting_firmware* firmware, const char* version, prelix10_error** error);
/* The newest version the cloud service knows, as an owned string; NULL before a version check. */
PRELIX10_C_API int prelix10_printer_setting_firmware_get_latest_version(
    const prelix10_printer_setting_firmware* firmware, char** version, prelix10_error** error);
/* NULL clears it. */
PRELIX10_C_API int prelix10_printer_setting_firmware_set_latest_version(
    prelix10_printer_setting_firmware* firmware, const char* version, prelix10_error** error);
/* 1 when the model takes firmware updates, else 0. */
PRELIX10_C_API int prelix10_printer_setting_firmware_is_updatable(
    const prelix10_printer_setting_firmware* firmware, int* is_updatable, prelix10_error** error);
/* Sets the update events: the table is copied; NULL clears them. The events stay in force while this handle
 * lives: releasing it clears them, as a weakly held delegate goes with its owner. A change waits for the
 * old table's events under way on other threads unless it is made from a callback, and the old table's
 * release_context runs once the last of them has returned (see "Tables of callbacks" under Threads). */
PRELIX10_C_API int prelix10_printer_setting_firmware_set_update_delegate(
    prelix10_printer_setting_firmware* firmware, const prelix10_firmware_update_delegate* delegate,
    prelix10_error** error);

/* Asks the printer for the version it runs (an operation, unlike the property
 * prelix10_printer_setting_firmware_get_current_version, which gives what was last read); the completion
 * receives it, borrowed (it may be ""). */
PRELIX10_C_API int prelix10_printer_setting_firmware_read_current_version(
    prelix10_printer_setting_firmware* firmware, prelix10_string_completion completion, void* context,
    prelix10_error** error);
/* Reads the current version and asks the cloud service for the latest; on success both properties hold
 * them. The versions are not compared. */
PRELIX10_C_API int prelix10_printer_setting_firmware_check_versions(
    prelix10_printer_setting_firmware* firmware, prelix10_completion completion, void* context,
    prelix10_error** error);
/* Downloads the newest firmware and installs it; the steps go to the update events. It succeeds only once the
 * printer reports the new version. */
PRELIX10_C_API int prelix10_printer_setting_firmware_update(prelix10_printer_setting_firmware* firmware,
                                                            prelix10_completion completion, void* context,
                                                            prelix10_error** error);

/* The firmware cloud service, for the version checks and updates that start afterwards (process-wide).
 * The address is "https://host[:port]" without a trailing "/"; NULL or "" leaves none, and every check and
 * update then fails with code 8000 without sending anything. The CA file names the PEM file of the
 * authorities trusted for the service's certificate; NULL or "" trusts the system's store. Certificate
 * verification cannot be turned off. The diagnostic switch (1, the default, or 0) says whether an update
 * first uploads the printer's and this host's description to the service. */
PRELIX10_C_API int prelix10_firmware_cloud_set_service_url(const char* url, prelix10_error** error);
PRELIX10_C_API int prelix10_firmware_cloud_get_service_url(char** url, prelix10_error** error);
PRELIX10_C_API int prelix10_firmware_cloud_set_ca_file(const char* path, prelix10_error** error);
PRELIX10_C_API int prelix10_firmware_cloud_set_diagnostic_upload(int enabled, prelix10_error** error);
PRELIX10_C_API int prelix10_firmware_cloud_get_diagnostic_upload(int* enabled, prelix10_error** error);

/* ---- Setting devices and their discovery -------------------------------------------------------------- */

/* A printer or interface module opened for setting over its Bluetooth LE setting service. */
typedef struct prelix10_setting_device prelix10_setting_device;
typedef struct prelix10_setting_device_discovery_manager prelix10_setting_device_discovery_manager;

/* The bleRssi of a device without an advertisement. */
#define PRELIX10_SETTING_DEVICE_NO_RSSI (-127)

/* A closed device for the given connection: interface_type is the numeric interface type (3 is Bluetooth
 * LE, the only one a setting device opens), identifier its address. */
PRELIX10_C_API int prelix10_setting_device_create(int interface_type, const char* identifier,
                                                  int auto_switch_interface, prelix10_setting_device** device,
                                                  prelix10_error** error);
PRELIX10_C_API void prelix10_setting_device_release(prelix10_setting_device* device);

/* The connection settings: any of the outputs may be NULL; *identifier is an owned string. */
PRELIX10_C_API int prelix10_setting_device_get_connection_settings(const prelix10_setting_device* device,
                                                                   int* interface_type, char** identifier,
                                                                   int* auto_switch_interface,
                                                                   prelix10_error** error);
/* The timeouts, in milliseconds; a negative one is an argument error. */
PRELIX10_C_API int prelix10_setting_device_get_open_timeout(const prelix10_setting_device* device,
                                                            int* milliseconds, prelix10_error** error);
PRELIX10_C_API int prelix10_setting_device_set_open_timeout(prelix10_setting_device* device, int milliseconds,
                                                            prelix10_error** error);
PRELIX10_C_API int prelix10_setting_device_get_communication_timeout(const prelix10_setting_device* device,
                                                                     int* milliseconds,
                                                                     prelix10_error** error);
PRELIX10_C_API int prelix10_setting_device_set_communication_timeout(prelix10_setting_device* device,
                                                                     int milliseconds,
                                                                     prelix10_error** error);
/* The RSSI of the advertisement discovery saw; PRELIX10_SETTING_DEVICE_NO_RSSI without one. */
PRELIX10_C_API int prelix10_setting_device_get_ble_rssi(const prelix10_setting_device* device, int* rssi,
                                                        prelix10_error** error);
/* 1 between a successful open and the next close, else 0. */
PRELIX10_C_API int prelix10_setting_device_is_opened(const prelix10_setting_device* device, int* is_opened,
                                                     prelix10_error** error);

/* What is known of the device. *has_information is 0 when nothing is; then the model and emulation are 0 and
 * the texts NULL. model and emulation are the numeric model and emulation of the printer face. Any output
 * may be NULL; the texts are owned strings, NULL when absent. */
PRELIX10_C_API int prelix10_setting_device_get_information(const prelix10_setting_device* device,
                                                           int* has_information, int* model, int* emulation,
                                                           char** ble_address, char** ble_device_name,
                                                           prelix10_error** error);
/* A description of the device, as an owned string. */
PRELIX10_C_API int prelix10_setting_device_get_description(const prelix10_setting_device* device,
                                                           char** description, prelix10_error** error);

/* Opens the device: takes it exclusively, opens its setting service and identifies its model. */
PRELIX10_C_API int prelix10_setting_device_open(prelix10_setting_device* device,
                                                prelix10_completion completion, void* context,
                                                prelix10_error** error);
/* Closes it; never fails. */
PRELIX10_C_API int prelix10_setting_device_close(prelix10_setting_device* device,
                                                 prelix10_void_completion completion, void* context,
                                                 prelix10_error** error);
/* Writes size bytes (data may be NULL only when size is 0) within timeout milliseconds (not negative); the
 * bytes are copied. */
PRELIX10_C_API int prelix10_setting_device_write(prelix10_setting_device* device, const uint8_t* data,
                                                 size_t size, int timeout, prelix10_completion completion,
                                                 void* context, prelix10_error** error);
/* Reads what the device has sent, at most size bytes. */
PRELIX10_C_API int prelix10_setting_device_read(prelix10_setting_device* device, int size,
                                                prelix10_bytes_completion completion, void* context,
                                                prelix10_error** error);

/* The discovery events, on the discovery's threads. The manager is a handle borrowed for the event
 * (releasing it does nothing; a table set through it lasts only while the event runs); the device is an owned
 * handle of a device that is not opened, which the receiver releases. */
typedef struct prelix10_setting_device_discovery_delegate {
    size_t size; /* sizeof(prelix10_setting_device_discovery_delegate) */
    void* context;
    void (*manager_did_find)(void* context, prelix10_setting_device_discovery_manager* manager,
                             prelix10_setting_device* device);
    void (*manager_did_finish_discovery)(void* context, prelix10_setting_device_discovery_manager* manager);
    /* Called once with context when the library is done with this table (see "Tables of callbacks" above);
     * NULL when nothing is to be done. */
    void (*release_context)(void* context);
} prelix10_setting_device_discovery_delegate;

/* A discovery of the devices that offer the wireless LAN setting service, over the given interface types
 * (repeats dropped). Only Bluetooth LE (3) is supported: any other type fails with "Not Supported
 * interface.", an empty list with "Interface is not specified.". */
PRELIX10_C_API int prelix10_setting_device_discovery_manager_create(
    const int* interface_types, size_t count, prelix10_setting_device_discovery_manager** manager,
    prelix10_error** error);
/* Releasing the last handle stops a run. */
PRELIX10_C_API void prelix10_setting_device_discovery_manager_release(
    prelix10_setting_device_discovery_manager* manager);
/* Sets the events: the table is copied; NULL clears them. They stay in force while this handle lives:
 * releasing it clears them. A change waits for the old table's events under way on other threads unless it
 * is made from a callback, and the old table's release_context runs once the last of them has returned
 * (see "Tables of callbacks" under Threads). Once callbacks are cut off, a found device is not handed
 * out (no handle is made for it). */
PRELIX10_C_API int prelix10_setting_device_discovery_manager_set_delegate(
    prelix10_setting_device_discovery_manager* manager,
    const prelix10_setting_device_discovery_delegate* delegate, prelix10_error** error);
/* Milliseconds after which a run ends by itself; -1 for no limit, below -1 an argument error. */
PRELIX10_C_API int prelix10_setting_device_discovery_manager_get_discovery_time(
    const prelix10_setting_device_discovery_manager* manager, int64_t* milliseconds, prelix10_error** error);
PRELIX10_C_API int prelix10_setting_device_discovery_manager_set_discovery_time(
    prelix10_setting_device_discovery_manager* manager, int64_t milliseconds, prelix10_error** error);
/* 1 when a device found again in the same run is reported again. */
PRELIX10_C_API int prelix10_setting_device_discovery_manager_is_enabled_find_same_device(
    const prelix10_setting_device_discovery_manager* manager, int* enabled, prelix10_error** error);
PRELIX10_C_API int prelix10_setting_device_discovery_manager_set_is_enabled_find_same_device(
    prelix10_setting_device_discovery_manager* manager, int enabled, prelix10_error** error);
/* Starts a run: fails with "Bluetooth unavailable." or "Already started.". */
PRELIX10_C_API int prelix10_setting_device_discovery_manager_start_discovery(
    prelix10_setting_device_discovery_manager* manager, prelix10_error** error);
PRELIX10_C_API int prelix10_setting_device_discovery_manager_stop_discovery(
    prelix10_setting_device_discovery_manager* manager, prelix10_error** error);

/* ---- Wireless LAN setting ----------------------------------------------------------------------------- */

/* The wireless LAN mode: the ASCII digit the device uses. */
enum {
    PRELIX10_WLAN_MODE_UNKNOWN = 0x30,
    PRELIX10_WLAN_MODE_INFRASTRUCTURE = 0x31,
    PRELIX10_WLAN_MODE_ACCESS_POINT = 0x32
};

/* The wireless LAN security types, in case order. */
enum {
    PRELIX10_WLAN_SECURITY_TYPE_UNKNOWN = 0,
    PRELIX10_WLAN_SECURITY_TYPE_OPEN = 1,
    PRELIX10_WLAN_SECURITY_TYPE_WPA_PERSONAL = 2,
    PRELIX10_WLAN_SECURITY_TYPE_WPA2_PERSONAL = 3,
    PRELIX10_WLAN_SECURITY_TYPE_WPA3_SAE = 4,
    PRELIX10_WLAN_SECURITY_TYPE_AUTO = 5
};

/* "unknown", "infrastructure", "accessPoint"; NULL for any other value. Static. */
PRELIX10_C_API const char* prelix10_wlan_mode_description(int mode);
/* "unknown", "open", "wpaPersonal", "wpa2Personal", "wpa3SAE", "auto"; NULL for any other value. Static. */
PRELIX10_C_API const char* prelix10_wlan_security_type_description(int security_type);
/* The bytes the device uses for a security type (one zero byte for unknown, "10" for auto); *bytes is
 * static. */
PRELIX10_C_API int prelix10_wlan_security_type_raw_value(int security_type, const uint8_t** bytes,
                                                         size_t* size, prelix10_error** error);
/* The security type whose bytes equal these; unknown for any other sequence. data may be NULL when size is 0.
 */
PRELIX10_C_API int prelix10_wlan_security_type_from_raw_value(const uint8_t* data, size_t size,
                                                              int* security_type, prelix10_error** error);

/* The access point the device shall join. The strings are the caller's; they are copied by the call.
 * Begins with its size (see prelix10_spool_job_settings); past size: ssid and password "", security_type 0
 * (unknown), and wlan_mode 0, which is no mode, so a call then fails with an argument error. */
typedef struct prelix10_ap_info {
    size_t size;   /* sizeof(prelix10_ap_info) */
    int wlan_mode; /* PRELIX10_WLAN_MODE_* */
    const char* ssid;
    int security_type; /* PRELIX10_WLAN_SECURITY_TYPE_* */
    const char* password;
} prelix10_ap_info;

/* One access point a scan found. */
typedef struct prelix10_found_ap_info {
    const char* ssid;
    const char* bssid;
    int channel;
    int rssi;
    const char* security; /* the device's own text */
} prelix10_found_ap_info;

/* What the device reports of its wireless state. The is_passed_* fields are 1 or 0. */
typedef struct prelix10_current_wlan_info {
    const char* ssid;
    int mode; /* PRELIX10_WLAN_MODE_* */
    int channel;
    const char* bssid;
    int security_type; /* PRELIX10_WLAN_SECURITY_TYPE_* */
    int rssi;
    int is_passed_ssid;
    int is_passed_security_type;
    int is_passed_security_key;
} prelix10_current_wlan_info;

/* The state of the wireless LAN that a device advertises. Each field is 1 or 0. */
typedef struct prelix10_wlan_setting_service_status {
    int is_infrastructure_mode;
    int is_connected_wired_lan;
    int is_wlan_disabled;
    int is_ap_connection_succeeded;
} prelix10_wlan_setting_service_status;

/* Descriptions of the values ("ssid : shop, ..."), as owned strings. */
PRELIX10_C_API int prelix10_ap_info_get_description(const prelix10_ap_info* ap_info, char** description,
                                                    prelix10_error** error);
PRELIX10_C_API int prelix10_found_ap_info_get_description(const prelix10_found_ap_info* found,
                                                          char** description, prelix10_error** error);
PRELIX10_C_API int prelix10_current_wlan_info_get_description(const prelix10_current_wlan_info* info,
                                                              char** description, prelix10_error** error);

/* info is borrowed; NULL on failure. */
typedef void (*prelix10_current_wlan_info_completion)(void* context, const prelix10_current_wlan_info* info,
                                                      const prelix10_error* error);
/* list and its strings are borrowed; list is NULL only on failure (an empty scan gives a non-NULL list and a
 * count of 0). */
typedef void (*prelix10_found_ap_info_completion)(void* context, const prelix10_found_ap_info* list,
                                                  size_t count, const prelix10_error* error);

/* Sets up a device's wireless LAN. Opened, closed, read and written as a setting device through the handle
 * prelix10_wlan_setting_get_setting_device gives. */
typedef struct prelix10_wlan_setting prelix10_wlan_setting;

PRELIX10_C_API int prelix10_wlan_setting_create(int interface_type, const char* identifier,
                                                int auto_switch_interface, prelix10_wlan_setting** setting,
                                                prelix10_error** error);
/* From a discovered device: its connection settings and information, with the default timeouts. The device is
 * not changed. */
PRELIX10_C_API int prelix10_wlan_setting_create_from_setting_device(const prelix10_setting_device* device,
                                                                    prelix10_wlan_setting** setting,
                                                                    prelix10_error** error);
PRELIX10_C_API void prelix10_wlan_setting_release(prelix10_wlan_setting* setting);
/* The same object as a setting device, as an owned handle: open, close, timeouts, read and write. */
PRELIX10_C_API int prelix10_wlan_setting_get_setting_device(const prelix10_wlan_setting* setting,
                                                            prelix10_setting_device** device,
                                                            prelix10_error** error);
/* The status the device advertised; *has_status is 0 (and *status untouched) when it announced none. */
PRELIX10_C_API int prelix10_wlan_setting_get_service_status(const prelix10_wlan_setting* setting,
                                                            int* has_status,
                                                            prelix10_wlan_setting_service_status* status,
                                                            prelix10_error** error);

/* The four operations take the communication timeout as it is when they are called. */
PRELIX10_C_API int prelix10_wlan_setting_init_setting(prelix10_wlan_setting* setting,
                                                      prelix10_completion completion, void* context,
                                                      prelix10_error** error);
PRELIX10_C_API int prelix10_wlan_setting_load_current_info(prelix10_wlan_setting* setting,
                                                           prelix10_current_wlan_info_completion completion,
                                                           void* context, prelix10_error** error);
/* A mode or security type outside the constants fails with an argument error; NULL strings count as "". */
PRELIX10_C_API int prelix10_wlan_setting_setup_connection(prelix10_wlan_setting* setting,
                                                          const prelix10_ap_info* ap_info,
                                                          prelix10_completion completion, void* context,
                                                          prelix10_error** error);
PRELIX10_C_API int prelix10_wlan_setting_fetch_nearby_access_point_info(
    prelix10_wlan_setting* setting, prelix10_found_ap_info_completion completion, void* context,
    prelix10_error** error);

/* ---- The library: version, names of values, logging, the LAN's networks ---------------------------- */

/* The version of the library loaded at run time, in the form of PRELIX10_VERSION_NUM:
 * (major << 16) | (minor << 8) | patch. Equal to PRELIX10_VERSION_NUM when the program runs with the library
 * whose headers it was built with. */
PRELIX10_C_API int prelix10_version_number(void);

/* The detail codes an error record carries as detail_code (user info "PRELIX10ErrorDetailErrorCodeKey"). */
enum {
    PRELIX10_ERROR_DETAIL_NONE = 0,
    PRELIX10_ERROR_DETAIL_DEVICE_HAS_ERROR = 1000,
    PRELIX10_ERROR_DETAIL_PRINTER_HOLDING_PAPER = 1001,
    PRELIX10_ERROR_DETAIL_PRINTING_TIMEOUT = 1002,
    PRELIX10_ERROR_DETAIL_BLUETOOTH_UNAVAILABLE = 2000,
    PRELIX10_ERROR_DETAIL_NETWORK_UNAVAILABLE = 2001,
    PRELIX10_ERROR_DETAIL_BLUETOOTH_LE_DEVICE_IS_NOT_PAIRED = 2003,
    PRELIX10_ERROR_DETAIL_SPOOLER_IS_DISABLED = 3000,
    PRELIX10_ERROR_DETAIL_SPOOLER_BUFFER_IS_NOT_ENOUGH = 3001,
    PRELIX10_ERROR_DETAIL_SPOOLER_JOB_ID_NOT_EXISTS = 3002,
    PRELIX10_ERROR_DETAIL_INVALID_PASSWORD = 4000,
    PRELIX10_ERROR_DETAIL_NEED_TO_CHANGE_PASSWORD = 4001,
    PRELIX10_ERROR_DETAIL_JSON_FORMAT_ERROR = 5000,
    PRELIX10_ERROR_DETAIL_ORVO_CONFIGURATION_FORMAT_ERROR = 6000,
    PRELIX10_ERROR_DETAIL_ORVO_CONFIGURATION_PARAMETER_ERROR = 6001,
    PRELIX10_ERROR_DETAIL_ORVO_CONFIGURATION_SPECIFIED_FILE_ERROR = 6002,
    PRELIX10_ERROR_DETAIL_INVALID_TEMPLATE = 7000,
    PRELIX10_ERROR_DETAIL_COULD_NOT_CONNECT_TO_SERVER = 8000,
    PRELIX10_ERROR_DETAIL_SERVER_URL_ERROR = 8001,
    PRELIX10_ERROR_DETAIL_SERVER_REQUEST_PARAMETER_ERROR = 8002,
    PRELIX10_ERROR_DETAIL_SERVER_AUTHENTICATION_ERROR = 8003
};

/* The names the library gives its values, in the manner of strerror: each is a static text that is never
 * released and costs no allocation, and each is NULL for a value the library does not define.
 * prelix10_error_kind_name: the kind of an error record's code (PRELIX10_ERROR_*), e.g. "argument",
 * "badResponse", "unsupportedModel". prelix10_error_detail_name: a detail code (PRELIX10_ERROR_DETAIL_*),
 * e.g. "bluetoothLeDeviceIsNotPaired" for 2003, "none" for 0. */
PRELIX10_C_API const char* prelix10_error_kind_name(int code);
PRELIX10_C_API const char* prelix10_error_detail_name(int detail);

/* The printer models, as prelix10_printer_get_model gives them. */
enum {
    PRELIX10_MODEL_UNKNOWN = 0,
    PRELIX10_MODEL_HARLO219KK = 1,
    PRELIX10_MODEL_HARLO399KK = 2,
    PRELIX10_MODEL_HARLO499KK = 3,
    PRELIX10_MODEL_ZUNEL59 = 4,
    PRELIX10_MODEL_HARLO599ROP = 5,
    PRELIX10_MODEL_HARLO599KKKY = 6,
    PRELIX10_MODEL_HARLO599KKKROP = 7,
    PRELIX10_MODEL_HARLO599KKKJK = 8,
    PRELIX10_MODEL_HARLO599KKKH = 9,
    PRELIX10_MODEL_HARLO599KZ_XW = 10,
    PRELIX10_MODEL_HARLO599KZ = 11,
    PRELIX10_MODEL_ROVAN = 12,
    PRELIX10_MODEL_TELVA_7 = 13,
    PRELIX10_MODEL_TELVA_6 = 14,
    PRELIX10_MODEL_GINOR_7 = 15,
    PRELIX10_MODEL_GINOR_6 = 16,
    PRELIX10_MODEL_WEXAL_X759K = 17,
    PRELIX10_MODEL_WEXAL_X769K = 18,
    PRELIX10_MODEL_WEXAL_D699K = 19,
    PRELIX10_MODEL_WEXAL_D899K = 20,
    PRELIX10_MODEL_WEXAL_R799 = 21,
    PRELIX10_MODEL_WEXAL_R699 = 22,
    PRELIX10_MODEL_KELTO59KK = 23,
    PRELIX10_MODEL_KELTO59 = 24,
    PRELIX10_MODEL_HARLO986 = 25,
    PRELIX10_MODEL_DALIX399 = 26,
    PRELIX10_MODEL_VORNE199 = 27,
    PRELIX10_MODEL_FENUR_QEL = 28
};

/* The command languages, as prelix10_printer_get_emulation gives them. */
enum {
    PRELIX10_EMULATION_UNKNOWN = 0,
    PRELIX10_EMULATION_ORVO_LINE = 1,
    PRELIX10_EMULATION_ORVO_DOT = 2,
    PRELIX10_EMULATION_ORVO_GRAPHIC = 3,
    PRELIX10_EMULATION_KESTRIN = 4,
    PRELIX10_EMULATION_ESC_POS = 5,
    PRELIX10_EMULATION_ESC_POS_MOBILE = 6
};

/* A model's name, e.g. "harlo599KZ" (the text prelix10_printer_get_model_name gives), and an emulation's,
 * e.g. "escPos". Static, never released; NULL for a value that is no model or emulation. */
PRELIX10_C_API const char* prelix10_model_name(int model);
PRELIX10_C_API const char* prelix10_emulation_name(int emulation);

/* The job_state of a prelix10_spool_job_status. */
enum {
    PRELIX10_JOB_STATE_UNKNOWN = 0,
    PRELIX10_JOB_STATE_ACCEPTED = 1,
    PRELIX10_JOB_STATE_PRINT_FAILED_BY_TIMEOUT_BEFORE_PRINTING = 2,
    PRELIX10_JOB_STATE_PRINTING = 3,
    PRELIX10_JOB_STATE_WAITING_PAPER_TAKEN = 4,
    PRELIX10_JOB_STATE_WAITING_PRINTER_READY = 5,
    PRELIX10_JOB_STATE_PRINT_SUCCEEDED = 6,
    PRELIX10_JOB_STATE_PRINT_FAILED_BY_PRINTER_ERROR = 7,
    PRELIX10_JOB_STATE_PRINT_FAILED_BY_TIMEOUT = 8,
    PRELIX10_JOB_STATE_PRINT_FAILED_BY_POWER_OFF = 9
};

/* The job_received_interface of a prelix10_spool_job_status: how the printer received the job. */
enum {
    PRELIX10_JOB_RECEIVED_INTERFACE_UNKNOWN = 0,
    PRELIX10_JOB_RECEIVED_INTERFACE_USB_PRINTER_CLASS = 1,
    PRELIX10_JOB_RECEIVED_INTERFACE_USB_AOA = 2,
    PRELIX10_JOB_RECEIVED_INTERFACE_USB_IAP = 3,
    PRELIX10_JOB_RECEIVED_INTERFACE_BLUETOOTH = 4,
    PRELIX10_JOB_RECEIVED_INTERFACE_LAN = 5,
    PRELIX10_JOB_RECEIVED_INTERFACE_CLOUD_KESTRIN = 6,
    PRELIX10_JOB_RECEIVED_INTERFACE_WEB_KESTRIN = 7,
    PRELIX10_JOB_RECEIVED_INTERFACE_QVTD = 8
};

/* The library's log, process-wide. It is off until switched on; while on, the operations write their lines
 * (calls, bytes sent and received, errors) into text files named "log_<local time>.txt" in the log
 * directory: a new file every 10 MiB, the oldest deleted once there are ten.
 * The level: PRELIX10_LOG_LEVEL_OFF writes nothing, PRELIX10_LOG_LEVEL_ALL every line; any other value fails
 * with an argument error. */
enum { PRELIX10_LOG_LEVEL_OFF = 0, PRELIX10_LOG_LEVEL_ALL = 1 };
PRELIX10_C_API int prelix10_log_set_level(int level, prelix10_error** error);
PRELIX10_C_API int prelix10_log_get_level(int* level, prelix10_error** error);
/* The log directory. By default it is "logs" in the library's private directory ($PRELIX10_PRIVATE_DIR, else
 * $XDG_DATA_HOME/prelix10, else ~/.local/share/prelix10). Setting it makes the directory (with its parents)
 * when missing and writes every later line there; lines already written stay where they are. NULL, "" or
 * a path that cannot be made a directory fails with an argument error and changes nothing.
 * prelix10_log_get_directory: *path receives an owned copy (prelix10_string_release), or NULL when the log
 * has no directory (no private directory could be had and none was set). */
PRELIX10_C_API int prelix10_log_set_directory(const char* path, prelix10_error** error);
PRELIX10_C_API int prelix10_log_get_directory(char** path, prelix10_error** error);

/* Undoes prelix10_lan_use_loopback: the LAN layer of this process uses the system's networks again,
 * discovery requests go to their broadcast addresses, and printers are reached on the default ports (TCP
 * 9100 for data and 9101 for status, UDP 22222 for discovery). Already open printers keep their
 * connections. */
PRELIX10_C_API int prelix10_lan_use_system_networks(prelix10_error** error);

/* The template extension of a printer builder (a part of a template document, see
 * prelix10_printer_set_template and the README's section "Templates"). With enable_array_field_data not 0,
 * the builder's part of the document is repeated once for each element of the field data's array that its
 * specifiers name (${items.name} reads "name" of each element of "items"); with 0 it is expanded once, as
 * without the extension. The extension goes into the document when the builder is added to a document
 * builder: set it before prelix10_document_builder_add_printer. */
PRELIX10_C_API int prelix10_printer_builder_set_template_extension(prelix10_printer_builder* builder,
                                                                   int enable_array_field_data,
                                                                   prelix10_error** error);

#ifdef __cplusplus
}
#endif

#endif /* PRELIX10_H */
