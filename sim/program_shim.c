// Preloaded by printer-sim into the programs it runs, in front of umockdev's preload library.
// It changes two things that umockdev's library does to every program:
//
// - It names a program's hot-plug event socket after the socket's descriptor number alone, so two
//   programs with the same number take the name from each other: the earlier one gets no more
//   events, or one of them fails to bind when both start at once. Here the name also holds the
//   process id.
// - It holds every signal blocked while it opens a file for the program, also a file it does not
//   emulate: a program waiting to open a FIFO cannot be stopped. Here files outside the emulated
//   /dev, /sys and /proc are opened by libc directly.
// - After each ioctl it forwards to the simulator it sets errno to the simulator's answer and
//   then sleeps for no time, to let other threads in; a signal that lands in that sleep makes it
//   fail with EINTR, which replaces the answer's errno. An empty reap then reads as -1 with EINTR
//   instead of EAGAIN, and libusb fails the transfer with LIBUSB_ERROR_IO: a Ctrl-C while a
//   program waits for an answer broke the exchange instead of letting it end. Here every signal
//   stays blocked for the whole of a usbfs ioctl, and errno is the one the ioctl gave.
// - It keeps the descriptors of emulated device nodes in a table of 50 and aborts a program that
//   opens one more, so no program could hold more printers open. Here the usbfs nodes that the
//   simulator answers are opened by this library: the node's file in the testbed and a connection
//   to the node's ioctl socket, kept by descriptor in a table as large as the descriptors a
//   program may have, and their ioctls go over that connection in umockdev's protocol.
// - A node's file in the testbed is always ready, so libusb, which polls the nodes it waits on,
//   reaps every printer it holds in turn, again and again. Here a poll for such a node waits on a
//   datagram socket of the node's instead, to which the simulator sends a byte when a reap would
//   hand back a URB: as usbfs makes the node ready only then. The reap that libusb makes after
//   the last URB it took is answered here when no byte came, and a reap that goes to the
//   simulator takes one round trip, not two: the URB's address comes back as the result.
//
// Everything else goes on to umockdev's library as before.

// The definitions below must keep libc's own names and signatures.
#undef _FORTIFY_SOURCE
#undef _FILE_OFFSET_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/usbdevice_fs.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include "program_request.h"

#define EXPORT __attribute__((visibility("default")))

typedef _Atomic(void*) Slot;

// The next definition after this library (umockdev's, or libc's where umockdev wraps nothing),
// looked up once.
static void* Next(Slot* slot, const char* name) {
  void* found = atomic_load(slot);
  if (found == NULL) {
    found = dlsym(RTLD_NEXT, name);
    atomic_store(slot, found);
  }
  return found;
}

// libc's own definition, past umockdev's library.
static void* Libc(Slot* slot, const char* name) {
  static Slot library;
  void* found = atomic_load(slot);
  if (found != NULL) return found;
  void* handle = atomic_load(&library);
  if (handle == NULL) {
    handle = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    atomic_store(&library, handle);
  }
  found = handle != NULL ? dlsym(handle, name) : dlsym(RTLD_NEXT, name);
  atomic_store(slot, found);
  return found;
}

// ISO C has no conversion from an object pointer to a function pointer; POSIX dlsym needs one.
#define AS_FUNCTION(function, pointer) memcpy(&(function), &(pointer), sizeof(function))

// libc's close, for descriptors this library opened itself.
static void Close(int fd) {
  static Slot slot;
  int (*close)(int);
  void* found = Libc(&slot, "close");
  AS_FUNCTION(close, found);
  close(fd);
}

// --- Event sockets ---

// Descriptor + 1 of each event socket that umockdev made for this program; 0 is a free slot.
#define EVENT_SOCKETS 64
static atomic_int eventSockets[EVENT_SOCKETS];

static bool IsEventSocket(int fd) {
  for (int i = 0; i < EVENT_SOCKETS; ++i) {
    if (atomic_load(&eventSockets[i]) == fd + 1) return true;
  }
  return false;
}

static void MarkEventSocket(int fd) {
  for (int i = 0; i < EVENT_SOCKETS; ++i) {
    int empty = 0;
    if (atomic_compare_exchange_strong(&eventSockets[i], &empty, fd + 1)) return;
  }
  // All taken: this socket keeps umockdev's name.
}

static bool UnmarkEventSocket(int fd) {
  for (int i = 0; i < EVENT_SOCKETS; ++i) {
    int marked = fd + 1;
    if (atomic_compare_exchange_strong(&eventSockets[i], &marked, 0)) return true;
  }
  return false;
}

// "<testbed>/event<pid>-<fd>": the simulator sends to every "event..." socket in the testbed.
static bool EventSocketName(int fd, struct sockaddr_un* address) {
  const char* testbed = getenv("UMOCKDEV_DIR");
  if (testbed == NULL) return false;
  memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  const int length = snprintf(address->sun_path, sizeof address->sun_path, "%s/event%d-%d", testbed,
                              (int)getpid(), fd);
  return length > 0 && (size_t)length < sizeof address->sun_path;
}

EXPORT int socket(int domain, int type, int protocol) {
  static Slot slot;
  int (*next)(int, int, int);
  void* found = Next(&slot, "socket");
  AS_FUNCTION(next, found);
  const int fd = next(domain, type, protocol);
  if (fd >= 0 && domain == AF_NETLINK && protocol == NETLINK_KOBJECT_UEVENT &&
      getenv("UMOCKDEV_DIR") != NULL) {
    int actual = 0;
    socklen_t size = sizeof actual;
    // In its place umockdev hands out a Unix socket.
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &actual, &size) == 0 && actual == AF_UNIX) {
      MarkEventSocket(fd);
    }
  }
  return fd;
}

// With _GNU_SOURCE, glibc declares the address as a transparent union.
EXPORT int bind(int fd, __CONST_SOCKADDR_ARG given, socklen_t size) {
  static Slot nextSlot;
  static Slot libcSlot;
  const struct sockaddr* address = given.__sockaddr__;
  int (*call)(int, const struct sockaddr*, socklen_t);
  struct sockaddr_un own;
  if (address != NULL && address->sa_family == AF_NETLINK && IsEventSocket(fd) &&
      EventSocketName(fd, &own)) {
    void* found = Libc(&libcSlot, "bind");
    AS_FUNCTION(call, found);
    unlink(own.sun_path);  // left behind by an earlier process with this id
    return call(fd, (const struct sockaddr*)&own, sizeof own);
  }
  void* found = Next(&nextSlot, "bind");
  AS_FUNCTION(call, found);
  return call(fd, address, size);
}

static void ForgetNode(int fd);

EXPORT int close(int fd) {
  static Slot slot;
  struct sockaddr_un own;
  if (UnmarkEventSocket(fd) && EventSocketName(fd, &own)) unlink(own.sun_path);
  ForgetNode(fd);
  int (*next)(int);
  void* found = Next(&slot, "close");
  AS_FUNCTION(next, found);
  return next(fd);
}

// --- Opening files ---

static bool Below(const char* path, const char* directory) {
  const size_t length = strlen(directory);
  return strncmp(path, directory, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

// --- usbfs nodes answered by the simulator ---

// Descriptors below this have a slot; the ones above go on to umockdev's library.
#define NODE_SLOTS 4096

struct Node {
  int socket;  // the connection to the node's ioctl socket
  int ready;   // bound to readyPath, written to by the simulator; -1 when there is none
  char readyPath[sizeof(((struct PrinterSimProgram*)NULL)->ready)];
  // One request at a time on the connection, in the order asked: a reap can wait in the
  // simulator, and a thread that reaps again at once must not keep another thread's transfer
  // from going out.
  pthread_mutex_t lock;
  pthread_cond_t turn;
  unsigned long next;     // the ticket of the next thread to ask
  unsigned long serving;  // the ticket whose request goes now
};

static _Atomic(struct Node*) nodes[NODE_SLOTS];

// umockdev's messages on an ioctl socket: three words each.
enum {
  kRequestIoctl = 1,
  kRequestResult = 2,
  kDone = 3,
  kRun = 4,
  kReadMemory = 5,
  kWriteMemory = 6,
  kAbort = 0xff
};
struct Message {
  unsigned long command;
  unsigned long first;
  unsigned long second;
};

static struct Node* NodeOf(int fd) {
  return fd >= 0 && fd < NODE_SLOTS ? atomic_load(&nodes[fd]) : NULL;
}

// "<testbed>/<what><node>" into place; false when it does not fit.
static bool TestbedPath(const char* what, const char* node, char* place, size_t size) {
  const char* testbed = getenv("UMOCKDEV_DIR");
  if (testbed == NULL) return false;
  const int length = snprintf(place, size, "%s%s%s", testbed, what, node);
  return length > 0 && (size_t)length < size;
}

// A Unix socket of this type from libc, past umockdev's library.
static int UnixSocket(int type) {
  static Slot slot;
  int (*makeSocket)(int, int, int);
  void* found = Libc(&slot, "socket");
  AS_FUNCTION(makeSocket, found);
  return makeSocket(AF_UNIX, type | SOCK_CLOEXEC, 0);
}

typedef int (*AddressCall)(int, const struct sockaddr*, socklen_t);

// libc's bind or connect.
static AddressCall LibcAddressCall(Slot* slot, const char* name) {
  AddressCall call;
  void* found = Libc(slot, name);
  AS_FUNCTION(call, found);
  return call;
}

static int Connect(const char* path) {
  static Slot connectSlot;
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (strlen(path) >= sizeof address.sun_path) return -1;
  strcpy(address.sun_path, path);
  const int fd = UnixSocket(SOCK_STREAM);
  if (fd < 0) return -1;
  if (LibcAddressCall(&connectSlot, "connect")(fd, (const struct sockaddr*)&address,
                                               sizeof address) != 0) {
    const int error = errno;
    Close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

static long Forward(struct Node* node, int fd, unsigned long request, void* argument);

// A datagram socket bound to "<testbed>/ready<pid>-<fd>" into the node, or -1 and an empty path
// when it cannot be made: polls then see the node's file, which is always ready.
static void BindReadySocket(struct Node* node, int fd) {
  static Slot bindSlot;
  node->ready = -1;
  node->readyPath[0] = '\0';
  char name[64];
  snprintf(name, sizeof name, "/ready%d-%d", (int)getpid(), fd);
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (!TestbedPath(name, "", address.sun_path, sizeof address.sun_path)) return;
  const int ready = UnixSocket(SOCK_DGRAM | SOCK_NONBLOCK);
  if (ready < 0) return;
  unlink(address.sun_path);  // left behind by an earlier process with this id
  if (LibcAddressCall(&bindSlot, "bind")(ready, (const struct sockaddr*)&address, sizeof address) !=
      0) {
    Close(ready);
    return;
  }
  node->ready = ready;
  memcpy(node->readyPath, address.sun_path, sizeof node->readyPath);
}

// Takes what the simulator sent to the node's ready socket, before a reap: what it sends after
// this is news to the next poll. False when the node has a ready socket and nothing came since
// the last reap: the simulator has no URB to hand back.
static bool DrainReadySocket(const struct Node* node) {
  static Slot slot;
  if (node->ready < 0) return true;
  ssize_t (*receive)(int, void*, size_t, int);
  void* found = Libc(&slot, "recv");
  AS_FUNCTION(receive, found);
  char bytes[64];
  bool told = false;
  while (receive(node->ready, bytes, sizeof bytes, MSG_DONTWAIT) > 0) told = true;
  return told;
}

// Opens a usbfs node that the simulator answers, with the flags given. Returns -2 when path is
// none of them, which umockdev's library then opens.
static int OpenNode(const char* path, int flags) {
  static Slot openSlot;
  char socketPath[4096];
  char filePath[4096];
  if (path == NULL || !Below(path, "/dev/bus/usb") ||
      !TestbedPath("/ioctl", path, socketPath, sizeof socketPath) ||
      !TestbedPath("", path, filePath, sizeof filePath) || access(socketPath, F_OK) != 0) {
    return -2;
  }
  int (*open)(const char*, int, ...);
  void* found = Libc(&openSlot, "open");
  AS_FUNCTION(open, found);
  const int fd = open(filePath, flags & ~(O_CREAT | O_TMPFILE));
  if (fd < 0) return -1;
  struct Node* node = malloc(sizeof *node);
  if (fd >= NODE_SLOTS || node == NULL) {
    free(node);
    Close(fd);
    errno = EMFILE;
    return -1;
  }
  node->socket = Connect(socketPath);
  if (node->socket < 0) {
    free(node);
    Close(fd);
    errno = EIO;
    return -1;
  }
  pthread_mutex_init(&node->lock, NULL);
  pthread_cond_init(&node->turn, NULL);
  node->next = 0;
  node->serving = 0;
  BindReadySocket(node, fd);
  // The simulator learns which program the file is of (one with files on several printers reaps
  // them in turn, so none of its reaps may wait) and where to say that the node is ready.
  struct PrinterSimProgram program;
  memset(&program, 0, sizeof program);
  program.process = (long)getpid();
  memcpy(program.ready, node->readyPath, sizeof program.ready);
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  Forward(node, fd, PRINTER_SIM_PROGRAM_REQUEST, &program);
  pthread_sigmask(SIG_SETMASK, &before, NULL);
  atomic_store(&nodes[fd], node);
  return fd;
}

static void ForgetNode(int fd) {
  if (fd < 0 || fd >= NODE_SLOTS) return;
  struct Node* node = atomic_exchange(&nodes[fd], NULL);
  if (node == NULL) return;
  Close(node->socket);
  if (node->ready >= 0) {
    Close(node->ready);
    unlink(node->readyPath);
  }
  pthread_cond_destroy(&node->turn);
  pthread_mutex_destroy(&node->lock);
  free(node);
}

// All of size bytes to or from the connection; false when it broke.
static bool SendAll(int fd, const void* bytes, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t sent = send(fd, (const char*)bytes + done, size - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    done += (size_t)sent;
  }
  return true;
}

static bool ReceiveAll(int fd, void* place, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t received = recv(fd, (char*)place + done, size - done, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return false;
    done += (size_t)received;
  }
  return true;
}

static void Broken(const char* what) {
  fprintf(stderr, "program-shim: the simulator's ioctl socket %s\n", what);
  abort();
}

// One ioctl answered by the simulator: the request goes out, then the simulator reads and
// writes the program's memory through the connection until it says what the ioctl returns.
// Called with every signal blocked.
static long Forward(struct Node* node, int fd, unsigned long request, void* argument) {
  static Slot ioctlSlot;
  struct Message message = {kRequestIoctl, request, (unsigned long)argument};
  long result = -1;
  int error = 0;
  pthread_mutex_lock(&node->lock);
  const unsigned long ticket = node->next++;
  while (ticket != node->serving) pthread_cond_wait(&node->turn, &node->lock);
  pthread_mutex_unlock(&node->lock);
  if (!SendAll(node->socket, &message, sizeof message)) Broken("closed");
  for (bool done = false; !done;) {
    if (!ReceiveAll(node->socket, &message, sizeof message)) Broken("closed");
    switch (message.command) {
      case kDone:
        result = (long)message.first;
        error = (int)message.second;
        done = true;
        break;
      case kRun: {  // the file's own ioctl
        int (*call)(int, unsigned long, ...);
        void* found = Libc(&ioctlSlot, "ioctl");
        AS_FUNCTION(call, found);
        const int ran = call(fd, request, argument);
        struct Message answer = {kRequestResult, (unsigned long)(long)ran, (unsigned long)errno};
        if (!SendAll(node->socket, &answer, sizeof answer)) Broken("closed");
        break;
      }
      case kReadMemory:
        if (!SendAll(node->socket, (const void*)message.first, message.second)) Broken("closed");
        break;
      case kWriteMemory:
        if (!ReceiveAll(node->socket, (void*)message.first, message.second)) Broken("closed");
        break;
      case kAbort:
        Broken("asked to abort");
        break;
      default:
        Broken("sent an unknown message");
    }
  }
  pthread_mutex_lock(&node->lock);
  ++node->serving;
  pthread_cond_broadcast(&node->turn);
  pthread_mutex_unlock(&node->lock);
  errno = error;
  return result;
}

static bool EmulatedDirectory(const char* path) {
  return Below(path, "/dev") || Below(path, "/sys") || Below(path, "/proc") ||
         Below(path, "/run/udev");
}

// Whether umockdev may redirect the path: one in its emulated directories, also as a relative
// path from the working directory. Other paths it hands to libc as they are.
static bool MayBeEmulated(int directory, const char* path) {
  if (path == NULL || getenv("UMOCKDEV_DIR") == NULL) return true;
  if (path[0] == '/') return EmulatedDirectory(path);
  if (directory != AT_FDCWD || strstr(path, "..") != NULL) return true;
  char absolute[4096];
  if (getcwd(absolute, sizeof absolute) == NULL) return true;
  const size_t used = strlen(absolute);
  if (used + 1 + strlen(path) >= sizeof absolute) return true;
  snprintf(absolute + used, sizeof absolute - used, "%s%s", absolute[used - 1] == '/' ? "" : "/",
           path);
  return EmulatedDirectory(absolute);
}

static bool TakesMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

static mode_t ModeArgument(int flags, va_list arguments) {
  return TakesMode(flags) ? (mode_t)va_arg(arguments, unsigned) : 0;
}

static int Open(Slot* next, Slot* libc, const char* name, const char* path, int flags,
                mode_t mode) {
  const int node = OpenNode(path, flags);
  if (node != -2) return node;
  int (*open)(const char*, int, ...);
  void* found = MayBeEmulated(AT_FDCWD, path) ? Next(next, name) : Libc(libc, name);
  AS_FUNCTION(open, found);
  return TakesMode(flags) ? open(path, flags, mode) : open(path, flags);
}

static int OpenAt(Slot* next, Slot* libc, const char* name, int directory, const char* path,
                  int flags, mode_t mode) {
  if (directory == AT_FDCWD || (path != NULL && path[0] == '/')) {
    const int node = OpenNode(path, flags);
    if (node != -2) return node;
  }
  int (*open)(int, const char*, int, ...);
  void* found = MayBeEmulated(directory, path) ? Next(next, name) : Libc(libc, name);
  AS_FUNCTION(open, found);
  return TakesMode(flags) ? open(directory, path, flags, mode) : open(directory, path, flags);
}

static int OpenChecked(Slot* next, Slot* libc, const char* name, const char* path, int flags) {
  const int node = OpenNode(path, flags);
  if (node != -2) return node;
  int (*open)(const char*, int);
  void* found = MayBeEmulated(AT_FDCWD, path) ? Next(next, name) : Libc(libc, name);
  AS_FUNCTION(open, found);
  return open(path, flags);
}

static FILE* OpenStream(Slot* next, Slot* libc, const char* name, const char* path,
                        const char* how) {
  FILE* (*open)(const char*, const char*);
  void* found = MayBeEmulated(AT_FDCWD, path) ? Next(next, name) : Libc(libc, name);
  AS_FUNCTION(open, found);
  return open(path, how);
}

#define OPEN_LIKE(name)                                  \
  EXPORT int name(const char* path, int flags, ...) {    \
    static Slot next;                                    \
    static Slot libc;                                    \
    va_list arguments;                                   \
    va_start(arguments, flags);                          \
    const mode_t mode = ModeArgument(flags, arguments);  \
    va_end(arguments);                                   \
    return Open(&next, &libc, #name, path, flags, mode); \
  }

#define OPENAT_LIKE(name)                                             \
  EXPORT int name(int directory, const char* path, int flags, ...) {  \
    static Slot next;                                                 \
    static Slot libc;                                                 \
    va_list arguments;                                                \
    va_start(arguments, flags);                                       \
    const mode_t mode = ModeArgument(flags, arguments);               \
    va_end(arguments);                                                \
    return OpenAt(&next, &libc, #name, directory, path, flags, mode); \
  }

#define OPEN_CHECKED_LIKE(name)                           \
  EXPORT int name(const char* path, int flags) {          \
    static Slot next;                                     \
    static Slot libc;                                     \
    return OpenChecked(&next, &libc, #name, path, flags); \
  }

#define FOPEN_LIKE(name)                                 \
  EXPORT FILE* name(const char* path, const char* how) { \
    static Slot next;                                    \
    static Slot libc;                                    \
    return OpenStream(&next, &libc, #name, path, how);   \
  }

OPEN_LIKE(open)
OPEN_LIKE(open64)
OPENAT_LIKE(openat)
OPENAT_LIKE(openat64)
OPEN_CHECKED_LIKE(__open_2)
OPEN_CHECKED_LIKE(__open64_2)
FOPEN_LIKE(fopen)
FOPEN_LIKE(fopen64)

// --- usbfs requests ---

// A reap on a node: its ready socket emptied first, as the simulator takes it to be. The reap
// that libusb makes after the last URB it took finds nothing without asking, when no byte came;
// one that asks takes one round trip, the URB's address coming back as the result.
static int Reap(struct Node* node, int fd, unsigned long request, void* argument) {
  if (!DrainReadySocket(node) && request == USBDEVFS_REAPURBNDELAY) {
    errno = EAGAIN;
    return -1;
  }
  const long urb = Forward(node, fd, PRINTER_SIM_REAP_REQUEST, NULL);
  if (urb == -1) return -1;
  *(void**)argument = (void*)urb;
  return 0;
}

// glibc declares the request as unsigned long; what umockdev forwards is only the usbfs ones.
EXPORT int ioctl(int fd, unsigned long request, ...) {
  static Slot slot;
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  int (*next)(int, unsigned long, ...);
  void* found = Next(&slot, "ioctl");
  AS_FUNCTION(next, found);
  if (_IOC_TYPE(request) != _IOC_TYPE(USBDEVFS_REAPURBNDELAY)) return next(fd, request, argument);
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  struct Node* node = NodeOf(fd);
  int result = -1;
  if (node == NULL) {
    result = next(fd, request, argument);
  } else if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) {
    result = Reap(node, fd, request, argument);
  } else {
    result = (int)Forward(node, fd, request, argument);
  }
  const int error = errno;
  pthread_sigmask(SIG_SETMASK, &before, NULL);
  errno = error;  // a handler that ran on the unblock may have changed it
  return result;
}

// --- Waiting for transfers ---

// The node's ready socket where fd is a node waited on for a URB to reap, else -1.
static int ReadySocket(const struct pollfd* polled) {
  const struct Node* node = (polled->events & POLLOUT) != 0 ? NodeOf(polled->fd) : NULL;
  return node != NULL ? node->ready : -1;
}

// The program's poll, with each node waited on for a URB replaced by its ready socket: a byte
// there makes the node ready for writing, as usbfs reports a URB to reap.
static int PollNodes(int (*next)(struct pollfd*, nfds_t, int), struct pollfd* fds, nfds_t count,
                     int timeout) {
  enum { kOnStack = 256 };
  struct pollfd onStack[kOnStack];
  struct pollfd* polled = count <= kOnStack ? onStack : malloc(count * sizeof *polled);
  if (polled == NULL) return next(fds, count, timeout);
  for (nfds_t i = 0; i < count; ++i) {
    polled[i] = fds[i];
    const int ready = ReadySocket(&fds[i]);
    if (ready >= 0) {
      polled[i].fd = ready;
      polled[i].events = POLLIN;
    }
  }
  int result = next(polled, count, timeout);
  const int error = errno;
  if (result >= 0) {
    result = 0;
    for (nfds_t i = 0; i < count; ++i) {
      fds[i].revents = polled[i].revents;
      if (polled[i].fd != fds[i].fd && polled[i].revents != 0) {
        fds[i].revents = (short)(fds[i].events & (POLLOUT | POLLWRNORM));
      }
      if (fds[i].revents != 0) ++result;
    }
  }
  if (polled != onStack) free(polled);
  errno = error;
  return result;
}

EXPORT int poll(struct pollfd* fds, nfds_t count, int timeout) {
  static Slot slot;
  int (*next)(struct pollfd*, nfds_t, int);
  void* found = Next(&slot, "poll");
  AS_FUNCTION(next, found);
  for (nfds_t i = 0; i < count; ++i) {
    if (ReadySocket(&fds[i]) >= 0) return PollNodes(next, fds, count, timeout);
  }
  return next(fds, count, timeout);
}

// What fortified callers of poll reach.
EXPORT int __poll_chk(struct pollfd* fds, nfds_t count, int timeout, size_t size) {
  (void)size;
  return poll(fds, count, timeout);
}
