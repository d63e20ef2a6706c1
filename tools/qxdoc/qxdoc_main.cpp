// qxdoc: writes the function reference (docs/functions.md), or with --grammar the TextMate grammar
// of .qxs code (editors/vscode/syntaxes/qxs.tmLanguage.json), to standard output.
#include "Doc_Grammar.h"
#include "Doc_Markdown.h"

#include <cstring>
#include <iostream>

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--grammar") == 0) {
        std::cout << qx::QxsGrammar();
        return 0;
    }
    if (argc != 1) {
        std::cerr << "usage: qxdoc [--grammar]\n";
        return 2;
    }
    std::cout << qx::FunctionReferenceMarkdown();
    return 0;
}
