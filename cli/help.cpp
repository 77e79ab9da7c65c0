/*
 * Holds the text that --help prints, as three raw string literals which HelpText joins in a fixed
 * order: usage, driver search, exit statuses. Only the search part differs between Windows and
 * other systems. Nothing here is computed from the parser or the binding, so a change to an
 * option, a limit or a status there has to be repeated here by hand.
 */
#include "cli/help.h"

#include "device/driver_binding.h"

#include <string_view>

namespace {

// The limits repeat those of TArguments: 1000000 is MaxRepeat, 3600000 is MaxInterval's one hour
// in milliseconds, and the defaults 1 and 1000 are the initial values of repeat and interval. The
// text starts right after the opening parenthesis, so that no blank line comes first.
constexpr std::string_view Usage = R"(Usage: quorvel-io [OPTION]... COMMAND...
Switches a board's outputs and reads its inputs through the board's driver
library, as the quorvel-demo panel does.

Commands, run in order after the driver's setup call:
  open N     open output N
  close N    close output N
  read N     print "open" or "close" for input N, on a line of its own
N is a decimal number of 32 bits, with an optional sign; the driver gets it
unchanged. The word after a command is its number, even one starting with -.

Options, anywhere on the command line; after "--" every word is a command's:
  --driver FILE     use the driver library FILE, which is never searched for
  --config FILE     the driver's configuration file: the Modbus driver reads
                    FILE, whatever QUORVEL_MODBUS_CONFIG names
  --show-driver, --list
                    print which driver library would be bound and why: the
                    file, then the step of the search that found it; with no
                    command, no entry of the driver is called
  -n, --names       print each read's input number before its state: "5 open"
  -s, --status      end with the last read's state as the exit status: 0 for
                    open, 3 for close
  --repeat N        run the commands N times (1 to 1000000; 1 unless given),
                    after one setup call
  --interval MS     wait MS milliseconds between two rounds of --repeat
                    (0 to 3600000; 1000 unless given)
  -h, --help        print this help and exit
  -V, --version     print the version and exit
An option's value may also follow it after "=", as --repeat=5. Letters may
be joined: -ns.

)";

// The statuses 2 and 3 are UsageErrorStatus and ClosedStatus in cli/program.h. The line break
// after the opening parenthesis gives the blank line that parts this from the search text.
constexpr std::string_view ExitStatus = R"(
Exit status: 0 when every command ran; 1 when no driver can be bound, the
driver reports a failure, or standard output cannot be written (also for
--help and --version); 2 for a usage error, before any driver is bound; 3
with --status when the last read gives "close". A crash in the driver ends
the program by its signal, after a line naming it.
)";

// Where the driver is looked for, as the binding looks: Windows has no
// installed board's folder, the board lies beside the program.
#ifdef _WIN32
constexpr std::string_view Search
    = R"(Without --driver, the driver library is looked for as the panel looks for it,
by the name Driver.dll: beside this program, then in the system folder, the
Windows folder and each folder on PATH, never in the current folder.
)";
#else
// The steps stand in the order in which LoadDriver tries them.
constexpr std::string_view Search
    = R"(Without --driver, the driver library is looked for as the panel looks for it,
by the name libDriver.so: beside this program, then along the system's library
search, then as the installed simulated board.
)";
#endif

} // namespace

std::string HelpText()
{
    // No separator is added: each part brings its own line ends.
    return std::string(Usage) + std::string(Search) + std::string(ExitStatus);
}
