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
// Not an error: a run ends, and its code (Ending) tells the controller what next.
struct InterpreterException {
    int code;
};
// The codes of InterpreterException.
namespace Ending {
enum Code : int {
    Stop = 0,         // a stop request, Exit, a breakpoint: the run state becomes Stop
    Finished = 1,     // the end of the records, a top-level return: the component finished
    RunPushed = 2,    // run the component just pushed (Run, Require, Inspect, the templates)
    RunInjected = 3,  // run the text put in sourceText after the component's records
};
}  // namespace Ending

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
// A very long console line in pieces: true when the console is standard
// output (pieces then go as UTF-8 bytes), and the pieces themselves; the
// line ends with WriteConsoleLine of its last piece.
bool ConsoleIsStandardOutput();
void WriteConsolePiece(const std::string& utf8);
void WriteConsolePiece(const std::wstring& text);
