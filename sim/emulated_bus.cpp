/*
 * Keeps a small sysfs tree and device nodes under a root directory and announces changes to them
 * as libudev monitor datagrams. Add builds a device's files, links them in, calls seen and then
 * sends the event; Remove takes the links away, calls seen, sends the event and deletes the files
 * last. A program reacting to an event therefore finds the tree already changed. Listeners are the
 * sockets found in the same root, and the sequence number runs on across all events of one bus.
 */
#include "emulated_bus.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace printer_sim {

namespace fs = std::filesystem;

namespace {

// What libudev puts before the properties of an event it passes on to other programs; their
// socket filters look at the magic and at the two hashes.
struct MonitorHeader {
  // This is the wire layout, so order and widths must stay: 8 bytes and eight 32-bit fields make
  // 40 with no padding. The magic and the hashes travel in network byte order, the sizes and
  // offsets in the host's.
  char prefix[8];
  std::uint32_t magic;
  std::uint32_t headerSize;
  std::uint32_t propertiesOffset;
  std::uint32_t propertiesLength;
  std::uint32_t subsystemHash;
  std::uint32_t devtypeHash;
  std::uint32_t tagBloomHigh;
  std::uint32_t tagBloomLow;
};
constexpr std::uint32_t kMonitorMagic = 0xfeedcafe;

// A program busy elsewhere gets this long to make room in its event queue.
constexpr int kFullQueueGraceMs = 100;

// MurmurHash2 seeded with the length: how libudev hashes the subsystem and device type.
std::uint32_t TextHash(const std::string& text) {
  constexpr std::uint32_t kMix = 0x5bd1e995;
  std::uint32_t hash = static_cast<std::uint32_t>(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t left = text.size();
  for (; left >= 4; bytes += 4, left -= 4) {
    std::uint32_t block;
    std::memcpy(&block, bytes, sizeof block);
    block *= kMix;
    block ^= block >> 24;
    block *= kMix;
    hash *= kMix;
    hash ^= block;
  }
  // The tail cases fall through so that each leftover byte is folded in before the one
  // multiplication. For "usb" the loop is skipped, and 3 ^ 0x620000 ^ 0x7300 ^ 0x75 gives 0x627376
  // here.
  switch (left) {
    case 3:
      hash ^= std::uint32_t{bytes[2]} << 16;
      [[fallthrough]];
    case 2:
      hash ^= std::uint32_t{bytes[1]} << 8;
      [[fallthrough]];
    case 1:
      hash ^= bytes[0];
      hash *= kMix;
      break;
    default:
      break;
  }
  hash ^= hash >> 13;
  hash *= kMix;
  hash ^= hash >> 15;
  return hash;
}

// The first match wins; a missing key gives an empty string, which Send then hashes like any
// other.
std::string Property(const BusDevice& device, const std::string& key) {
  for (const auto& [name, value] : device.properties) {
    if (name == key) return value;
  }
  return {};
}

bool WriteFile(const fs::path& path, const void* data, std::size_t size, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closed before the check so that an error in the final flush counts too; a failed open also
  // ends up here, since the stream stays in its failed state.
  out.close();
  if (out) return true;
  error = "cannot write " + path.string();
  return false;
}

// "../../../../" from /sys/devices/pci0000:00/usb1/1-2 back up to /sys.
std::string UpToSys(const std::string& devpath) {
  std::string up;
  for (char c : devpath) {
    if (c == '/') up += "../";
  }
  return up;
}

// One event to one program. An event socket that nobody reads any more is removed, unless a new
// program took its name meanwhile.
void SendTo(const std::string& path, msghdr& message) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The name must leave room for its terminating NUL; a longer path cannot be addressed and is
  // skipped.
  if (path.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  struct stat before {};
  if (lstat(path.c_str(), &before) != 0 || !S_ISSOCK(before.st_mode)) return;

  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    struct stat now {};
    // A refused connection means the socket file has no owner left. Inode and device are compared
    // again because a new listener may have bound the same name since the first lstat, and its
    // socket must not be unlinked.
    if (errno == ECONNREFUSED && lstat(path.c_str(), &now) == 0 && now.st_ino == before.st_ino &&
        now.st_dev == before.st_dev) {
      unlink(path.c_str());
    }
    close(fd);
    return;
  }
  // Connected, the socket stays reachable even if its name is taken over meanwhile.
  if (sendmsg(fd, &message, MSG_NOSIGNAL) < 0 && errno == EAGAIN) {
    pollfd room{fd, POLLOUT, 0};
    // The socket does not block, so a full queue shows up as EAGAIN. After the wait there is one
    // more try; if that fails too, this program misses the event and the others still get theirs.
    if (poll(&room, 1, kFullQueueGraceMs) > 0) sendmsg(fd, &message, MSG_NOSIGNAL);
  }
  close(fd);
}

}  // namespace

EmulatedBus::EmulatedBus(std::string root) : root_(std::move(root)) {}

bool EmulatedBus::Add(const BusDevice& device, const std::function<void()>& seen,
                      std::string& error) {
  const fs::path sys = fs::path(root_) / "sys";
  // The leading slash has to go: joining an absolute path with / would discard root_ and reach the
  // real system. Both devpath and devnode must therefore start with a slash.
  const fs::path dir = sys / device.devpath.substr(1);
  const fs::path node = fs::path(root_) / device.devnode.substr(1);
  std::error_code failed;

  // The entry, complete, where nobody looks yet.
  fs::create_directories(dir, failed);
  fs::create_directories(node.parent_path(), failed);
  std::string uevent;
  for (const auto& [key, value] : device.properties) {
    // The kernel's DEVNAME has no /dev/ in front.
    const bool devname = key == "DEVNAME" && value.starts_with("/dev/");
    // For example, /dev/bus/usb/001/002 is written as bus/usb/001/002. Send passes the same
    // property on with its full path.
    uevent += key + "=" + (devname ? value.substr(5) : value) + "\n";
  }
  bool written = WriteFile(dir / "uevent", uevent.data(), uevent.size(), error);
  for (const auto& [name, value] : device.attributes) {
    // Once a write has failed the rest are skipped, so error keeps the text of the first failure.
    written = written && WriteFile(dir / name, value.data(), value.size(), error);
  }
  written =
      written &&
      WriteFile(dir / "descriptors", device.descriptors.data(), device.descriptors.size(), error) &&
      WriteFile(node, "", 0, error);
  if (written) {
    fs::create_symlink(UpToSys(device.devpath) + "class/usb", dir / "subsystem", failed);
    // Visible from here on.
    const std::string fromSys = device.devpath.substr(1);
    fs::create_directories(sys / "class/usb", failed);
    // Link targets are relative, so they resolve inside the emulated tree wherever root_ lies: two
    // levels up from class/usb, three from bus/usb/devices.
    fs::create_symlink("../../" + fromSys, sys / "class/usb" / device.name, failed);
    fs::create_directories(sys / "bus/usb/devices", failed);
    fs::create_symlink("../../../" + fromSys, sys / "bus/usb/devices" / device.name, failed);
    if (failed) error = "cannot link " + device.devpath + ": " + failed.message();
  }
  if (!written || failed) {
    // Clears away whatever part of the entry was made; both calls ignore what does not exist.
    // Neither seen nor an event has happened yet, so listeners hear nothing of the attempt.
    Hide(device);
    Delete(device);
    return false;
  }
  seen();
  Send("add", device);
  return true;
}

void EmulatedBus::Remove(const BusDevice& device, const std::function<void()>& seen) {
  Hide(device);
  seen();
  Send("remove", device);
  // The files outlive the event, so a listener handling it can still open them by path until the
  // sending is done.
  Delete(device);
}

void EmulatedBus::Hide(const BusDevice& device) {
  const fs::path sys = fs::path(root_) / "sys";
  std::error_code ignored;
  fs::remove(sys / "bus/usb/devices" / device.name, ignored);
  fs::remove(sys / "class/usb" / device.name, ignored);
}

void EmulatedBus::Delete(const BusDevice& device) {
  std::error_code ignored;
  fs::remove(fs::path(root_) / device.devnode.substr(1), ignored);
  // Only the device's own directory and node go; the parent directories stay, as other devices may
  // share them.
  fs::remove_all(fs::path(root_) / "sys" / device.devpath.substr(1), ignored);
}

void EmulatedBus::Send(const char* action, const BusDevice& device) {
  std::string properties;
  const auto add = [&properties](const std::string& key, const std::string& value) {
    properties += key + "=" + value;
    // Each property ends in a NUL, the separator libudev expects, so the block holds KEY=value
    // strings back to back.
    properties.push_back('\0');
  };
  add("ACTION", action);
  add("DEVPATH", device.devpath);
  for (const auto& [key, value] : device.properties) add(key, value);
  add("SEQNUM", std::to_string(++sequence_));

  MonitorHeader header{};
  // Seven letters and the NUL fill the 8-byte prefix exactly.
  std::memcpy(header.prefix, "libudev", sizeof "libudev");
  header.magic = htonl(kMonitorMagic);
  header.headerSize = sizeof header;
  header.propertiesOffset = sizeof header;
  header.propertiesLength = static_cast<std::uint32_t>(properties.size());
  header.subsystemHash = htonl(TextHash(Property(device, "SUBSYSTEM")));
  header.devtypeHash = htonl(TextHash(Property(device, "DEVTYPE")));
  iovec parts[2] = {{&header, sizeof header}, {properties.data(), properties.size()}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 2;

  // Each program that listens has bound its own socket here, named "event...".
  DIR* dir = opendir(root_.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    // The name is only a first filter: SendTo itself passes over anything that is not a socket.
    if (std::strncmp(entry->d_name, "event", 5) == 0) SendTo(root_ + "/" + entry->d_name, message);
  }
  closedir(dir);
}

}  // namespace printer_sim
