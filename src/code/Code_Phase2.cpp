// Classification: identifiers become calls, constants or variables; literals become values.
#include "code/Code_Phase2.h"

#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Variable_Class.h"

namespace qx {

// Gives each token its meaning, one output for one input and in the same order, so the parser
// needs no name lookups. Classify resolves a name as a call, a constant or a variable, in that
// order, and stops at the first one it can't resolve. NumberValue supplies the values of number
// literals.
double NumberValue(const std::string &text) {
    // Each step is rounded to double on its own, so 0.3 is 3 * 0.1, not the nearest double to 0.3.
    double v = 0, scale = 1;
    bool hex = false, fraction = false;
    for (char ch : text) {
        unsigned char c = (unsigned char)ch;
        if (c == '$') {
            hex = true;
        } else if (c == '.') {
            fraction = true;
        } else if (hex) {
            // Relies on the tokenizer letting only hex digits through. Setting bit 0x20 folds
            // case: F becomes f, and 'f' - 'a' + 10 is 15.
            int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            v = v * 16 + d;
        } else if (fraction) {
            // For 0.25 the scale goes to 0.1 and then 0.01, adding 0.2 and 0.05.
            scale = scale / 10;
            v = v + scale * (c - '0');
        } else {
            v = v * 10 + (c - '0');
        }
    }
    return v;
}

bool Classify(const CCode &code, const std::vector<RToken1> &tokens, std::vector<RToken2> &out) {
    out.clear();
    out.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        const RToken1 &t = tokens[i];
        RToken2 c;
        c.kind = t.kind;
        c.pos = t.pos;
        if (t.kind == TokIdentifier) {
            // A following ( makes the name a call even if a constant has the same name. Blanks
            // between them don't matter, as the tokenizer dropped them.
            if (i + 1 < tokens.size() && tokens[i + 1].kind == TokOpen) {
                int id = FindFunction(t.text);
                if (id < 0) {
                    code.Error(t.pos, "Unknown function or script: " + t.text);
                    return false;
                }
                c.kind = TokCall;
                c.id = id;
            } else if (FindConstant(t.text, c.value)) {
                // Constants are tried before variables, so a constant's name can't serve as a
                // variable.
                c.kind = TokConstant;
            } else {
                c.kind = TokVariable;
                c.id = FindVariableId(t.text);
                if (c.id < 0) {
                    code.Error(t.pos, TooManyNamesMessage);
                    return false;
                }
            }
        } else if (t.kind == TokNumber) {
            c.kind = TokConstant;
            // Literals get the same kind as named constants, so the parser handles them alike.
            c.value = RValue(NumberValue(t.text));
        } else if (t.kind == TokString) {
            c.kind = TokConstant;
            c.value = RValue(std::string_view(t.text));
        }
        out.push_back(std::move(c));
    }
    return true;
}

} // namespace qx
