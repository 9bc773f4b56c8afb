// Start-up: the process-wide tables, the command line, and the headless run.
#pragma once
#include <string>

// Builds every table once (message catalogue and the rest are static data).
void InitialiseTables();
// The windowed modes, installed by the executable (the core links no GUI):
// file is the -f script's full path, or empty for the IDE. Returns the exit status.
using GuiEntry = int (*)(int argc, char** argv, const std::wstring& file);
void SetGuiEntry(GuiEntry entry);
// Parses the command line and runs; returns the process exit status.
int QuenloftMain(int argc, char** argv);
