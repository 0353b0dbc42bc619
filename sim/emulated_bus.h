#pragma once

// The USB bus of a umockdev testbed as programs see it: the device entries in the fake /sys, the
// nodes in the fake /dev and the hot-plug events that udev would send.
//
// A device appears whole or not at all: its attributes, descriptors and node exist before the
// links that make it visible, and the "add" event follows. It leaves the same way: hidden first,
// then the "remove" event, then the rest is deleted. So a program that lists a device can open
// it, and a program that starts after an unplug does not list it.
//
// Events go to every program's event socket in the testbed; a program that exits meanwhile or
// does not read its socket loses its copy, and nothing else happens.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace printer_sim {

struct BusDevice {
  std::string name;     // "1-2": the port path, also the entry's name below /sys/bus/usb/devices
  std::string devpath;  // "/devices/pci0000:00/usb1/1-2"
  std::string devnode;  // "/dev/bus/usb/001/003"
  // The udev properties: the "uevent" attribute and the events carry them.
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::uint8_t> descriptors;
};

class EmulatedBus {
 public:
  // root: the testbed's directory, where the fake /sys and /dev live.
  explicit EmulatedBus(std::string root);

  // seen runs once programs that list devices see the change, before the event goes out.
  // Add is false, with the reason in error, when a file cannot be written; the device then stays
  // away and seen does not run.
  bool Add(const BusDevice& device, const std::function<void()>& seen, std::string& error);
  void Remove(const BusDevice& device, const std::function<void()>& seen);

 private:
  void Hide(const BusDevice& device);
  void Delete(const BusDevice& device);
  void Send(const char* action, const BusDevice& device);

  std::string root_;
  std::uint64_t sequence_ = 0;
};

}  // namespace printer_sim
