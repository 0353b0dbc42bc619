// apply: a profile written to one printer or to every attached one.

#include "cli/command_line.h"
#include "cli/write_run.h"

namespace pwc {
namespace {

int Apply(const Arguments& arguments, CliIo& io) {
  return RunWrites(arguments, arguments.files.front(), arguments.Has(Option::All), true, io);
}

}  // namespace

const Command kApplyCommand{
    "apply",
    "apply FILE [--device PATH | --all] [--password-stdin] [--no-restart] [--verify]\n"
    "        [--check | --force] [--json] [--quiet]",
    "writes the profile, as write --from FILE does; with --all to every attached printer,\n"
    "one result line each",
    "printer-wifi apply shop.json --all --password-stdin --verify < shop-password.txt",
    {Option::Device, Option::All, Option::PasswordStdin, Option::NoRestart, Option::Verify,
     Option::Check, Option::Force, Option::Json, Option::Quiet},
    // The values of write, over those of the profile.
    {Option::Mode, Option::Ssid, Option::Encryption, Option::Dynamic, Option::IpAddress,
     Option::Netmask, Option::Gateway},
    true,
    Apply};

}  // namespace pwc
