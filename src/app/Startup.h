// Start-up: the process-wide tables, the command line, and the headless run.
#pragma once

// Builds every table once (message catalogue and the rest are static data).
void InitialiseTables();
// Parses the command line and runs; returns the process exit status.
int QuenloftMain(int argc, char** argv);
