/* The yardstick of the benches: the requests of a wire log sent to the first printer of the
 * family by a minimal C client, blocking libusb transfers and stdio only: one bulk write and the
 * bulk reads that bring the announced answer, in one session from open to close.
 *
 *   raw_transfers WIRE_LOG [LOOK_AFTER]
 *
 * WIRE_LOG is what printer-sim --wire-log writes ("5740 > 1F 52 ..."); only its requests (">")
 * are sent, in order. With LOOK_AFTER, the answer to that request (7: the last value a read asks
 * for) is followed by a read that waits 10 ms for anything more, as printer-wifi's read does
 * before it trusts the answers. Prints exchange_ms=... for each exchange, look_ms=... for the look,
 * then session_ms=... from the start of libusb to the close. Fails (exit 1) when a printer is
 * missing or an answer does not come whole, or when something comes in that look. */

#include <libusb.h>
#include <stdio.h>
#include <stdlib.h>

#include "raw_client.h"

enum { kTimeoutMs = 2000, kLookMs = 10, kMaxRequests = 256, kMaxAnswer = 1024 };
static const unsigned char kEndpointIn = 0x81;
static const unsigned char kEndpointOut = 0x01;

static struct request requests[kMaxRequests];
static double times[kMaxRequests];

static void fail(const char* what) {
  fprintf(stderr, "raw_transfers: %s\n", what);
  exit(1);
}

/* The requests of the log; returns their count. */
static int read_requests(const char* path) {
  FILE* log = fopen(path, "r");
  if (log == NULL) fail("cannot read the wire log");
  char line[1024];
  int count = 0;
  while (fgets(line, sizeof line, log) != NULL) {
    struct request request;
    if (!parse_request(line, &request)) continue;
    if (count == kMaxRequests) fail("more requests than the client holds");
    requests[count++] = request;
  }
  fclose(log);
  return count;
}

static libusb_device_handle* open_first_printer(libusb_context* context) {
  libusb_device** list = NULL;
  const ssize_t count = libusb_get_device_list(context, &list);
  libusb_device_handle* handle = NULL;
  for (ssize_t i = 0; i < count && handle == NULL; ++i) {
    if (is_printer(list[i]) && libusb_open(list[i], &handle) != LIBUSB_SUCCESS) {
      handle = NULL;
    }
  }
  if (list != NULL) libusb_free_device_list(list, 1);
  return handle;
}

/* One request and its whole answer, 3 + the length in bytes 1 and 2. */
static void exchange(libusb_device_handle* handle, struct request* request) {
  int written = 0;
  if (libusb_bulk_transfer(handle, kEndpointOut, request->bytes, request->size, &written,
                           kTimeoutMs) != LIBUSB_SUCCESS ||
      written != request->size) {
    fail("the request was not taken");
  }
  unsigned char answer[kMaxAnswer];
  int total = 0;
  int expected = 3;
  while (total < expected) {
    int received = 0;
    const int result = libusb_bulk_transfer(handle, kEndpointIn, answer + total, kMaxAnswer - total,
                                            &received, kTimeoutMs);
    if (result != LIBUSB_SUCCESS && received == 0) fail("no answer");
    total += received;
    if (total >= 3) expected = 3 + (answer[1] | answer[2] << 8);
    if (expected > kMaxAnswer) fail("an answer larger than 1024 bytes");
  }
}

/* Nothing more may come within kLookMs. */
static void look_for_more(libusb_device_handle* handle) {
  unsigned char more[kMaxAnswer];
  int received = 0;
  const int result =
      libusb_bulk_transfer(handle, kEndpointIn, more, kMaxAnswer, &received, kLookMs);
  if (result != LIBUSB_ERROR_TIMEOUT || received != 0) fail("more than asked");
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) fail("usage: raw_transfers WIRE_LOG [LOOK_AFTER]");
  const int count = read_requests(argv[1]);
  const int look_after = argc == 3 ? atoi(argv[2]) : 0;
  double look_ms = -1;
  const double start = now_ms();
  libusb_context* context = NULL;
  if (libusb_init(&context) != LIBUSB_SUCCESS) fail("libusb does not start");
  libusb_device_handle* handle = open_first_printer(context);
  if (handle == NULL) fail("no printer of the family to open");
  libusb_set_auto_detach_kernel_driver(handle, 1);
  if (libusb_claim_interface(handle, 0) != LIBUSB_SUCCESS) fail("the printer cannot be claimed");
  for (int i = 0; i < count; ++i) {
    const double begin = now_ms();
    exchange(handle, &requests[i]);
    times[i] = now_ms() - begin;
    if (i + 1 == look_after) {
      const double look_begin = now_ms();
      look_for_more(handle);
      look_ms = now_ms() - look_begin;
    }
  }
  libusb_release_interface(handle, 0);
  libusb_close(handle);
  const double session = now_ms() - start;
  libusb_exit(context);
  for (int i = 0; i < count; ++i) printf("exchange_ms=%.3f\n", times[i]);
  if (look_ms >= 0) printf("look_ms=%.3f\n", look_ms);
  printf("session_ms=%.3f\n", session);
  return 0;
}
