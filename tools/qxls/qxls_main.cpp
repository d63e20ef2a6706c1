// qxls: the language server for Quillex projects, over standard input and output.
#include "Ls_Server.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stdio") == 0) continue; // what editors pass; stdio is the only way
        std::cerr << "usage: qxls [--stdio]\nA language server for Quillex projects, speaking over "
                     "standard input and output.\n";
        return std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ? 0 : 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    qx::LsTransport transport(STDIN_FILENO, STDOUT_FILENO);
    qx::LsServer server(transport);
    return server.Run();
}
