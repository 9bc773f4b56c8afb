// The windows live in a module of their own (quenloft_gui.so beside the
// executable, or in the private folder of an installed copy), loaded only
// for the IDE and -f: a -s run never loads the GUI toolkit, and starts as
// fast as the core allows.
#pragma once
#include <string>

// File name of the module, looked up relative to the executable only
// (FileSystem::ModulePath).
inline constexpr const char kGuiModuleFile[] = "quenloft_gui.so";
// The module's entry: same signature as GuiEntry.
inline constexpr const char kGuiModuleEntry[] = "QuenloftGuiEntry";

// Loads the module and runs the window (file empty: the IDE). Without the
// module, an error line on standard error and exit status 2.
int RunGuiModule(int argc, char** argv, const std::wstring& file);
