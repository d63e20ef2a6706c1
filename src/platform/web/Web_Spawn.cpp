// A page cannot start other programs. Emscripten's C library declares posix_spawnp without
// defining it; here it fails as a system without processes does, so starting a program or handing
// a document to the desktop answers as a failed start.
#include <cerrno>
#include <spawn.h>

extern "C" int posix_spawnp(pid_t *, const char *, const posix_spawn_file_actions_t *, const posix_spawnattr_t *,
                            char *const[], char *const[]) {
    return ENOSYS;
}
