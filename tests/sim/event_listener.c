// Waits for one hot-plug event as libudev's monitor does: a netlink uevent socket, bound to the
// udev group. Prints its descriptor once it listens, then "event" or "none"; exits 0 on an event.

#include <linux/netlink.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>

int main(void) {
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  struct sockaddr_nl address = {.nl_family = AF_NETLINK, .nl_groups = 2};
  if (fd < 0 || bind(fd, (const struct sockaddr*)&address, sizeof address) != 0) {
    perror("event_listener");
    return 2;
  }
  printf("%d\n", fd);
  fflush(stdout);
  struct pollfd ready = {.fd = fd, .events = POLLIN};
  char message[4096];
  if (poll(&ready, 1, 3000) == 1 && recv(fd, message, sizeof message, 0) > 0) {
    puts("event");
    return 0;
  }
  puts("none");
  return 1;
}
