// Script faults, internal assertions and control-flow requests, the message
// catalogue, and the console line writer.
#pragma once
#include <string>

#include "support/Token.h"

// A script fault whose message has already been written.
struct InterpreterSyntaxError {};
// An internal consistency check failed; code names the check.
struct InterpreterAssert {
    int code;
};
// Not an error: 0 stop, 1 component finished, 2 run pushed component, 3 run injected text.
struct InterpreterException {
    int code;
};

void BuildMessageCatalogue();
std::wstring ErrorMessage(int code);

void ReportError(int code, int row);
void ReportErrorAt(int code, const Token& record);
void ReportErrorWithText(int code, const Token& record);
void ReportAssert(int code);
// The row of the last error line written (0 when it had none).
int LastReportedErrorRow();

// Report then throw InterpreterSyntaxError.
[[noreturn]] void SyntaxError(int code, int row);
[[noreturn]] inline void Assert(int code) { throw InterpreterAssert{code}; }

// The framework-style assertion for a removal at a bad index: a diagnostic
// line naming the array; the caller then changes nothing.
void ReportBadIndex(const char* arrayName);

// The one path of lines meant for the user.
void WriteConsoleLine(const std::wstring& text);
