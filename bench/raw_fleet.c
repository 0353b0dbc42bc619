/* The yardstick of bench/apply_bench.sh: every printer of the family on the bus written, restarted
 * and read back side by side by a minimal C client: one libusb context, one thread per printer
 * that waits for its transfers while one event thread runs them, and one hot-plug callback that
 * sees each printer leave and come back.
 *
 *   raw_fleet WIRE_LOG
 *
 * WIRE_LOG is what printer-sim --wire-log writes for one printer; its requests (">") are sent to
 * each printer in order, up to the restart request ("power_reset") in one session, the rest in a
 * second session once the printer is back. Prints fleet_ms=... from the start of libusb to the last
 * close. Fails (exit 1) when a printer is missing, does not come back or an answer is not whole. */

#include <libusb.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "raw_client.h"

enum {
  kTimeoutMs = 2000,
  kBackTimeoutS = 10,
  kMaxRequests = 64,
  kMaxAnswer = 1024,
  kMaxPrinters = 256,
  kMaxPorts = 8
};
static const unsigned char kEndpointIn = 0x81;
static const unsigned char kEndpointOut = 0x01;
static const char kRestartName[] = "power_reset";

struct printer {
  uint8_t bus;
  uint8_t ports[kMaxPorts];
  int port_count;
  libusb_device* device; /* referenced; replaced when the printer comes back */
  int left;
  int back;
  pthread_t thread;
  struct libusb_transfer* transfer;
  int transferred;
  pthread_cond_t done;
};

static struct request requests[kMaxRequests];
static int request_count;
static int restart_index = -1; /* the restart request; the second session starts after it */
static struct printer printers[kMaxPrinters];
static int printer_count;
static libusb_context* context;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static volatile int events_running = 1;

static void fail(const char* what) {
  fprintf(stderr, "raw_fleet: %s\n", what);
  exit(1);
}

static void read_requests(const char* path) {
  FILE* log = fopen(path, "r");
  if (log == NULL) fail("cannot read the wire log");
  char line[1024];
  while (fgets(line, sizeof line, log) != NULL) {
    struct request request;
    if (!parse_request(line, &request)) continue;
    if (request_count == kMaxRequests) fail("more requests than the client holds");
    const size_t name = sizeof kRestartName - 1;
    for (int i = 0; i + (int)name <= request.size; ++i) {
      if (memcmp(request.bytes + i, kRestartName, name) == 0) restart_index = request_count;
    }
    requests[request_count++] = request;
  }
  fclose(log);
  if (restart_index < 0) fail("the wire log holds no restart request");
}

/* The printer at the device's place on the bus, or NULL. Called with the lock held. */
static struct printer* printer_at(libusb_device* device) {
  uint8_t ports[kMaxPorts];
  const int count = libusb_get_port_numbers(device, ports, kMaxPorts);
  for (int i = 0; i < printer_count; ++i) {
    struct printer* p = &printers[i];
    if (p->bus == libusb_get_bus_number(device) && p->port_count == count &&
        memcmp(p->ports, ports, (size_t)count) == 0) {
      return p;
    }
  }
  return NULL;
}

static int LIBUSB_CALL on_hotplug(libusb_context* ctx, libusb_device* device,
                                  libusb_hotplug_event event, void* data) {
  (void)ctx;
  (void)data;
  pthread_mutex_lock(&lock);
  struct printer* p = printer_at(device);
  if (p != NULL && event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT) p->left = 1;
  if (p != NULL && event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED && p->left && !p->back) {
    libusb_unref_device(p->device);
    p->device = libusb_ref_device(device);
    p->back = 1;
  }
  pthread_cond_broadcast(&changed);
  pthread_mutex_unlock(&lock);
  return 0;
}

static void* handle_events(void* unused) {
  (void)unused;
  struct timeval tick = {0, 100000};
  while (events_running) libusb_handle_events_timeout_completed(context, &tick, NULL);
  return NULL;
}

static void LIBUSB_CALL on_transfer(struct libusb_transfer* transfer) {
  struct printer* p = transfer->user_data;
  pthread_mutex_lock(&lock);
  p->transferred = 1;
  pthread_cond_signal(&p->done);
  pthread_mutex_unlock(&lock);
}

/* One transfer submitted to the event thread and waited for; the bytes it moved, or -1. */
static int transfer(struct printer* p, libusb_device_handle* handle, unsigned char endpoint,
                    unsigned char* data, int length) {
  libusb_fill_bulk_transfer(p->transfer, handle, endpoint, data, length, on_transfer, p,
                            kTimeoutMs);
  p->transferred = 0;
  if (libusb_submit_transfer(p->transfer) != LIBUSB_SUCCESS) return -1;
  pthread_mutex_lock(&lock);
  while (!p->transferred) pthread_cond_wait(&p->done, &lock);
  pthread_mutex_unlock(&lock);
  const int status = p->transfer->status;
  return status == LIBUSB_TRANSFER_COMPLETED || p->transfer->actual_length > 0
             ? p->transfer->actual_length
             : -1;
}

/* One request and its whole answer, 3 + the length in bytes 1 and 2. */
static void exchange(struct printer* p, libusb_device_handle* handle, struct request* request) {
  if (transfer(p, handle, kEndpointOut, request->bytes, request->size) != request->size)
    fail("the request was not taken");
  unsigned char answer[kMaxAnswer];
  int total = 0;
  int expected = 3;
  while (total < expected) {
    const int received = transfer(p, handle, kEndpointIn, answer + total, kMaxAnswer - total);
    if (received <= 0) fail("no answer");
    total += received;
    if (total >= 3) expected = 3 + (answer[1] | answer[2] << 8);
    if (expected > kMaxAnswer) fail("an answer larger than 1024 bytes");
  }
}

/* The printer opened and claimed; a printer just back may refuse for a moment, as the product
 * finds too, so each is tried again every 10 ms for up to two seconds. */
static libusb_device_handle* open_claimed(libusb_device* device) {
  const struct timespec pause = {0, 10000000};
  int result = LIBUSB_SUCCESS;
  for (int attempt = 0; attempt < 200; ++attempt, nanosleep(&pause, NULL)) {
    libusb_device_handle* handle = NULL;
    if ((result = libusb_open(device, &handle)) != LIBUSB_SUCCESS) continue;
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if ((result = libusb_claim_interface(handle, 0)) == LIBUSB_SUCCESS) return handle;
    libusb_close(handle);
  }
  fprintf(stderr, "raw_fleet: %s\n", libusb_error_name(result));
  fail("a printer cannot be opened and claimed");
  return NULL;
}

/* Requests first to last - 1 in one session from open to close. */
static void session(struct printer* p, libusb_device* device, int first, int last) {
  libusb_device_handle* handle = open_claimed(device);
  for (int i = first; i < last; ++i) exchange(p, handle, &requests[i]);
  libusb_release_interface(handle, 0);
  libusb_close(handle);
}

static void* run_printer(void* data) {
  struct printer* p = data;
  pthread_mutex_lock(&lock);
  libusb_device* device = libusb_ref_device(p->device);
  pthread_mutex_unlock(&lock);
  session(p, device, 0, restart_index + 1);
  libusb_unref_device(device);

  struct timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += kBackTimeoutS;
  pthread_mutex_lock(&lock);
  while (!p->back) {
    if (pthread_cond_timedwait(&changed, &lock, &deadline) != 0) fail("a printer did not return");
  }
  device = libusb_ref_device(p->device);
  pthread_mutex_unlock(&lock);
  session(p, device, restart_index + 1, request_count);
  libusb_unref_device(device);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 2) fail("usage: raw_fleet WIRE_LOG");
  read_requests(argv[1]);
  const double start = now_ms();
  if (libusb_init(&context) != LIBUSB_SUCCESS) fail("libusb does not start");
  libusb_device** list = NULL;
  const ssize_t count = libusb_get_device_list(context, &list);
  for (ssize_t i = 0; i < count; ++i) {
    if (!is_printer(list[i])) continue;
    if (printer_count == kMaxPrinters) fail("more printers than the client holds");
    struct printer* p = &printers[printer_count++];
    p->bus = libusb_get_bus_number(list[i]);
    p->port_count = libusb_get_port_numbers(list[i], p->ports, kMaxPorts);
    p->device = libusb_ref_device(list[i]);
  }
  if (list != NULL) libusb_free_device_list(list, 1);
  if (printer_count == 0) fail("no printer of the family on the bus");

  libusb_hotplug_callback_handle watch;
  if (libusb_hotplug_register_callback(
          context, LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, 0,
          0x0483, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, on_hotplug, NULL,
          &watch) != LIBUSB_SUCCESS) {
    fail("no hot-plug events");
  }
  for (int i = 0; i < printer_count; ++i) {
    printers[i].transfer = libusb_alloc_transfer(0);
    pthread_cond_init(&printers[i].done, NULL);
  }
  pthread_t events;
  pthread_create(&events, NULL, handle_events, NULL);
  for (int i = 0; i < printer_count; ++i)
    pthread_create(&printers[i].thread, NULL, run_printer, &printers[i]);
  for (int i = 0; i < printer_count; ++i) pthread_join(printers[i].thread, NULL);
  const double fleet = now_ms() - start;

  events_running = 0;
  libusb_hotplug_deregister_callback(context, watch);
  pthread_join(events, NULL);
  for (int i = 0; i < printer_count; ++i) {
    libusb_unref_device(printers[i].device);
    libusb_free_transfer(printers[i].transfer);
  }
  libusb_exit(context);
  printf("printers=%d\nfleet_ms=%.3f\n", printer_count, fleet);
  return 0;
}
