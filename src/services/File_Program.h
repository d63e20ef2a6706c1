// Starting other programs: a Windows-style command line split into arguments, and processes
// spawned in the current folder.
#pragma once
#include <string>
#include <vector>

namespace qx {

// Splits a command line as a Windows program's start-up code does: blanks separate arguments
// outside double quotes; 2n backslashes before a quote give n backslashes and the quote opens or
// closes quoting, 2n + 1 give n backslashes and a literal quote; inside quotes "" is a literal
// quote. The first argument, the program, ends at the first blank outside quotes and takes
// backslashes as they are.
std::vector<std::string> SplitCommandLine(const std::string &command_line);

// Starts the program of argv[0] (a game path, looked up in the current folder and then on PATH
// when it names no folder) with the arguments; the process id, or -1 when it could not start.
int StartProcess(const std::vector<std::string> &argv);
// Hands a document, folder or address to the desktop's opener (xdg-open, found on PATH only, so a
// file of the game's folder never stands in for it) as a single argument; the process id, or -1.
int OpenWithDesktop(const std::string &target);
// Waits for the process, polling every 50 ms and processing window messages meanwhile.
void WaitForProcess(int pid);
// Collects the processes that ended without anyone waiting for them.
void ReapProcesses();

} // namespace qx
