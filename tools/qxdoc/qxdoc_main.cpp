// qxdoc: writes the function reference (docs/functions.md) to standard output.
#include "Doc_Markdown.h"

#include <iostream>

int main() {
    std::cout << qx::FunctionReferenceMarkdown();
    return 0;
}
