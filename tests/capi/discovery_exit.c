/* discovery_exit [--data-port N] [--status-port N] [--discovery-port N]
 *
 * A C program that finds a printer on the LAN (on loopback, with the given ports), releases everything it
 * was given and exits: what a service does at start, run under valgrind's leak check. The found printer's
 * model is identified from its discovery reply, so the model tables are built; the run is released once
 * such a printer was found. Every wait is bounded; the exit status is 0 when a printer of a known model
 * was found.
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "prelix10/capi/prelix10.h"

typedef struct run {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int finished;
    int found;
    int identified; /* found printers whose model is known */
} run;

static void on_found(void* context, prelix10_discovery* discovery, prelix10_printer* printer) {
    run* r = (run*)context;
    char* model = NULL;
    (void)discovery;
    prelix10_printer_get_model_name(printer, &model, NULL);
    pthread_mutex_lock(&r->mutex);
    ++r->found;
    if (model != NULL && strcmp(model, "unknown") != 0) ++r->identified;
    pthread_cond_broadcast(&r->condition);
    pthread_mutex_unlock(&r->mutex);
    prelix10_string_release(model);
    prelix10_printer_release(printer);
}

static void on_finished(void* context, prelix10_discovery* discovery) {
    run* r = (run*)context;
    (void)discovery;
    pthread_mutex_lock(&r->mutex);
    r->finished = 1;
    pthread_cond_broadcast(&r->condition);
    pthread_mutex_unlock(&r->mutex);
}

int main(int argc, char** argv) {
    int data_port = 0, status_port = 0, discovery_port = 0;
    int interfaces[1] = {PRELIX10_INTERFACE_LAN};
    prelix10_discovery_delegate delegate;
    prelix10_discovery* discovery = NULL;
    prelix10_error* error = NULL;
    struct timespec deadline;
    run r;
    int i, finished, found, identified;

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
        fprintf(stderr, "usage: discovery_exit [--data-port N] [--status-port N] [--discovery-port N]\n");
        return 2;
    }
    prelix10_lan_use_loopback((uint16_t)data_port, (uint16_t)status_port, (uint16_t)discovery_port, NULL);
    memset(&r, 0, sizeof r);
    pthread_mutex_init(&r.mutex, NULL);
    pthread_cond_init(&r.condition, NULL);

    if (prelix10_discovery_create(interfaces, 1, &discovery, &error) != PRELIX10_OK) {
        fprintf(stderr, "discovery: %s\n", error ? error->message : "?");
        prelix10_error_release(error);
        return 1;
    }
    memset(&delegate, 0, sizeof delegate);
    delegate.size = sizeof delegate;
    delegate.context = &r;
    delegate.did_find_printer = on_found;
    delegate.did_finish_discovery = on_finished;
    prelix10_discovery_set_delegate(discovery, &delegate, NULL);
    prelix10_discovery_set_time(discovery, 30000, NULL);
    if (prelix10_discovery_start(discovery, &error) != PRELIX10_OK) {
        fprintf(stderr, "discovery: %s\n", error ? error->message : "?");
        prelix10_error_release(error);
        prelix10_discovery_release(discovery);
        return 1;
    }
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 60;
    pthread_mutex_lock(&r.mutex);
    while (!r.finished && r.identified == 0 &&
           pthread_cond_timedwait(&r.condition, &r.mutex, &deadline) != ETIMEDOUT) {
    }
    finished = r.finished;
    pthread_mutex_unlock(&r.mutex);
    /* The release stops the run; its events end with it, and then the counts are the program's alone. */
    prelix10_discovery_release(discovery);
    found = r.found;
    identified = r.identified;
    pthread_mutex_destroy(&r.mutex);
    pthread_cond_destroy(&r.condition);
    printf("discovery %s: %d found, %d of a known model\n", finished ? "ended" : "stopped", found,
           identified);
    return identified > 0 ? 0 : 1;
}
