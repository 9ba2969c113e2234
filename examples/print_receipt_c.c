/* print_receipt_c [--data-port N] [--status-port N] [--discovery-port N]
 *
 * The C interface end to end: finds a printer on the LAN, builds a receipt with the builder functions,
 * opens the printer, prints the receipt, reads the status and closes. Given ports, the LAN layer is kept
 * on loopback (127.0.0.1) with those ports, for a printer that runs on this host, such as
 *
 *   prelix10-virtual-printer --discovery-port 0
 *
 * whose first line tells the ports. Every wait is bounded; the exit status is 0 when all went well.
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "prelix10/capi/prelix10.h"

/* One operation's outcome, handed from the library's thread to main. */
typedef struct waiter {
    /* Guards done, error, status and found, which the library's callbacks write and main reads. */
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int done;
    prelix10_error* error; /* a copy of the completion's error, or NULL */
    /* Set by on_status to a copy that main releases after reading the flags. */
    prelix10_status* status;
    /* The first printer reported by discovery; the waiter holds its handle until main takes it. */
    prelix10_printer* found;
} waiter;

static void waiter_init(waiter* w) {
    /* Zeroing first leaves done at 0 and error, status and found NULL before the mutex and
       condition are set up. */
    memset(w, 0, sizeof *w);
    pthread_mutex_init(&w->mutex, NULL);
    pthread_cond_init(&w->condition, NULL);
}

/* Called before each operation so that the done flag and the error of the previous one are not
   mistaken for the new one's; status and found are left as they are. */
static void waiter_reset(waiter* w) {
    pthread_mutex_lock(&w->mutex);
    w->done = 0;
    prelix10_error_release(w->error);
    w->error = NULL;
    pthread_mutex_unlock(&w->mutex);
}

static void waiter_finish(waiter* w, const prelix10_error* error) {
    pthread_mutex_lock(&w->mutex);
    /* The error is borrowed for the callback only: keep a copy. */
    if (error != NULL) w->error = prelix10_error_copy(error);
    w->done = 1;
    /* done is set and broadcast under the mutex, so a waiter_wait that is between its check and
       its sleep cannot miss the wakeup. */
    pthread_cond_broadcast(&w->condition);
    pthread_mutex_unlock(&w->mutex);
}

/* 1 when the operation ended within the time, 0 on timeout. */
static int waiter_wait(waiter* w, int seconds) {
    struct timespec deadline;
    int ok;
    /* pthread_cond_timedwait takes an absolute deadline on the realtime clock by default, so the
       deadline is "now" plus the given number of seconds. */
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += seconds;
    pthread_mutex_lock(&w->mutex);
    /* The loop rechecks done after every wakeup, because wakeups can be spurious; only ETIMEDOUT
       ends it early. */
    while (!w->done) {
        if (pthread_cond_timedwait(&w->condition, &w->mutex, &deadline) == ETIMEDOUT) break;
    }
    /* done is read again under the lock, so a completion that lands just as the time runs out
       still counts as success. */
    ok = w->done;
    pthread_mutex_unlock(&w->mutex);
    return ok;
}

/* Returns 1 when there is an error, so calls can be chained inside the conditions in main. */
static int report(const char* what, const prelix10_error* error) {
    if (error == NULL) return 0;
    fprintf(stderr, "%s: %s (domain %s, code %d, detail %d)\n", what, error->message, error->domain,
            error->code, error->detail_code);
    return 1;
}

/* Serves as the completion for both open and print. */
static void on_done(void* context, const prelix10_error* error) {
    waiter_finish((waiter*)context, error);
}

/* The close callback carries no error, so it finishes the waiter with NULL. */
static void on_closed(void* context) {
    waiter_finish((waiter*)context, NULL);
}

static void on_status(void* context, const prelix10_status* status, const prelix10_error* error) {
    waiter* w = (waiter*)context;
    /* The status too is borrowed: keep a handle of our own. */
    if (status != NULL) w->status = prelix10_status_copy(status, NULL);
    waiter_finish(w, error);
}

static void on_found(void* context, prelix10_discovery* discovery, prelix10_printer* printer) {
    waiter* w = (waiter*)context;
    char* identifier = NULL;
    char* model = NULL;
    (void)discovery;
    /* Both strings are printed with "?" when missing and then released, since this callback owns
       them. */
    prelix10_printer_get_identifier(printer, &identifier, NULL);
    prelix10_printer_get_model_name(printer, &model, NULL);
    printf("found %s: model %s\n", identifier ? identifier : "?", model ? model : "?");
    prelix10_string_release(identifier);
    prelix10_string_release(model);
    /* Discovery can report several printers; found is checked and written under the mutex, so only
       the first one is kept. */
    pthread_mutex_lock(&w->mutex);
    if (w->found == NULL) {
        w->found = printer; /* the handle is ours */
        printer = NULL;
    }
    pthread_mutex_unlock(&w->mutex);
    /* Setting printer to NULL above keeps the kept handle from being released here; every later
       printer is released. */
    prelix10_printer_release(printer);
}

static void on_finished(void* context, prelix10_discovery* discovery) {
    (void)discovery;
    /* Ends the wait in main once the discovery run stops. */
    waiter_finish((waiter*)context, NULL);
}

/* The receipt, as a command document; NULL on failure. */
static char* build_receipt(void) {
    prelix10_printer_builder* p = NULL;
    prelix10_document_builder* d = NULL;
    prelix10_error* error = NULL;
    char* commands = NULL;
    uint8_t logo[16 * 8];
    int i;
    int failed = 0;
    /* If the document builder cannot be created, the printer builder, which may already exist, is
       released and NULL is returned. */
    if (prelix10_printer_builder_create(&p, &error) != PRELIX10_OK ||
        prelix10_document_builder_create(&d, &error) != PRELIX10_OK) {
        report("build", error);
        prelix10_printer_builder_release(p);
        return NULL;
    }
    /* The 128 bytes form 8 rows of 16 bytes: in each row the first 8 bytes are 0x00 and the last 8
       are 0xFF, for example i = 3 gives 0x00 and i = 12 gives 0xFF. */
    for (i = 0; i < 16 * 8; ++i) logo[i] = (uint8_t)((i % 16) < 8 ? 0x00 : 0xFF); /* two bands */
    /* Each result is ORed into failed, and the commands are fetched only if the OR of all results
       is 0; the later steps still run after a failure. */
    failed |= prelix10_printer_builder_style_alignment(p, PRELIX10_ALIGNMENT_CENTER, &error);
    failed |= prelix10_printer_builder_action_print_image(p, logo, 16, 8, 64, 0, 127, &error);
    failed |= prelix10_printer_builder_style_bold(p, 1, &error);
    /* The title is magnified 2 by 2 and then set back to 1 by 1, in the same way as bold. */
    failed |= prelix10_printer_builder_style_magnification(p, 2, 2, &error);
    failed |= prelix10_printer_builder_action_print_text(p, "Corner Cafe\n", &error);
    failed |= prelix10_printer_builder_style_magnification(p, 1, 1, &error);
    failed |= prelix10_printer_builder_style_bold(p, 0, &error);
    failed |= prelix10_printer_builder_style_alignment(p, PRELIX10_ALIGNMENT_LEFT, &error);
    failed |= prelix10_printer_builder_action_print_text(p, "Espresso            2.40\n", &error);
    failed |= prelix10_printer_builder_action_print_text(p, "Croissant           1.90\n", &error);
    failed |= prelix10_printer_builder_style_underline(p, 1, &error);
    failed |= prelix10_printer_builder_action_print_text(p, "Total               4.30\n", &error);
    failed |= prelix10_printer_builder_style_underline(p, 0, &error);
    failed |= prelix10_printer_builder_style_alignment(p, PRELIX10_ALIGNMENT_CENTER, &error);
    failed |= prelix10_printer_builder_action_print_barcode(p, "ORDER-0042", PRELIX10_BARCODE_CODE39, 10.0, 1,
                                                            &error);
    failed |= prelix10_printer_builder_action_print_qr_code(p, "https://example.com/r/0042",
                                                            PRELIX10_QR_LEVEL_M, 4, &error);
    failed |= prelix10_printer_builder_action_feed(p, 3.0, &error);
    failed |= prelix10_printer_builder_action_cut(p, PRELIX10_CUT_PARTIAL, &error);
    failed |= prelix10_document_builder_add_printer(d, p, &error);
    failed |= prelix10_document_builder_add_drawer_open(d, PRELIX10_DRAWER_1, 200, &error);
    /* On any failure commands stays NULL, which the caller takes as the failure signal. */
    if (!failed) prelix10_document_builder_get_commands(d, &commands, &error);
    if (error != NULL) report("build", error);
    prelix10_error_release(error);
    /* The builders are released once the commands are taken; the returned string belongs to the
       caller, which releases it with prelix10_string_release. */
    prelix10_document_builder_release(d);
    prelix10_printer_builder_release(p);
    return commands;
}

int main(int argc, char** argv) {
    int data_port = 0, status_port = 0, discovery_port = 0;
    int interfaces[1] = {PRELIX10_INTERFACE_LAN};
    prelix10_discovery_delegate delegate;
    prelix10_discovery* discovery;
    prelix10_printer* printer;
    prelix10_status_flags flags;
    prelix10_error* error = NULL;
    waiter w;
    char* receipt;
    int i, failed = 0;

    /* Options come as pairs; the loop stops when no value follows, so a lone trailing argument
       leaves i below argc. For example, with "--data-port 9100 extra" argc is 4, i ends at 3 and
       the usage is printed. */
    for (i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--data-port") == 0)
            data_port = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--status-port") == 0)
            status_port = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--discovery-port") == 0)
            discovery_port = atoi(argv[i + 1]);
        else
            break;
    }
    if (i != argc) {
        fprintf(stderr, "usage: print_receipt_c [--data-port N] [--status-port N] [--discovery-port N]\n");
        return 2;
    }
    printf("prelix10 %s\n", prelix10_version());
    /* Any nonzero port switches the LAN layer to loopback, and ports left at 0 are passed as 0. */
    if (data_port || status_port || discovery_port) {
        prelix10_lan_use_loopback((uint16_t)data_port, (uint16_t)status_port, (uint16_t)discovery_port, NULL);
    }
    waiter_init(&w);

    /* Discovery: the first printer found is kept; the run ends by itself after three seconds. */
    if (prelix10_discovery_create(interfaces, 1, &discovery, &error) != PRELIX10_OK)
        return report("discovery", error);
    /* Zeroing leaves every callback that is not set here NULL. */
    memset(&delegate, 0, sizeof delegate);
    delegate.size = sizeof delegate; /* the library reads only the fields this covers */
    delegate.context = &w;
    delegate.did_find_printer = on_found;
    delegate.did_finish_discovery = on_finished;
    /* The delegate is set before discovery starts, so no printer is reported before there is a
       callback to receive it. */
    prelix10_discovery_set_delegate(discovery, &delegate, NULL);
    prelix10_discovery_set_time(discovery, 3000, NULL);
    if (prelix10_discovery_start(discovery, &error) != PRELIX10_OK) return report("discovery", error);
    /* After 20 s the program goes on with whatever was found; the found handle lives in the waiter
       and outlasts the discovery released below. */
    if (!waiter_wait(&w, 20)) fprintf(stderr, "discovery: no end within 20 s\n");
    prelix10_discovery_release(discovery);
    printer = w.found;
    if (printer == NULL) {
        fprintf(stderr, "no printer found\n");
        return 1;
    }

    /* The receipt is built only after a printer has been found. */
    receipt = build_receipt();
    if (receipt == NULL) return 1;
    printf("receipt: %zu bytes of command document\n", strlen(receipt));

    waiter_reset(&w);
    prelix10_printer_open(printer, on_done, &w, NULL);
    /* A timeout or an error sets failed; print and status are then skipped, but close still runs
       below. */
    if (!waiter_wait(&w, 30) || report("open", w.error)) failed = 1;

    if (!failed) {
        waiter_reset(&w);
        prelix10_printer_print_command(printer, receipt, on_done, &w, NULL);
        if (!waiter_wait(&w, 60) || report("print", w.error))
            failed = 1;
        else
            printf("printed\n");
    }
    if (!failed) {
        waiter_reset(&w);
        prelix10_printer_read_status(printer, on_status, &w, NULL);
        /* The || chain reads the flags only when the wait ended in time and no error came back. */
        if (!waiter_wait(&w, 30) || report("status", w.error) ||
            prelix10_status_get_flags(w.status, &flags, &error) != PRELIX10_OK) {
            failed = 1;
        } else {
            printf(
                "status: hasError=%d coverOpen=%d paperEmpty=%d paperNearEmpty=%d drawerOpenCloseSignal=%d\n",
                flags.has_error, flags.cover_open, flags.paper_empty, flags.paper_near_empty,
                flags.drawer_open_close_signal);
        }
        prelix10_status_release(w.status);
    }

    /* Close runs whether or not the earlier steps failed; its callback carries no error, so only a
       timeout counts here. */
    waiter_reset(&w);
    prelix10_printer_close(printer, on_closed, &w, NULL);
    if (!waiter_wait(&w, 30)) failed = 1;
    /* This last reset releases any error still stored in the waiter before the handles and the
       synchronization objects are destroyed. */
    waiter_reset(&w);
    prelix10_printer_release(printer);
    prelix10_string_release(receipt);
    prelix10_error_release(error);
    pthread_mutex_destroy(&w.mutex);
    pthread_cond_destroy(&w.condition);
    /* The exit status is 0 when every step succeeded and 1 otherwise. */
    return failed;
}
