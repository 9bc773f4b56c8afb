#include "app/Controller.h"

#include <pthread.h>

#include <exception>
#include <memory>
#include <new>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Memory.h"
#include "engine/Engine.h"
#include "frontend/Components.h"
#include "frontend/Tokenizer.h"
#include "runtime/ContainerControl.h"
#include "runtime/TextFile.h"
#include "runtime/Value.h"
#include "support/BaseLibrary.h"
#include "support/Encoding.h"
#include "support/Errors.h"
#include "support/FileSystem.h"
#include "support/Globals.h"
#include "support/Output.h"
#include "support/Trace.h"
#include "support/WindowBridge.h"
#include "tools/Tools.h"

void ResetProgram() {
    ResetComponents();
    loadBuffer.Clear();
    ContainerControl::Reset();
}

void PreparePromptLine(const std::wstring& line) {
    sourceText = line;
    mode = RunState::PromptText;
    std::vector<Component>& all = Components::List();
    if (all.empty() || all[0].filePath != kPromptPath || all[0].parent != -1) {
        ResetComponents();
        PushComponent(RunMode::Plain, kPromptPath);
    } else {
        // The prompt's component and every script earlier lines ran stay
        // loaded, so that the functions they defined can still be called.
        Components::SetCurrent(0);
        Component& prompt = all[0];
        prompt.runMode = RunMode::Plain;
        prompt.startPosition = prompt.records.Count();
    }
    ContainerControl::AddContainer(currentComponent);
}

void PrepareOutputFolder() {
    const std::wstring& folder = outputFolder;
    // A link of that name is never followed (the files of the folder it
    // points to are not the run's): the link goes and the folder is made.
    struct stat link;
    if (lstat(NativePath(folder).c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        unlink(NativePath(folder).c_str());
    } else if (FileSystem::DirExists(folder)) {
        // Files directly in the folder go; sub-folders and hidden files stay.
        std::vector<std::wstring> files;
        if (DIR* dir = opendir(NativePath(folder).c_str())) {
            while (const dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.') continue;
                const std::wstring path = folder + L"/" + Encoding::FromUtf8Lenient(entry->d_name);
                if (!FileSystem::DirExists(path)) files.push_back(path);
            }
            closedir(dir);
        }
        for (const std::wstring& f : files) {
            // A file that will not go is reported by the toolkit's own
            // message, as any other failed removal.
            if (unlink(NativePath(f).c_str()) != 0)
                if (const BaseServices* base = Base()) base->removeFile(f);
        }
        // A folder that still holds something cannot go, quietly.
        rmdir(NativePath(folder).c_str());
    }
    if (!FileSystem::DirExists(folder)) mkdir(NativePath(folder).c_str(), 0777);
}

namespace Controller {

namespace {
bool errorRecorded = false;
std::wstring errorPath;
int errorRow = 0;

// The first script error of a run: nothing resumes after it.
void RecordErrorPlace() {
    if (errorRecorded) return;
    errorRecorded = true;
    errorPath = Components::HasCurrent() ? GetPath() : std::wstring();
    errorRow = LastReportedErrorRow();
}

// The memory ran out (a recursion building tables without end, under a limit
// of the address space): the reserve goes back, the error line is written at
// the current row, and what the run built is let go.
void ReportOutOfMemory() {
    Memory::ReleaseReserve();
    ReportErrorAtCurrent(43);
    RecordErrorPlace();
    ResetProgram();
}
}  // namespace

bool LastErrorPlace(std::wstring& path, int& row) {
    if (!errorRecorded) return false;
    path = errorPath;
    row = errorRow;
    return true;
}

void WrapInterpreter(bool resume) {
    if (TraceOn(2)) {
        Component* c = Components::HasCurrent() ? &Components::CurrentComponent() : nullptr;
        Trace(2, 0, L"Controller::WrapInterpreter()");
        TraceDetail(2, 0, L"\tstartPosition = " + IntText(c ? c->startPosition : 0));
        TraceDetail(2, 0, L"\tmode = " + IntText(mode.load()));
        TraceDetail(2, 0, L"\trunMode = " + IntText(c ? c->runMode : 0));
        TraceDetail(2, 0, L"\tcurrentComponent = " + IntText(currentComponent));
        TraceDetail(2, 0, L"\tfilePath = " + (c ? c->filePath : std::wstring()));
    }
    if (Components::HasCurrent()) {
        Component& c = Components::CurrentComponent();
        c.savedRunMode = c.runMode;
    }
    int ended = -1;
    try {
        const int runMode = GetRunMode();
        Tools::RunStart(resume);
        if (runMode != RunMode::SettingTemplate && runMode != RunMode::SpecificationTemplate) {
            Program::Interpreter(resume);
        } else {
            // Targets of the template built-ins are loaded, not executed:
            // their function list makes the templates.
            Tools::WriteTemplate(runMode);
            throw InterpreterException{Ending::Finished};
        }
    } catch (const InterpreterException& e) {
        ended = e.code;
        switch (e.code) {
            case Ending::Finished: mode = RunState::Finished; break;
            case Ending::RunPushed: mode = RunState::ComponentFile; break;
            case Ending::RunInjected: mode = RunState::InjectedText; break;
            default: mode = RunState::Stop; break;
        }
    } catch (const InterpreterSyntaxError&) {
        RecordErrorPlace();
        mode = RunState::Stop;
        runFailed = true;
        ResetProgram();
    } catch (const InterpreterAssert& e) {
        ReportAssert(e.code);
        mode = RunState::Stop;
        runFailed = true;
        ResetProgram();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        mode = RunState::Stop;
        runFailed = true;
    }
    Tools::RunEnd(ended);
}

static void LoadInto(bool append) {
    loadBuffer.Clear();
    const std::wstring text = sourceText;
    if (append) {
        loadRow = LastRow();
    } else {
        loadRow = 0;
    }
    Load(text);
}

void RunLoop() {
    running = true;
    errorRecorded = false;
    Memory::HoldReserve();
    PrepareOutputFolder();
    Tools::ResetForRun();
    for (;;) {
        try {
            switch (mode.load()) {
                case RunState::Stop:
                    sourceText.clear();
                    Tools::FlushFiles();
                    Output::Flush();
                    // Told before running clears, so that whoever waits for
                    // the run to end finds the window's answer to it queued.
                    if (WindowBridge* w = Window()) w->RunEnded();
                    running = false;
                    if (consoleOnly.load()) {
                        WindowBridge* w = Window();
                        if (w && w->HasFrame()) w->CloseMainWindow();
                    }
                    return;
                case RunState::ComponentFile: {
                    const std::wstring path = GetPath();
                    if (!Components::HasCurrent() || !FileSystem::FileExists(path)) throw InterpreterAssert{50};
                    bool unreadable = false;
                    sourceText = ReadTextFile(path, &unreadable);
                    if (unreadable) {
                        // The designed reading makes a script that cannot be
                        // opened or decoded empty; the user is told which
                        // file it was. The script given on the command line
                        // then fails instead of "succeeding" with nothing
                        // run; a script started by another one runs as empty
                        // and its caller goes on.
                        ReportFileProblem(L"読み込み失敗");
                        ReportFileProblem(path);
                        if (Components::CurrentComponent().parent < 0) {
                            runFailed = true;
                            mode = RunState::Stop;
                            break;
                        }
                    }
                    LoadInto(false);
                    ReplaceRecords(std::move(loadBuffer));
                    SetPosition(0);
                    if (Components::HasCurrent())
                        Components::CurrentComponent().callDepth = ContainerControl::CallDepth();
                    WrapInterpreter();
                    break;
                }
                case RunState::PromptText: {
                    // Prompt text: the records of earlier lines stay (the
                    // functions they defined point into them); the new line
                    // runs from its first record.
                    LoadInto(false);
                    const int old = Components::HasCurrent() ? Components::CurrentComponent().records.Count() : 0;
                    AppendRecords(loadBuffer);
                    loadBuffer.Clear();
                    SetPosition(old);
                    if (Components::HasCurrent())
                        Components::CurrentComponent().callDepth = ContainerControl::CallDepth();
                    WrapInterpreter();
                    break;
                }
                case RunState::InjectedText: {
                    if (GetRunMode() == RunMode::UnitLoaded) SetRunMode(RunMode::UnitCall);
                    const int old = Components::HasCurrent() ? Components::CurrentComponent().records.Count() : 0;
                    const int injected = currentComponent;
                    SetPosition(old);
                    LoadInto(true);
                    AppendRecords(loadBuffer);
                    WrapInterpreter();
                    // The injected records go from the component they were
                    // appended to (a run ended by Exit may end in another).
                    const int ended = currentComponent;
                    currentComponent = injected;
                    TruncateRecords(old);
                    currentComponent = ended;
                    break;
                }
                case RunState::Finished: {
                    if (currentComponent < 0) {
                        mode = RunState::Stop;
                        break;
                    }
                    const int finished = currentComponent;
                    const int m = Components::CurrentComponent().runMode;
                    const int callDepth = Components::CurrentComponent().callDepth;
                    currentComponent = Components::CurrentComponent().parent;
                    ContainerControl::SaveScriptScope(finished);
                    ContainerControl::RemoveContainer();
                    // The finished script's own entries of the call-name stack
                    // go with it: its "main", and those a unit inspection's
                    // call left above it.
                    do {
                        ContainerControl::PopCall();
                    } while (ContainerControl::CallDepth() > callDepth);
                    if (currentComponent < 0) {
                        mode = RunState::Stop;
                        break;
                    }
                    if (m == RunMode::Settings) {
                        Field f = ContainerControl::GetVariable(L"INSPECT_mode");
                        const Token v = ResolveValue(f);
                        if (v.text == L"integration") {
                            SetRunMode(RunMode::Integration);
                            mode = RunState::ComponentFile;
                        } else if (v.text == L"unit") {
                            SetRunMode(RunMode::UnitLoaded);
                            mode = RunState::ComponentFile;
                        } else {
                            ReportErrorAt(19, v);
                            runFailed = true;
                            mode = RunState::Stop;
                            ResetProgram();
                        }
                        break;
                    }
                    SetPosition(GetPosition() + 1);
                    WrapInterpreter(true);
                    break;
                }
                default:
                    throw InterpreterAssert{33};
            }
        } catch (const InterpreterSyntaxError&) {
            RecordErrorPlace();
            runFailed = true;
            mode = RunState::Stop;
        } catch (const InterpreterAssert&) {
            runFailed = true;
            mode = RunState::Stop;
        } catch (const std::bad_alloc&) {
            ReportOutOfMemory();
            runFailed = true;
            mode = RunState::Stop;
        } catch (...) {
            runFailed = true;
            mode = RunState::Stop;
        }
    }
}

}  // namespace Controller

namespace {
// What the worker thread does, whichever way it was started.
void WorkerBody() {
    Memory::AdviseThreadHeap();
    Controller::RunLoop();
    EndBaseThread();
}

// The worker's entry, started detached for each prompt line (and for -f),
// or joined at once for a headless run.
void* ControllerThread(void*) {
    WorkerBody();
    return nullptr;
}
}  // namespace

// Printing deeply nested tables recurses; the worker gets a generous stack
// (reserved address space, committed only as it is used).
static constexpr unsigned kWorkerStack = 512u * 1024u * 1024u;

// A stop asked before this point belongs to an earlier run. The flag is
// cleared here, before the worker exists, rather than when the worker starts
// its run: an Escape pressed right after Enter would otherwise be lost.
void ControllerThreadHandle::StartDetached() {
    stopRequested.store(false);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return;
    pthread_t worker;
    if (pthread_attr_setstacksize(&attr, kWorkerStack) == 0 &&
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0)
        pthread_create(&worker, &attr, &ControllerThread, nullptr);
    pthread_attr_destroy(&attr);
}

// A plain thread joined at once: the toolkit's thread class starts its
// threads paused and hands them over through several wake-ups, which a
// headless run, started once and waited for, does not need.
void ControllerThreadHandle::RunAndWait() {
    stopRequested.store(false);
    pthread_attr_t attr;
    pthread_t worker;
    bool started = pthread_attr_init(&attr) == 0;
    if (started) {
        started = pthread_attr_setstacksize(&attr, kWorkerStack) == 0 &&
                  pthread_create(&worker, &attr, &ControllerThread, nullptr) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        Controller::RunLoop();
        return;
    }
    pthread_join(worker, nullptr);
}
