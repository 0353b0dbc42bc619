// write: a change, over a profile when one is given, written to one printer.

#include "cli/command_line.h"
#include "cli/write_run.h"

namespace pwc {
namespace {

int Write(const Arguments& arguments, CliIo& io) {
  return RunWrites(arguments, arguments.Value(Option::From), false, false, io);
}

}  // namespace

const Command kWriteCommand{
    "write",
    "write [--device PATH] [--mode sta|ap] [--ssid SSID] [--encryption NAME] [--password-stdin]\n"
    "        [--dynamic | --ip A --netmask M --gateway G] [--from FILE] [--no-restart] "
    "[--verify]\n"
    "        [--check | --force] [--json] [--quiet]",
    "reads the values, changes those given (options over the profile FILE), writes all seven,\n"
    "stores them and restarts the printer, unless it holds these values already; what is\n"
    "given is checked by the rules of write --help (SSID, addresses, a password that fits\n"
    "the encryption) before any printer is opened",
    "printer-wifi write --ssid Office --encryption WPA2_PSK --password-stdin --verify",
    {Option::Device, Option::Mode, Option::Ssid, Option::Encryption, Option::PasswordStdin,
     Option::Dynamic, Option::IpAddress, Option::Netmask, Option::Gateway, Option::From,
     Option::NoRestart, Option::Verify, Option::Check, Option::Force, Option::Json, Option::Quiet},
    {},
    false,
    Write};

}  // namespace pwc
