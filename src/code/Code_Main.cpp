// CCode: the compile sequence over the four phases.
#include "code/Code_Main.h"

#include "code/Code_Error.h"
#include "code/Code_Phase1.h"
#include "code/Code_Phase2.h"
#include "code/Code_Phase3.h"
#include "code/Code_Phase4.h"

namespace qx {

CCode::CCode(std::string code_text, bool is_expression)
    : kind(is_expression ? CodeKindExpression : CodeKindProgram), text(std::move(code_text)) {}

void CCode::Error(int32_t position, const std::string &message) const {
    ReportCodeError(text, kind, position, message);
}

bool CCode::Compile() {
    if (compiled) {
        CodeErrorFlag = false;
        Error(0, "Internal Error: Recompiling compiled code.");
        return false;
    }
    std::vector<RToken1> tokens1;
    if (!Tokenize(*this, tokens1)) return false;
    std::vector<RToken2> tokens2;
    CodeErrorFlag = false;
    if (!Classify(*this, tokens1, tokens2)) return false;
    tokens1.clear();
    RToken tree;
    bool parsed = kind == CodeKindProgram ? ParseProgram(*this, tokens2, tree)
                                          : ParseExpressionCode(*this, tokens2, tree);
    if (!parsed) return false;
    tokens2.clear();
    if (!Phase4(*this, tree)) return false;
    root = std::move(tree);
    if (kind == CodeKindExpression && root.kind == NodeConstant) {
        constant = root.value;
        kind = CodeKindConstant;
    }
    compiled = true;
    return true;
}

} // namespace qx
