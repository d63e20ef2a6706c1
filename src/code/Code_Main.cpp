// CCode: the compile sequence over the four phases.
#include "code/Code_Main.h"

#include "code/Code_Bytecode.h"
#include "code/Code_Error.h"
#include "code/Code_Lower.h"
#include "code/Code_Phase1.h"
#include "code/Code_Phase2.h"
#include "code/Code_Phase3.h"
#include "code/Code_Phase4.h"

#include <pthread.h>

namespace qx {

// Compiles a code text into a tree and, where the settings and the kind of code allow, into
// bytecode. Compile hands the output of each phase to the next and stops at the first that returns
// false, so compiled stays false. StackNearlyExhausted ends it before the parse when little stack
// is left, by comparing the current frame with a limit worked out once per thread.
bool StackNearlyExhausted(size_t reserve) {
    static thread_local const char *limit __attribute__((tls_model("initial-exec"))) = nullptr;
    if (!limit) {
        pthread_attr_t attr;
        void *base = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &base, &size);
            pthread_attr_destroy(&attr);
        }
        if (!base || size == 0) {
            // With unknown bounds the limit is next to address 0, so the check in effect never
            // fires.
            limit = reinterpret_cast<const char *>(1);
        } else {
            // The margin is a quarter of the stack, but at most 1 MiB: 512 KiB of 2 MiB, 1 MiB of
            // 8 MiB.
            size_t margin = size / 4 < (size_t(1) << 20) ? size / 4 : (size_t(1) << 20);
            limit = static_cast<const char *>(base) + margin;
        }
    }
    return static_cast<const char *>(__builtin_frame_address(0)) < limit + reserve;
}

CCode::CCode(std::string code_text, bool is_expression)
    : kind(is_expression ? CodeKindExpression : CodeKindProgram), text(std::move(code_text)) {}

CCode::~CCode() = default;

void CCode::Error(int32_t position, const std::string &message) const {
    ReportCodeError(text, kind, position, message);
}

bool CCode::Compile() {
    if (compiled) {
        CodeErrorFlag = false;
        Error(0, "Internal Error: Recompiling compiled code.");
        return false;
    }
    // Code compiled from deep inside a recursion (execute_string calling itself) stops here
    // rather than in the middle of the parse with a misleading nesting message.
    if (StackNearlyExhausted(64 * 1024)) {
        CodeErrorFlag = false;
        Error(0, RecursionMessage);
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
    if (LowerCompiledCode) LowerTree(tree);
    // CompileBytecode gets this object and not the tree, so root must be filled before it runs.
    root = std::move(tree);
    // An expression that is a single constant keeps its value and changes kind, which also keeps
    // it from getting bytecode below.
    if (kind == CodeKindExpression && root.kind == NodeConstant) {
        constant = root.value;
        kind = CodeKindConstant;
    }
    // The bytecode builds on the lowered tree's marks.
    if (CompileToBytecode && LowerCompiledCode && kind != CodeKindConstant &&
        (kind == CodeKindExpression || root.kind == NodeBlock))
        bytecode = CompileBytecode(*this);
    compiled = true;
    return true;
}

} // namespace qx
