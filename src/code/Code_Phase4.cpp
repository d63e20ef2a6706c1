// Phase 4 walks the tree children first: var declarations make names local for the rest of the
// text, plain and constant-prefixed variables get their object fixed, constant operands fold.
#include "code/Code_Phase4.h"

#include "code/Code_Error.h"
#include "code/Code_Operator.h"

#include <unordered_set>

namespace qx {

namespace {

struct Phase4Walk {
    const CCode &code;
    std::unordered_set<int32_t> locals;

    bool Visit(RToken &node) {
        if (StackNearlyExhausted()) {
            code.Error(node.pos, "Code is nested too deeply.");
            return false;
        }
        for (RToken &child : node.children)
            if (!Visit(child)) return false;
        switch (node.kind) {
        case NodeVar:
            for (const RToken &name : node.children)
                locals.insert(name.id);
            return true;
        case NodeVariable: {
            RToken &object = node.children[0];
            if (object.kind == NodeConstant && object.value.kind == ty_real && object.value.real == ObjNone &&
                locals.count(node.id))
                object.value.real = ObjLocal;
            if (node.children.size() == 1 && object.kind == NodeConstant) {
                if (object.value.kind == ty_string) {
                    code.Error(object.pos, "Left hand side must be a real value.");
                    return false;
                }
                node.kind = NodeFixedVariable;
                // An object value beyond 32 bits names nothing: a huge id that no instance has, or
                // a negative value that is not a prefix.
                const int64_t wide = RoundToInt64(object.value.real);
                node.object = wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? -8 : int32_t(wide);
            }
            return true;
        }
        case NodeUnary: {
            RToken &operand = node.children[0];
            if (operand.kind != NodeConstant) return true;
            RValue v = operand.value;
            if (!ApplyUnary(code, node.object, node.id, v)) return false;
            Fold(node, std::move(v));
            return true;
        }
        case NodeBinary: {
            if (node.children[0].kind != NodeConstant || node.children[1].kind != NodeConstant) return true;
            RValue v = node.children[0].value;
            if (!ApplyBinary(code, node.object, node.id, node.children[1].value, v)) return false;
            Fold(node, std::move(v));
            return true;
        }
        case NodeOperatorChain:
            return FoldChain(node);
        default:
            return true;
        }
    }

    // Folds the chain's leading constant operands; a chain left with one operator becomes a binary
    // node (the form the run-time fast paths know), one left with a single operand becomes it.
    bool FoldChain(RToken &node) {
        std::vector<RToken> &c = node.children;
        size_t first = 0;
        while (first + 2 < c.size() && c[first].kind == NodeConstant && c[first + 2].kind == NodeConstant) {
            const RToken &op = c[first + 1];
            if (!ApplyBinary(code, op.object, op.id, c[first + 2].value, c[first].value)) return false;
            c[first + 2].value = std::move(c[first].value);
            first += 2;
        }
        if (first > 0) c.erase(c.begin(), c.begin() + std::ptrdiff_t(first));
        if (c.size() == 1) {
            Fold(node, std::move(c[0].value));
        } else if (c.size() == 3) {
            node.kind = NodeBinary;
            node.id = c[1].id;
            node.object = c[1].object;
            c.erase(c.begin() + 1);
        }
        return true;
    }

    static void Fold(RToken &node, RValue v) {
        node.kind = NodeConstant;
        node.value = std::move(v);
        node.children.clear();
        node.depth = 1;
        node.object = 0;
    }
};

} // namespace

bool Phase4(const CCode &code, RToken &root) {
    CodeErrorFlag = false;
    Phase4Walk walk{code, {}};
    return walk.Visit(root);
}

} // namespace qx
