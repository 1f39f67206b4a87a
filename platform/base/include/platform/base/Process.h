// Starting programs and looking at the running ones.
//
// A program is started with an argument vector, never through a shell: what
// a caller passes reaches the program byte for byte, blanks, quotes and
// dollar signs included. The child gets descriptors 0 to 2 of the caller and
// nothing above them, the caller's environment, default signal handling and
// an empty signal mask. Every child is reaped when it ends, whether or not
// the caller ever waits for it, so none is left behind as a zombie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <platform_base/platform_base_export.h>

namespace plat {

// Starts argv[0] (the program's path, used as given: no search of PATH) with
// argv as its arguments, in workingFolder (empty: the caller's current
// folder). Answers the child's process id, or -1 with the thread's last error
// set: ERROR_INVALID_PARAMETER for an empty vector or an argument holding a
// NUL byte; otherwise the code of what failed (ERROR_FILE_NOT_FOUND for a
// missing program or folder, ERROR_ACCESS_DENIED for one that may not be run,
// ERROR_BAD_FORMAT for a file that is no program).
PLATFORM_API int64_t StartProcess(const std::vector<std::string>& argv,
                                  const std::string& workingFolder = {});

// Waits up to timeoutMilliseconds (real time) for a child of StartProcess to
// end and gives its exit status (128 + the signal for one that a signal
// ended). False when it is still running at the time-out or is no child of
// StartProcess. The status of a child is kept until it is asked for (the
// most recent ones only, so a caller that never asks holds nothing for long).
PLATFORM_API bool WaitForProcess(int64_t processId, uint32_t timeoutMilliseconds, int& exitStatus);

// The first absolute folder of PATH holding an executable regular file called
// name; relative entries (".", "bin", an empty one) are passed over, so the
// current folder never supplies a program.
PLATFORM_API std::optional<std::string> FindProgramOnPath(std::string_view name);

// Whether a program called name runs: 1 running, 0 not, -1 cannot tell (the
// process list is unreadable). Each process is known by the file name of its
// executable (/proc/PID/exe), else, where that cannot be read (another
// user's process), by the file name in the first word of its command line;
// names are compared ignoring ASCII case. An empty name answers 0. procRoot
// is where the process list is read, for tests.
PLATFORM_API int IsProgramRunning(std::string_view name, const std::string& procRoot = "/proc");

} // namespace plat
