// Help: the catalogue of the built-ins (names, descriptions, documented
// argument and result kinds), kept in the built-in table (Internals.h).
#pragma once
#include <string>

void HelpList();
void HelpEntry(const std::wstring& name);
