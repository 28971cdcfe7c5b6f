#pragma once
// `kestrama32 history check`: the history store, opened read-only, read as a monitoring check.
// A first line "KESTRAMA32 STATE - summary | perfdata", then one line per post office in trouble,
// worst first, and the exit code of the state: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN. The whole
// output stays within the 8 KB that monitoring systems keep of it.

#include <string>
#include <vector>

namespace k32 {

enum CheckState : int { kCheckOk = 0, kCheckWarning = 1, kCheckCritical = 2, kCheckUnknown = 3 };

// Runs the check of `args` (from "check" on) and returns its exit code. A wrong command line, a
// store that is missing, empty or cannot be read, holds no runs or no post office that --po
// names is UNKNOWN, said on one line; so is a check still at work when --timeout passes (the
// process then ends at once). --help writes the usage text, --version the version; both return 0.
int HistoryCheckCommand(const std::vector<std::string>& args);

}  // namespace k32
