// What an expression sees when it reads a field, and the source-text form of
// a value.
#pragma once
#include <string>

#include "runtime/Field.h"

// TEXTBOX: the box's text; FILE: the file's text (both as STRING); else the value.
Token ResolveValue(const Field& field);
// The value written as the language would write it: a FILE as the File call
// naming its path, a TEXTBOX as the text the box holds. Internal assertion 8
// for a TOKEN, 9 for kinds that have no literal form.
std::wstring FormatLiteral(const Token& value, int depth);
// The console line prefix + FormatLiteral(value, 0), written in pieces when
// it is long (a deep chain of tables), so that memory stays that of the value.
void PrintLiteralLine(const std::wstring& prefix, const Token& value);
// The truth rule of conditions.
bool IsTrue(const Token& t);
