// Token codes of the tokenizer. The parser and the interpreter keep them as statement, assignment
// and operator codes, so one enumeration names all three uses.
#pragma once
#include <cstdint>

namespace qx {

enum Token : int32_t {
    TokEnd = -2,
    TokBad = -1, // a character that starts no token
    TokIdentifier = 0,
    TokNumber = 1,
    TokString = 2,
    // Kinds given by classification.
    TokConstant = 5,
    TokCall = 6,
    TokVariable = 7,
    // Keywords.
    TokBegin = 11,    // also "{"
    TokEndBlock = 12, // also "}"
    TokIf = 13,
    TokThen = 14,
    TokElse = 15,
    TokWhile = 16,
    TokDo = 17,
    TokFor = 18,
    TokUntil = 19,
    TokRepeat = 20,
    TokExit = 21,
    TokBreak = 22,
    TokContinue = 23,
    TokWith = 24,
    TokReturn = 25,
    TokSwitch = 26,
    TokCase = 27,
    TokDefault = 28,
    TokVar = 29,
    // Assignment operators and punctuation.
    TokAssign = 101, // "=" and ":="; inside an expression the equality test
    TokAddAssign = 102,
    TokSubtractAssign = 103,
    TokMultiplyAssign = 104,
    TokDivideAssign = 105,
    TokOpen = 106,
    TokClose = 107,
    TokSemicolon = 108,
    TokComma = 109,
    TokOpenIndex = 110,
    TokCloseIndex = 111,
    TokDot = 112,
    TokColon = 113,
    TokOrAssign = 114,
    TokAndAssign = 115,
    TokXorAssign = 116,
    // Expression operators.
    OpAnd = 201,
    OpOr = 202,
    OpNot = 203,
    OpLess = 204,
    OpLessEqual = 205,
    OpEqual = 206,
    OpNotEqual = 207,
    OpGreaterEqual = 208,
    OpGreater = 209,
    OpAdd = 210,      // also unary plus
    OpSubtract = 211, // also unary minus
    OpMultiply = 212,
    OpDivide = 213,
    OpDiv = 214,
    OpMod = 215,
    OpXor = 216,
    OpBitOr = 217,
    OpBitAnd = 218,
    OpBitXor = 219,
    OpBitNot = 220,
    OpShiftLeft = 221,
    OpShiftRight = 222,
};

} // namespace qx
