// The player started as a process of its own in a folder, headless, with its output in files there:
// for tests and benchmarks that signal it, limit its memory or measure it.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace qx::test {

// Starts program in dir with dir/out.txt and dir/err.txt as its output, the headless drivers, dir as
// its temporary base and lib_dir for the engine, plus the extra environment given; address_limit
// (when not 0) caps its address space. Returns its process id (-1 when it could not start).
inline pid_t StartPlayer(const std::string &dir, const std::string &program, const std::string &lib_dir,
                         const std::vector<std::string> &extra_env = {}, rlim_t address_limit = 0) {
    // The extra environment first: of two settings of one name, the first is the one that counts.
    std::vector<std::string> env = extra_env;
    for (std::string e : {std::string("SDL_VIDEODRIVER=offscreen"), std::string("ALSOFT_DRIVERS=null"),
                          std::string("SDL_AUDIODRIVER=dummy"), "temp=" + dir, "LD_LIBRARY_PATH=" + lib_dir})
        env.push_back(e);
    for (const char *keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char *v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = dir + "/out.txt", err = dir + "/err.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir.c_str()) != 0) _exit(126);
        if (address_limit) {
            const rlimit limit{address_limit, address_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    return pid;
}

struct MeasuredRun {
    int status = -1;    // exit status, or -1 when the player did not exit by itself
    long peak_kib = 0;  // its largest resident size
    double seconds = 0; // from start to end
};

// Waits for the player; one still running after timeout_s seconds is killed (status -1).
inline MeasuredRun WaitPlayer(pid_t pid, double timeout_s = 600) {
    MeasuredRun r;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t got = wait4(pid, &status, WNOHANG, &usage);
        if (got == pid) break;
        if (got < 0) return r;
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(timeout_s)) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            r.seconds = timeout_s;
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peak_kib = usage.ru_maxrss;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

} // namespace qx::test
