#include "cli/help.h"

#include "device/driver_binding.h"

#include <string_view>

namespace {

constexpr std::string_view Usage = R"(Usage: quorvel-io [--driver FILE] [--list] COMMAND...
Switches a board's outputs and reads its inputs through the board's driver
library, as the quorvel-demo panel does.

Commands, run in order after the driver's setup call:
  open N     open output N
  close N    close output N
  read N     print "open" or "close" for input N, on a line of its own
N is a decimal number of 32 bits, with an optional sign; the driver gets it
unchanged.

Options, before the commands:
  --driver FILE  use the driver library FILE, which is never searched for
  --list         print which driver library is used and how it was found;
                 with no command, no entry of the driver is called
  -h, --help     print this help and exit
  --version      print the version and exit

)";

constexpr std::string_view ExitStatus = R"(
Exit status: 0 when every command ran; 1 when no driver can be bound, the
driver reports a failure, or standard output cannot be written (also for
--help and --version); 2 for a usage error, before any driver is bound. A
crash in the driver ends the program by its signal, after a line naming it.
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
constexpr std::string_view Search
    = R"(Without --driver, the driver library is looked for as the panel looks for it,
by the name libDriver.so: beside this program, then along the system's library
search, then as the installed simulated board.
)";
#endif

} // namespace

std::string HelpText()
{
    return std::string(Usage) + std::string(Search) + std::string(ExitStatus);
}
