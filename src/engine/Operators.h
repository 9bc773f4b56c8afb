// The operators: their codes, priorities and operand rules, and their result
// as an integer and as text. The frame reduction, the expression shortcut and
// the call shortcuts all compute operators here.
#pragma once
#include <climits>
#include <cstdint>
#include <string>

#include "runtime/Field.h"
#include "support/Errors.h"
#include "support/Token.h"

namespace Engine {

// Operator codes. ORDER OP: the arithmetic and ordering operators (OP_ADD to
// OP_GE) come first and together, the range IsNumericOperator tests.
enum OperatorCode : int {
    OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD,
    OP_LT, OP_GT, OP_LE, OP_GE, OP_EQ, OP_NE,
    OP_AND, OP_OR, OP_XOR, OP_NOT,
    OP_NONE
};

// The code of an operator word; OP_NONE for anything else (including "=").
// Inline: the reduction asks it for every operator frame it looks at.
inline int OperatorCodeOf(const std::wstring& w) {
    const wchar_t* d = w.data();
    switch (w.size()) {
        case 1:
            switch (d[0]) {
                case L'+': return OP_ADD;
                case L'-': return OP_SUB;
                case L'*': return OP_MUL;
                case L'/': return OP_DIV;
                case L'%': return OP_MOD;
                case L'<': return OP_LT;
                case L'>': return OP_GT;
                default: return OP_NONE;
            }
        case 2:
            if (d[1] == L'=') {
                switch (d[0]) {
                    case L'<': return OP_LE;
                    case L'>': return OP_GE;
                    case L'=': return OP_EQ;
                    case L'~': return OP_NE;
                    default: return OP_NONE;
                }
            }
            return d[0] == L'o' && d[1] == L'r' ? OP_OR : OP_NONE;
        case 3:
            if (d[0] == L'a' && d[1] == L'n' && d[2] == L'd') return OP_AND;
            if (d[0] == L'x' && d[1] == L'o' && d[2] == L'r') return OP_XOR;
            if (d[0] == L'n' && d[1] == L'o' && d[2] == L't') return OP_NOT;
            return OP_NONE;
        default:
            return OP_NONE;
    }
}

// 0 logic, 1 comparison, 2 additive, 3 multiplicative, 4 not; an internal
// error for OP_NONE.
inline int OperatorClassOf(int op) {
    switch (op) {
        case OP_AND: case OP_OR: case OP_XOR: return 0;
        case OP_LT: case OP_GT: case OP_LE: case OP_GE: case OP_EQ: case OP_NE: return 1;
        case OP_ADD: case OP_SUB: return 2;
        case OP_MUL: case OP_DIV: case OP_MOD: return 3;
        case OP_NOT: return 4;
        default: Assert(37);
    }
}
// The reduction priority of an operator frame: its class plus 5.
inline int OperatorPriority(int op) { return OperatorClassOf(op) + 5; }
// Arithmetic or ordering: two numbers in, NumericResult's number out.
inline bool IsNumericOperator(int op) { return op >= OP_ADD && op <= OP_GE; }

// Operand rules. Arithmetic and ordering take numbers; and, or, xor and not
// take numbers and truth values (true 1, any other truth 0); == and ~=
// compare texts. An operand that breaks its rule is the error the frames
// report with these codes.
constexpr int kNotANumber = 9;
constexpr int kNotALogicValue = 10;
constexpr int kDivisionByZero = 41;

inline bool NumberOperand(const Token& t, int32_t& x) {
    if (t.kind != Kind::NUMBER) return false;
    x = TextToInt(t.text);
    return true;
}
inline bool LogicOperand(const Token& t, int32_t& x) {
    if (t.kind == Kind::NUMBER) {
        x = TextToInt(t.text);
        return true;
    }
    if (t.kind != Kind::BOOL) return false;
    x = Eq(t.text, L"true") ? 1 : 0;
    return true;
}
inline bool SameText(const Token& a, const Token& b) { return a.text == b.text; }

// The result of an arithmetic or ordering operator on two numbers: 32-bit
// wrap-around, the smallest number divided by -1 gives itself and leaves 0.
// False on division or remainder by zero.
inline bool NumericResult(int op, int32_t x, int32_t y, long long& r) {
    auto wrap = [](long long v) {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    };
    switch (op) {
        case OP_ADD: r = wrap(static_cast<long long>(x) + y); return true;
        case OP_SUB: r = wrap(static_cast<long long>(x) - y); return true;
        case OP_MUL: r = wrap(static_cast<long long>(x) * y); return true;
        case OP_DIV:
        case OP_MOD:
            if (y == 0) return false;
            if (x == INT32_MIN && y == -1) r = op == OP_DIV ? INT32_MIN : 0;
            else r = op == OP_DIV ? x / y : x % y;
            return true;
        case OP_LT: r = x < y; return true;
        case OP_GT: r = x > y; return true;
        case OP_LE: r = x <= y; return true;
        case OP_GE: r = x >= y; return true;
        default: Assert(23);
    }
}
// The result of and, or, xor on two logic operands.
inline long long LogicResult(int op, int32_t x, int32_t y) {
    return op == OP_AND ? (x & y) : op == OP_OR ? (x | y) : (x ^ y);
}

// A binary operator (any code but OP_NOT and OP_NONE) on two operands, read
// by the rules above: 0 with r set, or the code of the error. Operand is a
// Token, or a type of its own for which NumberOperand, LogicOperand and
// SameText are declared beside it (an operand that may be a number already
// computed). Always inline: each evaluator's operands stay in registers.
template <typename Operand>
[[gnu::always_inline]] inline int BinaryResult(int op, const Operand& a, const Operand& b, long long& r) {
    int32_t x, y;
    switch (op) {
        case OP_EQ: r = SameText(a, b); return 0;
        case OP_NE: r = !SameText(a, b); return 0;
        case OP_AND: case OP_OR: case OP_XOR:
            if (!LogicOperand(a, x) || !LogicOperand(b, y)) return kNotALogicValue;
            r = LogicResult(op, x, y);
            return 0;
        default:
            if (!NumberOperand(a, x) || !NumberOperand(b, y)) return kNotANumber;
            return NumericResult(op, x, y, r) ? 0 : kDivisionByZero;
    }
}
// "not" on its operand: 0 with r set, or the code of the error.
template <typename Operand>
[[gnu::always_inline]] inline int NotResult(const Operand& a, long long& r) {
    int32_t x;
    if (!LogicOperand(a, x)) return kNotALogicValue;
    r = x == 0 ? 1 : 0;
    return 0;
}

// The result as text: r's decimal text written over text, as IntTextInto
// writes it (one or two digits written here: most results are small).
[[gnu::always_inline]] inline void ResultTextInto(long long r, std::wstring& text) {
    if (static_cast<unsigned long long>(r) < 10) {
        const wchar_t digit = static_cast<wchar_t>(L'0' + r);
        AssignChars(text, &digit, 1);
    } else if (static_cast<unsigned long long>(r) < 100) {
        const wchar_t digits[2] = {static_cast<wchar_t>(L'0' + r / 10), static_cast<wchar_t>(L'0' + r % 10)};
        AssignChars(text, digits, 2);
    } else {
        IntTextInto(r, text);
    }
}
// A NUMBER token holding r, written over result's own storage.
[[gnu::always_inline]] inline void WriteResult(long long r, Token& result) {
    result.row = 0;
    result.aux = 0;
    result.kind = Kind::NUMBER;
    ResultTextInto(r, result.text);
}

}  // namespace Engine
