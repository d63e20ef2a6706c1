// The player: everything lives in the engine library; this file only hands over to it.
namespace qx {
int RunnerMain(int argc, char **argv);
}

int main(int argc, char **argv) {
    return qx::RunnerMain(argc, argv);
}
