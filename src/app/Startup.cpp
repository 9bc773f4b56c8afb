#include "app/Startup.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Controller.h"
#include "app/Memory.h"
#include "builtins/Internals.h"
#include "engine/Engine.h"
#include "frontend/Components.h"
#include "runtime/ContainerControl.h"
#include "support/BaseLibrary.h"
#include "support/Encoding.h"
#include "support/Errors.h"
#include "support/FileSystem.h"
#include "support/Globals.h"
#include "support/Output.h"
#include "support/Trace.h"
#include "tools/Tools.h"

void InitialiseTables() {
    consoleOnly = false;
    executePending = false;
    BuildMessageCatalogue();
    // The layers below meet the built-ins and the tools through tables and
    // hooks of their own: fill them.
    Internals::Install();
    Tools::Install();
}

namespace {

GuiEntry guiEntry = nullptr;

// The common command lines (none, --version alone, or one of -s and -f with
// a file name) are read here; anything else (help, errors, several options,
// names that are not UTF-8 or that the toolkit's file name object would
// rewrite) goes to the toolkit's parser, which writes the usage and its
// messages. So an ordinary run never loads the toolkit. File names are the
// bytes the system passes, UTF-8 on this platform whatever the locale says.
enum class Parsed { kNone, kFile, kScript, kVersion, kDelegate };

Parsed ReadCommonCommandLine(int argc, char** argv, std::wstring& file) {
    if (argc == 1) return Parsed::kNone;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return Parsed::kVersion;
    if (argc != 3) return Parsed::kDelegate;
    const std::string option = argv[1];
    const std::string value = argv[2];
    if (option != "-s" && option != "-f") return Parsed::kDelegate;
    if (value.empty() || value[0] == '-' || value.find("//") != std::string::npos) return Parsed::kDelegate;
    if (!Encoding::FromUtf8Strict(value, file)) return Parsed::kDelegate;
    return option == "-s" ? Parsed::kScript : Parsed::kFile;
}

int RunFileHeadless(const std::wstring& path, bool exists) {
    mode = RunState::ComponentFile;
    if (!exists) return 1;
    consoleOnly = true;
    scriptRun = true;
    ResetProgram();
    PushComponent(RunMode::Plain, path);
    ContainerControl::AddContainer(currentComponent);
    runFailed = false;
    ControllerThreadHandle::RunAndWait();
    Output::Flush();
    const int code = runFailed ? 1 : 0;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The run is over and everything is written: end the process without
    // tearing down the interpreter's structures one block at a time (for a
    // big script that took longer than loading it). Sanitizer builds go the
    // long way so that their leak check still runs.
    Program::ReportStepCounts();
    std::fflush(nullptr);
    std::_Exit(code);
#endif
    return code;
}

// "Quenloft ver 0.70", the product and version as the welcome line shows them.
int PrintVersion() {
    const std::wstring line = productName + L" " + versionText;
    std::printf("%s\n", std::string(line.begin(), line.end()).c_str());
    return 0;
}

}  // namespace

void SetGuiEntry(GuiEntry entry) { guiEntry = entry; }

int QuenloftMain(int argc, char** argv) {
    Memory::TuneProcessHeap();
    // Wide character classes (word characters of the tokenizer) follow Unicode.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    InitTraceThreshold();
    if (const char* e = std::getenv("QUENLOFT_SHORTCUT")) Engine::AllowExpressionShortcut(std::strcmp(e, "0") != 0);

    InitialiseTables();
    std::wstring file;
    const Parsed parsed = ReadCommonCommandLine(argc, argv, file);
    if (parsed == Parsed::kScript) return RunFileHeadless(file, FileSystem::FileExists(file));
    if (parsed == Parsed::kVersion) return PrintVersion();
    if (parsed == Parsed::kFile) {
        mode = RunState::ComponentFile;
        if (!FileSystem::FileExists(file)) return 1;
    } else if (parsed == Parsed::kDelegate) {
        const BaseServices* base = BaseModule();
        if (!base) return 2;
        char option = 0;
        bool exists = false;
        const int result = base->parseCommandLine(argc, argv, &option, &file, &exists);
        if (result == -1) return 0;
        if (result != 0) return 1;
        if (option == 'v') return PrintVersion();
        if (option == 's') return RunFileHeadless(file, exists);
        if (option == 'f') {
            mode = RunState::ComponentFile;
            if (!exists) return 1;
        }
    }
    if (!guiEntry) {
        std::fprintf(stderr, "Quenloft: this build has no window; use -s file.\n");
        return 2;
    }
    return guiEntry(argc, argv, file);
}
