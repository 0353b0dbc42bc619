/* What the raw C clients of the benches share: the requests of a wire log, the clock and the
 * printer family's IDs. */
#pragma once

#include <libusb.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kRawMaxFrame = 256 };

struct request {
  unsigned char bytes[kRawMaxFrame];
  int size;
};

static inline double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* The request of one wire-log line ("5740 > 1F 52 ..."); 0 for an answer or an empty line. */
static inline int parse_request(const char* line, struct request* request) {
  const char* at = strchr(line, '>');
  if (at == NULL) return 0;
  request->size = 0;
  char* end = NULL;
  for (++at;; at = end) {
    const unsigned long value = strtoul(at, &end, 16);
    if (end == at || request->size == kRawMaxFrame) break;
    request->bytes[request->size++] = (unsigned char)value;
  }
  return request->size > 0;
}

static inline int is_printer(libusb_device* device) {
  struct libusb_device_descriptor descriptor;
  libusb_get_device_descriptor(device, &descriptor);
  return descriptor.idVendor == 0x0483 && descriptor.idProduct >= 0x5740 &&
         descriptor.idProduct <= 0x574F;
}
