// The windowed ways of running: the IDE (file empty) and the console-only
// window of a -f run. Returns the process exit status.
#pragma once
#include <string>

int RunGui(int argc, char** argv, const std::wstring& file);
