#pragma once
// Starting the window from kestrama32: the window program takes the place of this process.

#include <string>

namespace k32 {

// Runs the window program in place of this process, with the same arguments and with
// programFolder handed over in the environment. Returns only when the window program is
// missing or cannot be started: the reason is then on standard error, and the result is the
// exit code for it.
//
// The arguments go over as they are now, any password of a history switch already hidden
// (HidePasswordInArguments), so that neither program shows one to other users. The window needs
// none of them: it is started only for a command line that is no batch run's, of which it reads
// nothing but the count.
int ExecWindowProgram(char** argv, const std::string& programFolder);

}  // namespace k32
