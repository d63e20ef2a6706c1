// The parser: statements, expressions by precedence level, variables with indices and calls.
#include "code/Code_Phase3.h"

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Script.h"
#include "code/Variable_Class.h"

namespace qx {

namespace {

// Builds the parse tree by recursive descent over the classified tokens, looking at one current
// token at a time. A parsing method fills the node it is given, leaves the current token just
// after what it read, and on failure reports once and returns false, which its callers hand
// straight up. Finished children are moved into their parent with Adopt, which keeps the subtree
// height. Statements lead to expressions, and expressions descend through the precedence levels to
// Postfix and Primary. Nesting is bounded twice: by a count of open recursions and by the height
// of the finished nodes.
class Parser {
public:
    Parser(const CCode &code, const std::vector<RToken2> &tokens) : code_(code), t_(tokens) {}

    // Code that opens with a block must consist of that block alone; otherwise the statements up
    // to the end are gathered under a block node that no braces wrote.
    bool Program(RToken &root) {
        if (Kind() == TokEnd) {
            root = RToken(NodeEmptyProgram, Pos());
            return true;
        }
        if (Kind() == TokBegin) {
            if (!Block(root)) return false;
            if (Kind() != TokEnd) return Fail("Program ends before end of the code.");
            return true;
        }
        root = RToken(NodeBlock, Pos());
        // The loop ends because a statement that succeeds has moved past at least one token.
        while (Kind() != TokEnd) {
            RToken s;
            if (!Statement(s)) return false;
            root.Adopt(std::move(s));
        }
        return true;
    }

    // An empty expression stands for the constant 0.
    bool ExpressionCode(RToken &root) {
        if (Kind() == TokEnd) {
            root = RToken(NodeConstant, Pos());
            root.value = RValue(0.0);
            return true;
        }
        return Expression(root);
    }

private:
    const CCode &code_;
    // Held by reference, so the list must outlive the parser. It must not be empty, since Cur
    // falls back to its last element.
    const std::vector<RToken2> &t_;
    size_t i_ = 0;
    // Statements, expressions and unary operators open at this moment; Enter raises it and Scope
    // lowers it.
    int32_t nesting_ = 0;

    // The token list ends with the end token; reading never goes past it.
    const RToken2 &Cur() const { return t_[i_ < t_.size() ? i_ : t_.size() - 1]; }
    int32_t Kind() const { return Cur().kind; }
    int32_t Pos() const { return Cur().pos; }
    void Next() {
        // Stays on the end token once there, so a surplus call does no harm.
        if (i_ + 1 < t_.size()) ++i_;
    }
    bool Fail(const std::string &message) {
        // Reports at the current token, so a check has to come before the Next that would leave
        // the offending place.
        code_.Error(Pos(), message);
        return false;
    }
    // Guards every recursive descent and every node that grows the tree by a level.
    bool Enter() {
        // The count is raised even when the test fails, so a Scope must already exist in the
        // caller to lower it again. The stack test covers stacks too small for the full count.
        if (++nesting_ > MaxCodeNesting || StackNearlyExhausted()) return Fail("Code is nested too deeply.");
        return true;
    }
    // Needed besides Enter because a tree can also grow in a loop: a.b.c adds a level per dot
    // without recursion.
    bool CheckDepth(const RToken &node) {
        if (node.depth > MaxCodeNesting) return Fail("Code is nested too deeply.");
        return true;
    }
    // Lowers the count on whichever return leaves the enclosing block.
    struct Scope {
        int32_t &n;
        ~Scope() { --n; }
    };

    bool Block(RToken &node) {
        Next(); // "{" or "begin"
        // The node's position is that of the first token inside the block, not of the opening
        // symbol.
        node = RToken(NodeBlock, Pos());
        while (Kind() != TokEndBlock) {
            if (Kind() == TokEnd) return Fail("Symbol } expected.");
            RToken s;
            if (!Statement(s)) return false;
            node.Adopt(std::move(s));
        }
        Next();
        return CheckDepth(node);
    }

    bool Statement(RToken &node) {
        Scope scope{nesting_};
        if (!Enter()) return false;
        if (!StatementBody(node)) return false;
        // Semicolons are optional separators and are swallowed here, however many there are. This
        // is what lets if find its else after "a = 1;", and do find its until.
        while (Kind() == TokSemicolon)
            Next();
        return CheckDepth(node);
    }

    bool StatementBody(RToken &node) {
        // Keyword tokens and their statement nodes share codes, so the token kind can be matched
        // against node kinds and passed on as one.
        const int32_t kind = Kind();
        switch (kind) {
        case TokCall:
            return Call(node);
        case TokBegin:
            return Block(node);
        case NodeIf: {
            Next();
            node = RToken(NodeIf, Pos());
            RToken cond, then_part;
            if (!Expression(cond)) return false;
            // The word then may be left out.
            if (Kind() == TokThen) Next();
            if (!Statement(then_part)) return false;
            node.Adopt(std::move(cond));
            node.Adopt(std::move(then_part));
            // The innermost open if sees the else first and takes it. The node has three children
            // with an else and two without.
            if (Kind() == TokElse) {
                Next();
                RToken else_part;
                if (!Statement(else_part)) return false;
                node.Adopt(std::move(else_part));
            }
            return true;
        }
        case NodeWhile:
        case NodeWith: {
            Next();
            // Both loops have the same shape, head then body; the kind tells them apart.
            node = RToken(kind, Pos());
            RToken head, body;
            if (!Expression(head)) return false;
            if (Kind() == TokDo) Next();
            if (!Statement(body)) return false;
            node.Adopt(std::move(head));
            node.Adopt(std::move(body));
            return true;
        }
        case NodeDo: {
            Next();
            node = RToken(NodeDo, Pos());
            RToken body, cond;
            if (!Statement(body)) return false;
            if (Kind() != TokUntil) return Fail("Keyword until expected.");
            Next();
            if (!Expression(cond)) return false;
            // Children are in source order, body before condition, the reverse of while.
            node.Adopt(std::move(body));
            node.Adopt(std::move(cond));
            return true;
        }
        case NodeFor: {
            Next();
            node = RToken(NodeFor, Pos());
            if (Kind() != TokOpen) return Fail("Symbol ( expected.");
            Next();
            RToken init, cond, step, body;
            // The first part is a whole statement, so it takes its own semicolon along; a lone
            // semicolon there makes an empty statement.
            if (!Statement(init)) return false;
            if (Kind() == TokSemicolon) Next();
            if (!Expression(cond)) return false;
            // An expression doesn't take its semicolon. Left in place, it would be read as an
            // empty step, and the real step would then fail the test for ).
            if (Kind() == TokSemicolon) Next();
            if (!Statement(step)) return false;
            if (Kind() != TokClose) return Fail("Symbol ) expected.");
            Next();
            if (!Statement(body)) return false;
            // Later code finds the parts by index: 0 start, 1 condition, 2 step, 3 body.
            node.Adopt(std::move(init));
            node.Adopt(std::move(cond));
            node.Adopt(std::move(step));
            node.Adopt(std::move(body));
            return true;
        }
        case NodeRepeat: {
            Next();
            node = RToken(NodeRepeat, Pos());
            RToken count, body;
            // No keyword separates count and body; the expression ends at the first token that
            // can't continue it.
            if (!Expression(count)) return false;
            if (!Statement(body)) return false;
            node.Adopt(std::move(count));
            node.Adopt(std::move(body));
            return true;
        }
        case NodeExit:
        case NodeBreak:
        case NodeContinue:
            // Made before Next, so these nodes stand at the keyword itself, unlike the statements
            // that take the position after it.
            node = RToken(kind, Pos());
            Next();
            return true;
        case NodeReturn:
            return KeywordAndExpression(NodeReturn, node);
        case NodeSwitch: {
            if (!KeywordAndExpression(NodeSwitch, node)) return false;
            if (Kind() != TokBegin) return Fail("Symbol { expected.");
            Next();
            // Child 0 is the switch value; labels and statements follow as one flat list. A label
            // is a statement of its own, so "case 1: x = 2" adds two children.
            while (Kind() != TokEndBlock) {
                if (Kind() == TokEnd) return Fail("Symbol } expected.");
                RToken s;
                if (!Statement(s)) return false;
                node.Adopt(std::move(s));
            }
            Next();
            return true;
        }
        case NodeCase:
            if (!KeywordAndExpression(NodeCase, node)) return false;
            if (Kind() != TokColon) return Fail("Symbol : expected.");
            Next();
            return true;
        case NodeDefault:
            Next();
            node = RToken(NodeDefault, Pos());
            if (Kind() != TokColon) return Fail("Symbol : expected.");
            Next();
            return true;
        case NodeVar: {
            Next();
            node = RToken(NodeVar, Pos());
            // Commas between names are optional, so the list runs on while variables follow. In
            // "var a b = 1" b is taken as a second name; a semicolon is needed to end the list
            // before such a statement.
            while (Kind() == TokVariable) {
                if (Cur().id < FirstUserVariableId) return Fail("Cannot redeclare a builtin variable.");
                RToken name(NodeConstant, Pos());
                // The name travels as a variable id in a constant node, whose value stays unset.
                name.id = Cur().id;
                node.Adopt(std::move(name));
                Next();
                if (Kind() == TokComma) Next();
            }
            return true;
        }
        case TokSemicolon:
            node = RToken(NodeEmptyStatement, Pos());
            Next();
            return true;
        case TokEnd:
            // Reached when a statement is required but the code is over, as after "if (a)".
            return Fail("Unexpected end of code reached.");
        default:
            // A statement that begins with no keyword, call, block or semicolon must be an
            // assignment. This includes targets that open with a parenthesis, such as (a).x = 1.
            return Assignment(node);
        }
    }

    // A keyword followed by one expression (return, switch, case): the node holds the expression.
    bool KeywordAndExpression(int32_t kind, RToken &node) {
        // The node takes the position of the expression's first token.
        Next();
        node = RToken(kind, Pos());
        RToken value;
        if (!Expression(value)) return false;
        node.Adopt(std::move(value));
        return true;
    }

    bool Assignment(RToken &node) {
        node = RToken(NodeAssign, Pos());
        RToken target;
        // The target is read with Postfix because Expression would take the = as a comparison and
        // swallow the whole assignment.
        if (!Postfix(target)) return false;
        // Postfix also accepts calls and constants, which can't be assigned to.
        if (target.kind != NodeVariable) return Fail("Variable name expected.");
        const int32_t op = Kind();
        // Relies on the assignment codes lying in these two unbroken ranges of the token list.
        if (!((op >= TokAssign && op <= TokDivideAssign) || (op >= TokOrAssign && op <= TokXorAssign)))
            return Fail("Assignment operator expected.");
        Next();
        node.id = op;
        RToken value;
        // From here on = compares: "a = b = c" stores in a whether b equals c.
        if (!Expression(value)) return false;
        node.Adopt(std::move(target));
        node.Adopt(std::move(value));
        return true;
    }

    // Level 1 binds loosest and level 6 tightest. And, or and xor share one level, so a || b && c
    // means (a || b) && c. The range tests depend on the order of the operator codes.
    static bool IsLevelOperator(int level, int32_t k) {
        switch (level) {
        case 1:
            return k == OpAnd || k == OpOr || k == OpXor;
        case 2:
            return k == TokAssign || (k >= OpLess && k <= OpGreater);
        case 3:
            return k == OpBitOr || k == OpBitAnd || k == OpBitXor;
        case 4:
            return k == OpShiftLeft || k == OpShiftRight;
        case 5:
            return k == OpAdd || k == OpSubtract;
        default:
            return k >= OpMultiply && k <= OpMod;
        }
    }

    bool Expression(RToken &node) {
        Scope scope{nesting_};
        if (!Enter()) return false;
        return Binary(1, node);
    }

    // Levels 1 to 6, left-associative: a level with operators makes one chain node, placed at its
    // first operand's first token, whatever the number of operands.
    bool Binary(int level, RToken &node) {
        // Saved now because reading the operand moves on.
        const int32_t start = Pos();
        if (!Operand(level, node)) return false;
        // Without an operator of this level the operand passes through unwrapped, so a plain value
        // adds no levels to the tree.
        if (!IsLevelOperator(level, Kind())) return true;
        // For 1 + 2 * 3, level 5 makes a chain of 1, + and a second chain, which level 6 made of
        // 2, * and 3.
        RToken chain(NodeOperatorChain, start);
        chain.Adopt(std::move(node));
        while (IsLevelOperator(level, Kind())) {
            RToken op(NodeChainOperator, Pos());
            op.id = Kind();
            Next();
            // Taken after Next, so it is the position of the right operand's first token.
            op.object = Pos();
            RToken right;
            if (!Operand(level, right)) return false;
            chain.Adopt(std::move(op));
            chain.Adopt(std::move(right));
        }
        node = std::move(chain);
        // Only the height needs checking here: the descent through the levels is at most six deep
        // for each Expression that Enter has counted.
        return CheckDepth(node);
    }

    bool Operand(int level, RToken &node) { return level == 6 ? Postfix(node) : Binary(level + 1, node); }

    bool Postfix(RToken &node) {
        if (!Primary(node)) return false;
        // Each turn makes what has been read so far the object of the next variable: in a.b.c, c
        // holds b, and b holds a.
        while (Kind() == TokDot) {
            Next();
            if (Kind() != TokVariable) return Fail("Variable name expected.");
            RToken var;
            if (!Variable(var)) return false;
            // Variable puts a placeholder for the object in child 0, so this slot exists and only
            // has to be replaced.
            var.children[0] = std::move(node);
            // Replacing a child bypasses Adopt, so the height is worked out again. A plain a has
            // height 2 with its placeholder, and a.b has 3.
            var.depth = 1;
            for (const RToken &c : var.children)
                if (c.depth + 1 > var.depth) var.depth = c.depth + 1;
            node = std::move(var);
            if (!CheckDepth(node)) return false;
        }
        return true;
    }

    bool Primary(RToken &node) {
        switch (Kind()) {
        case TokConstant:
            node = RToken(NodeConstant, Pos());
            node.value = Cur().value;
            Next();
            return true;
        case TokCall:
            return Call(node);
        case TokVariable:
            return Variable(node);
        case TokOpen:
            Next();
            // Parentheses leave no node behind, but Expression still counts them as nesting.
            if (!Expression(node)) return false;
            if (Kind() != TokClose) return Fail("Symbol ) expected.");
            Next();
            return true;
        case OpNot:
        case OpAdd:
        case OpSubtract:
        case OpBitNot: {
            // Repeated signs such as - - - 5 recurse through Postfix without passing Expression,
            // so they must be counted here.
            Scope scope{nesting_};
            if (!Enter()) return false;
            node = RToken(NodeUnary, Pos());
            node.id = Kind();
            Next();
            node.object = Pos();
            RToken operand;
            // Reads a dotted name but no binary operator: -a.b negates a.b, while -a * b is (-a) *
            // b.
            if (!Postfix(operand)) return false;
            node.Adopt(std::move(operand));
            return true;
        }
        default:
            return Fail("Unexpected symbol in expression.");
        }
    }

    bool Variable(RToken &node) {
        node = RToken(NodeVariable, Pos());
        node.id = Cur().id;
        RToken object(NodeConstant, Pos());
        // Child 0 is the object and any indices follow it, so a plain name has one child and a[i,
        // j] has three. ObjNone stays in place unless Postfix finds a dot before the name.
        object.value = RValue(double(ObjNone));
        node.Adopt(std::move(object));
        Next();
        if (Kind() != TokOpenIndex) return true;
        Next();
        int indices = 0;
        for (;;) {
            // Tested before each index, so empty brackets end the loop at once, giving the same
            // node shape as a plain name.
            if (Kind() == TokCloseIndex) break;
            if (Kind() == TokEnd) return Fail("Symbol ] expected.");
            RToken index;
            if (!Expression(index)) return false;
            node.Adopt(std::move(index));
            ++indices;
            if (Kind() == TokComma) {
                Next();
            } else if (Kind() == TokCloseIndex) {
                break;
            } else if (Kind() == TokEnd) {
                return Fail("Symbol ] expected.");
            } else {
                return Fail("Symbol , or ] expected.");
            }
        }
        Next();
        // Tested once the whole list is read, so the error is placed at the token after the ].
        if (indices > 2) return Fail("Only 1- and 2-dimensional arrays are supported.");
        return true;
    }

    bool Call(RToken &node) {
        node = RToken(NodeCall, Pos());
        node.id = Cur().id;
        Next();
        // Classify gives the call kind just to names followed by (, so tokens from it pass this
        // test.
        if (Kind() != TokOpen) return Fail("Symbol ( expected.");
        Next();
        for (;;) {
            if (Kind() == TokClose) break;
            if (Kind() == TokEnd) return Fail("Symbol ) expected.");
            RToken arg;
            if (!Expression(arg)) return false;
            node.Adopt(std::move(arg));
            if (Kind() == TokComma) {
                Next();
            } else if (Kind() == TokClose) {
                break;
            } else if (Kind() == TokEnd) {
                return Fail("Symbol ) expected.");
            } else {
                return Fail("Symbol , or ) expected.");
            }
        }
        const int argc = int(node.children.size());
        // The counts are checked while ) is still the current token, which is where the error is
        // then reported.
        if (argc > MaxFunctionArguments) return Fail("Wrong number of arguments to function or script.");
        // Ids from ScriptFunctionBase upward get no exact check here, just the general maximum.
        // For the others an argc of -1 accepts any number up to that maximum.
        if (node.id < ScriptFunctionBase) {
            int expected = GetFunction(node.id).argc;
            if (expected != -1 && expected != argc)
                return Fail("Wrong number of arguments to function or script.");
        }
        Next();
        return true;
    }
};

} // namespace

// Needs a token list that ends with the end token. When it returns false, root may hold a partly
// built tree.
bool ParseProgram(const CCode &code, const std::vector<RToken2> &tokens, RToken &root) {
    CodeErrorFlag = false;
    Parser p(code, tokens);
    return p.Program(root);
}

bool ParseExpressionCode(const CCode &code, const std::vector<RToken2> &tokens, RToken &root) {
    CodeErrorFlag = false;
    Parser p(code, tokens);
    return p.ExpressionCode(root);
}

} // namespace qx
