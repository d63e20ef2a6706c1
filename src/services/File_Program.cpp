// Command-line splitting and process start with posix_spawn.
#include "services/File_Program.h"

#include "platform/Platform_Files.h"
#include "platform/Platform_Text.h"
#include "platform/Platform_Window.h"
#include "services/File_Path.h"

#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable; Spawn hands it on so that the child
// gets our environment.
extern char **environ;

namespace qx {

namespace {
bool Blank(char c) {
    return c == ' ' || c == '\t';
}
// The children started but not yet collected. Spawn adds to the list; WaitForProcess and
// ReapProcesses take out those that have ended.
std::vector<int> &Unwaited() {
    static std::vector<int> pids;
    return pids;
}
} // namespace

std::vector<std::string> SplitCommandLine(const std::string &line) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < line.size() && Blank(line[i]))
        ++i;
    if (i >= line.size()) return args;
    // The program: quoted up to the next quote, else up to the next blank.
    std::string program;
    // Backslashes have no special meaning in the program part, so a quoted folder path ending in a
    // backslash still closes at its quote.
    if (line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"')
            program += line[i++];
        if (i < line.size()) ++i;
    } else {
        while (i < line.size() && !Blank(line[i]))
            program += line[i++];
    }
    args.push_back(program);
    for (;;) {
        while (i < line.size() && Blank(line[i]))
            ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        // Blanks end the argument only outside quotes. A pair of quotes with nothing inside still
        // yields an empty argument.
        while (i < line.size() && (quoted || !Blank(line[i]))) {
            if (line[i] == '\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == '\\')
                    ++n, ++i;
                // Backslashes are special only before a quote, where each pair stands for one.
                // Three and a quote give one backslash and a literal quote; two and a quote give
                // one backslash, and the quote is left for the next round to open or close
                // quoting. Elsewhere, as in "a\b", they stay as they are.
                if (i < line.size() && line[i] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (line[i] == '"') {
                // A doubled quote inside quotes is a literal one and the quoting goes on: "a""b"
                // gives a"b.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

namespace {

// Starts the program host[0] with the arguments as they are, found on PATH when it names no folder.
int Spawn(std::vector<std::string> host) {
    std::vector<char *> cargv;
    // The pointers lead into the strings of host, which is taken by value and so stays alive and
    // unchanged until the spawn call returns.
    for (std::string &a : host)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = -1;
    // The call returns an error number instead of setting errno; anything but 0 means that no
    // process was started.
    if (posix_spawnp(&pid, host[0].c_str(), nullptr, nullptr, cargv.data(), environ) != 0) return -1;
    Unwaited().push_back(pid);
    return pid;
}

} // namespace

int StartProcess(const std::vector<std::string> &argv) {
    // Ended children stay in the process table until they are waited for, so each new start first
    // clears those that have finished.
    ReapProcesses();
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<std::string> host;
    host.reserve(argv.size());
    const bool has_folder = argv[0].find_first_of("\\/") != std::string::npos;
    std::string program = GamePathToHost(argv[0]);
    // Like the system games were written for, the current folder is searched before PATH.
    if (!has_folder && FileExists(program)) program = "./" + program;
    host.push_back(program);
    for (size_t i = 1; i < argv.size(); ++i)
        host.push_back(Cp1252ToUtf8(argv[i]));
    return Spawn(std::move(host));
}

int OpenWithDesktop(const std::string &target) {
    ReapProcesses();
    return Spawn({"xdg-open", Cp1252ToUtf8(target)});
}

// Polls every 50 milliseconds instead of blocking, so that our window keeps handling its messages
// while the other program runs.
void WaitForProcess(int pid) {
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // A result of 0 means still running. An error other than an interruption also ends the
        // loop, for example when ReapProcesses has already collected this child during
        // ProcessMessages.
        if (r == pid || (r < 0 && errno != EINTR)) break;
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The system may give a collected pid to a new process, so it must not stay in the list.
    std::erase(Unwaited(), pid);
}

void ReapProcesses() {
    std::erase_if(Unwaited(), [](int pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // Children still running give 0 and are kept for a later call.
        return r == pid || r < 0;
    });
}

} // namespace qx
