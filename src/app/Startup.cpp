#include "app/Startup.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <wx/cmdline.h>
#include <wx/crt.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/Controller.h"
#include "app/Memory.h"
#include "engine/Engine.h"
#include "frontend/Components.h"
#include "runtime/ContainerControl.h"
#include "support/Errors.h"
#include "support/Globals.h"
#include "support/Output.h"
#include "support/Trace.h"

void InitialiseTables() {
    consoleOnly = false;
    executePending = false;
    BuildMessageCatalogue();
}

namespace {

GuiEntry guiEntry = nullptr;

const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "show this help message", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_OPTION, "f", nullptr, "input file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "s", nullptr, "input file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0}};

bool AllAscii(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        for (const char* p = argv[i]; *p; ++p)
            if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

int RunFileHeadless(const wxString& value) {
    wxFileName name(value);
    mode = 2;
    if (!name.FileExists()) return 1;
    consoleOnly = true;
    scriptRun = true;
    ResetProgram();
    PushComponent(0, name.GetFullPath().ToStdWstring());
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
    wxLog::FlushActive();
    std::fflush(nullptr);
    std::_Exit(code);
#endif
    return code;
}

}  // namespace

void SetGuiEntry(GuiEntry entry) { guiEntry = entry; }

int QuenloftMain(int argc, char** argv) {
    Memory::TuneProcessHeap();
    // Wide character classes (word characters of the tokenizer) follow Unicode.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    InitTraceThreshold();
    if (const char* e = std::getenv("QUENLOFT_SHORTCUT")) Engine::AllowExpressionShortcut(std::strcmp(e, "0") != 0);

    // The command line is read with the toolkit's base only, so that -s
    // never needs a display; the windowed modes start the GUI afterwards.
    std::wstring file;
    {
        wxInitializer initializer(argc, argv);
        if (!initializer.IsOk()) {
            std::fprintf(stderr, "wxWidgets could not be initialised\n");
            return 1;
        }
        wxLog::SetTimestamp(wxEmptyString);
        InitialiseTables();

        wxCmdLineParser parser(kCommandLine);
        // The parser reads char arguments in the environment's locale by
        // switching every locale category to it and back, which loads a
        // dozen locale files. Plain ASCII arguments read the same in every
        // locale: they are widened here instead, and the toolkit's note of
        // whether the locale is UTF-8, which that switch back refreshes, is
        // refreshed the same way.
        std::vector<std::wstring> wideArgs;
        std::vector<wchar_t*> wideArgv;
        if (AllAscii(argc, argv)) {
            for (int i = 0; i < argc; ++i) wideArgs.emplace_back(argv[i], argv[i] + std::strlen(argv[i]));
            for (std::wstring& a : wideArgs) wideArgv.push_back(&a[0]);
            wideArgv.push_back(nullptr);
            wxUpdateLocaleIsUtf8();
            parser.SetCmdLine(argc, wideArgv.data());
        } else {
            parser.SetCmdLine(argc, argv);
        }
        const int parsed = parser.Parse(true);
        if (parsed == -1) {
            wxLogMessage("Help was given, terminating.");
            wxLog::FlushActive();
            return 0;
        }
        if (parsed > 0) {
            wxLogMessage("Syntax error detected, aborting.");
            wxLog::FlushActive();
            return 1;
        }
        wxString value;
        if (parser.Found("f", &value)) {
            mode = 2;
            wxFileName name(value);
            if (!name.FileExists()) return 1;
            file = name.GetFullPath().ToStdWstring();
        } else if (parser.Found("s", &value)) {
            return RunFileHeadless(value);
        }
    }
    if (!guiEntry) {
        std::fprintf(stderr, "Quenloft: this build has no window; use -s file.\n");
        return 2;
    }
    return guiEntry(argc, argv, file);
}
