// libFuzzer target: every input is the byte content of a script file that is
// loaded and run the way `quenloft -s` does it (read as UTF-8, else as
// Shift-JIS): the controller loop runs on a worker thread with the same large
// stack the program gives its worker, and the fuzzer waits for it.
//
// - Each input runs inside a scratch folder that is emptied afterwards, so
//   scripts that create, move or delete files only touch that folder.
// - Each input has a budget of interpreter steps (QUENLOFT_FUZZ_STEPS, default
//   5000) shared by its runs: scripts that loop forever by design stop at the
//   same statement every time, so a finding replays exactly. A watchdog is
//   only a backstop for a step that never ends: it sets stopRequested after
//   QUENLOFT_FUZZ_BUDGET_MS (default 3000 ms) and says so on stderr.
// - Inputs that sleep are skipped: sleeping explores nothing.
// - One worker thread, started once, runs every input (creating a thread
//   with the program's large stack per input cost more than most runs).
// - Inputs that could reach outside the scratch folder are skipped: any
//   mention of Execute; a path-taking built-in together with anything that can
//   produce a path separator; writing a file together with loading a script
//   (the written file could hold an assembled Execute call).
// - Differential check: an input whose run depends on nothing outside the
//   script (no time, randomness, files, clipboard or other scripts) and that
//   ended within its budget runs a second time with the fast paths off
//   (the expression shortcut and the whole-statement paths, one switch);
//   output and exit status must be identical, else the target aborts. The
//   fuzz build also checks every remembered answer of the variable store
//   (old table versions, definition levels, variable slots) at each use.
// - An input holding NUL bytes is a script, a specification file and a debug
//   file (the parts between the first two NULs, and after the second): the
//   script then runs under Inspect, with the specification and debug file
//   loaded by its first two lines. A self-contained script that ended within
//   its budget runs again with the fast paths off: its output, status and
//   every file the inspection wrote must be identical.
// - An input starting with the byte 0x1E is a sequence of prompt lines (the
//   parts between 0x1E bytes, each of any number of text lines): they run one
//   after another as the IDE's prompt runs them, sharing globals and the
//   functions earlier lines defined, under one step budget. Such an input
//   that is self-contained runs twice (fast paths on and off) as above.
// - Inputs run one after another in one process, like runs at the IDE prompt,
//   so a fault may need the inputs before it. With QUENLOFT_FUZZ_HISTORY set to
//   a folder, the last 64 inputs are kept there as h00.txt ... h63.txt and
//   order.txt lists them oldest first: replay with `fuzz_script $(cat order.txt)`.
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <wx/init.h>

#include "app/Controller.h"
#include "app/Startup.h"
#include "engine/Engine.h"
#include "frontend/Components.h"
#include "runtime/ContainerControl.h"
#include "support/Encoding.h"
#include "support/Globals.h"
#include "support/Output.h"
#include "support/Trace.h"

namespace fs = std::filesystem;

namespace {

std::string originalDir;
std::string scratchDir;
std::string scriptPath;
std::string captured;
std::chrono::milliseconds budget{3000};
long long stepBudget = 5000;
bool echo = false;  // QUENLOFT_FUZZ_ECHO: copy each run's standard output to stderr

// Watchdog state. Never destroyed: the watchdog thread still waits on it when
// the process exits.
struct WatchState {
    std::mutex mutex;
    std::condition_variable wake;
    bool active = false;
    bool fired = false;  // the budget ran out during the current run
    std::chrono::steady_clock::time_point deadline;
};
WatchState* watch = new WatchState;

void Watchdog() {
    std::unique_lock<std::mutex> lock(watch->mutex);
    for (;;) {
        if (!watch->active) {
            watch->wake.wait(lock);
        } else if (std::chrono::steady_clock::now() >= watch->deadline) {
            // Every run of a (child) script clears the flag when it starts: repeat.
            stopRequested.store(true);
            watch->fired = true;
            watch->wake.wait_for(lock, std::chrono::milliseconds(2));
        } else {
            watch->wake.wait_until(lock, watch->deadline);
        }
    }
}

void Arm() {
    std::lock_guard<std::mutex> lock(watch->mutex);
    watch->active = true;
    watch->fired = false;
    watch->deadline = std::chrono::steady_clock::now() + budget;
    watch->wake.notify_one();
}

// Returns true when the budget ran out during the run.
bool Disarm() {
    std::lock_guard<std::mutex> lock(watch->mutex);
    watch->active = false;
    stopRequested.store(false);
    return watch->fired;
}

bool Has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

bool HasAny(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (Has(text, w)) return true;
    return false;
}

bool Unsafe(const std::string& text) {
    if (Has(text, "Execute")) return true;
    if (Has(text, "Sleep")) return true;
    const bool usesPaths = HasAny(text, {"File", "Folder", "Run", "Require", "Inspect", "Out"});
    const bool makesPaths = HasAny(text, {"/", "\\", "~", "GetCurrentDir", "GetDate", "GetTime", "List",
                                          "Clip", "Help", "Specification", "Debug"});
    if (usesPaths && makesPaths) return true;
    const bool writesFiles = HasAny(text, {"File", "Out"});
    const bool loadsScripts = HasAny(text, {"Run", "Require", "Inspect", "Resume"});
    return writesFiles && loadsScripts;
}

// Scripts whose output depends only on their own text.
bool SelfContained(const std::string& text) {
    return !HasAny(text, {"Random", "GetTime", "GetDate", "Wait", "Sleep", "Clip", "File", "Folder", "Run",
                          "Require", "Inspect", "Resume", "Out", "Debug", "Specification", "Execute",
                          "GetCurrentDir"});
}

// The program's worker runs with 512 MB of reserved stack (deep tables
// recurse). One such thread serves every input.
constexpr size_t kWorkerStack = 512u * 1024u * 1024u;

struct WorkerState {
    std::mutex mutex;
    std::condition_variable wake;
    bool job = false;   // a run is asked for
    bool done = false;  // the run asked for has ended
};
WorkerState* worker = new WorkerState;  // never destroyed, like the watchdog's

void* WorkerLoop(void*) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(worker->mutex);
            worker->wake.wait(lock, [] { return worker->job; });
            worker->job = false;
        }
        Controller::RunLoop();
        {
            std::lock_guard<std::mutex> lock(worker->mutex);
            worker->done = true;
        }
        worker->wake.notify_all();
    }
    return nullptr;
}

void StartWorker() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kWorkerStack);
    pthread_t thread;
    if (pthread_create(&thread, &attr, WorkerLoop, nullptr) != 0) std::abort();
    pthread_attr_destroy(&attr);
    pthread_detach(thread);
}

void RunOnWorker() {
    std::unique_lock<std::mutex> lock(worker->mutex);
    worker->done = false;
    worker->job = true;
    worker->wake.notify_all();
    worker->wake.wait(lock, [] { return worker->done; });
}

std::string historyDir;
unsigned long long historyCount = 0;
constexpr unsigned kHistory = 64;

void Remember(const uint8_t* data, size_t size) {
    if (historyDir.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "h%02u.txt", static_cast<unsigned>(historyCount % kHistory));
    if (FILE* f = std::fopen((historyDir + "/" + name).c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ++historyCount;
    if (FILE* f = std::fopen((historyDir + "/order.txt").c_str(), "wb")) {
        const unsigned long long first = historyCount > kHistory ? historyCount - kHistory : 0;
        for (unsigned long long i = first; i < historyCount; ++i)
            std::fprintf(f, "%s/h%02u.txt\n", historyDir.c_str(), static_cast<unsigned>(i % kHistory));
        std::fclose(f);
    }
}

// Everything but the input file goes (the next input overwrites that).
void EmptyScratch() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(scratchDir, ec))
        if (entry.path() != scriptPath) fs::remove_all(entry.path(), ec);
}

// Every file of the scratch folder by its path there, with its bytes.
std::map<std::string, std::string> ScratchFiles() {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(scratchDir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        FILE* f = std::fopen(it->path().c_str(), "rb");
        if (!f) continue;
        std::string bytes;
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
        files[fs::relative(it->path(), scratchDir, ec).string()] = std::move(bytes);
    }
    return files;
}

// One run of the script file; returns true when a budget stopped it.
bool RunScript(const std::wstring& path) {
    captured.clear();
    mode = RunState::ComponentFile;
    consoleOnly = true;
    scriptRun = true;
    runFailed = false;
    ResetProgram();
    PushComponent(RunMode::Plain, path);
    ContainerControl::AddContainer(currentComponent);
    Program::SetStepBudget(stepBudget);
    Arm();
    RunOnWorker();
    const bool timedOut = Disarm();
    if (timedOut) std::fprintf(stderr, "fuzz: a run was stopped by the time backstop (a step that does not end?)\n");
    const bool stopped = timedOut || Program::StepBudgetExhausted();
    Program::SetStepBudget(-1);
    Output::Flush();
    ResetProgram();
    return stopped;
}

// The prompt lines of a 0x1E input, run as the IDE runs them (no console-only
// window: printed lines are captured as the output pane would get them);
// returns true when a budget stopped one. captured holds all their output,
// and runFailed whether any line failed.
bool RunPromptLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 1;
    for (;;) {
        const size_t next = text.find('\x1e', from);
        lines.push_back(text.substr(from, next == std::string::npos ? std::string::npos : next - from));
        if (next == std::string::npos) break;
        from = next + 1;
    }
    captured.clear();
    consoleOnly = false;
    scriptRun = false;
    ResetProgram();
    Program::SetStepBudget(stepBudget);
    bool stopped = false;
    bool anyFailed = false;
    Arm();
    for (const std::string& line : lines) {
        runFailed = false;
        PreparePromptLine(Encoding::FromUtf8Lenient(line));
        RunOnWorker();
        anyFailed = anyFailed || runFailed;
        if (Program::StepBudgetExhausted()) {
            stopped = true;
            break;
        }
    }
    if (Disarm()) {
        std::fprintf(stderr, "fuzz: a run was stopped by the time backstop (a step that does not end?)\n");
        stopped = true;
    }
    Program::SetStepBudget(-1);
    Output::Flush();
    ResetProgram();
    consoleOnly = true;
    runFailed = anyFailed;
    return stopped;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (const char* ms = std::getenv("QUENLOFT_FUZZ_BUDGET_MS")) budget = std::chrono::milliseconds(std::atoi(ms));
    if (const char* n = std::getenv("QUENLOFT_FUZZ_STEPS")) stepBudget = std::atoll(n);
    echo = std::getenv("QUENLOFT_FUZZ_ECHO") != nullptr;
    if (const char* h = std::getenv("QUENLOFT_FUZZ_HISTORY")) {
        historyDir = h;
        fs::create_directories(historyDir);
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) std::abort();
    originalDir = cwd;
    char tmpl[] = "/tmp/quenloft-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    scratchDir = tmpl;
    scriptPath = scratchDir + "/input.txt";
    static wxInitializer initializer(*argc, *argv);
    if (!initializer.IsOk()) std::abort();
    InitialiseTables();
    traceThreshold = -1;
    Output::CaptureTo(&captured);
    std::thread(Watchdog).detach();
    StartWorker();
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(scratchDir, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (Unsafe(text)) return -1;  // not added to the corpus
    Remember(data, size);

    if (chdir(scratchDir.c_str()) != 0) std::abort();
    FILE* f = std::fopen(scriptPath.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    // Script, specification file and debug file, split at NUL bytes.
    const size_t nul1 = text.find('\0');
    if (nul1 != std::string::npos) {
        const size_t nul2 = text.find('\0', nul1 + 1);
        const std::string script = text.substr(0, nul1);
        const std::string spec = text.substr(nul1 + 1, nul2 == std::string::npos ? std::string::npos : nul2 - nul1 - 1);
        const std::string debug = nul2 == std::string::npos ? std::string() : text.substr(nul2 + 1);
        auto put = [](const char* name, const std::string& bytes) {
            FILE* out = std::fopen(name, "wb");
            if (!out) std::abort();
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        };
        auto prepare = [&] {
            put("spec.txt", spec);
            put("debug.txt", debug);
            put("inspected.txt", "Specification(\"spec.txt\")\nDebug(\"debug.txt\")\n" + script);
            put("input.txt", "Inspect(\"inspected.txt\")\n");
        };
        prepare();
        const std::wstring path(scriptPath.begin(), scriptPath.end());
        bool stopped = RunScript(path);
        if (echo) std::fprintf(stderr, "%s[status %d]\n", captured.c_str(), runFailed ? 1 : 0);
        if (!stopped && SelfContained(script)) {
            // The observed run again with the fast paths off, from the same
            // files: the output, the status and every file the inspection
            // wrote must be the same.
            const std::string first = captured;
            const bool firstFailed = runFailed;
            const std::map<std::string, std::string> firstFiles = ScratchFiles();
            EmptyScratch();
            prepare();
            Engine::AllowExpressionShortcut(false);
            stopped = RunScript(path);
            Engine::AllowExpressionShortcut(true);
            if (!stopped) {
                if (captured != first || runFailed != firstFailed) {
                    std::fprintf(stderr,
                                 "the fast paths changed the observed run\n--- with:\n%s[status %d]\n--- without:\n%s[status %d]\n",
                                 first.c_str(), firstFailed ? 1 : 0, captured.c_str(), runFailed ? 1 : 0);
                    std::abort();
                }
                const std::map<std::string, std::string> files = ScratchFiles();
                for (const auto& [name, bytes] : files) {
                    auto it = firstFiles.find(name);
                    if (it == firstFiles.end() || it->second != bytes) {
                        std::fprintf(stderr, "the fast paths changed the file %s of the observed run\n--- with:\n%s\n--- without:\n%s\n",
                                     name.c_str(), it == firstFiles.end() ? "(not written)" : it->second.c_str(),
                                     bytes.c_str());
                        std::abort();
                    }
                }
                if (files.size() != firstFiles.size()) {
                    std::fprintf(stderr, "the fast paths wrote other files in the observed run\n");
                    std::abort();
                }
            }
        }
        if (chdir(originalDir.c_str()) != 0) std::abort();
        EmptyScratch();
        return 0;
    }

    if (!text.empty() && text[0] == '\x1e') {
        bool stopped = RunPromptLines(text);
        if (echo) std::fprintf(stderr, "%s[status %d]\n", captured.c_str(), runFailed ? 1 : 0);
        if (!stopped && SelfContained(text)) {
            const std::string first = captured;
            const bool firstFailed = runFailed;
            Engine::AllowExpressionShortcut(false);
            stopped = RunPromptLines(text);
            Engine::AllowExpressionShortcut(true);
            if (!stopped && (captured != first || runFailed != firstFailed)) {
                std::fprintf(stderr,
                             "the fast paths changed the prompt lines\n--- with:\n%s[status %d]\n--- without:\n%s[status %d]\n",
                             first.c_str(), firstFailed ? 1 : 0, captured.c_str(), runFailed ? 1 : 0);
                std::abort();
            }
        }
        if (chdir(originalDir.c_str()) != 0) std::abort();
        EmptyScratch();
        return 0;
    }

    const std::wstring path(scriptPath.begin(), scriptPath.end());
    bool stopped = RunScript(path);
    if (echo) std::fprintf(stderr, "%s[status %d]\n", captured.c_str(), runFailed ? 1 : 0);
    if (!stopped && SelfContained(text)) {
        const std::string first = captured;
        const bool firstFailed = runFailed;
        Engine::AllowExpressionShortcut(false);
        stopped = RunScript(path);
        Engine::AllowExpressionShortcut(true);
        if (!stopped && (captured != first || runFailed != firstFailed)) {
            std::fprintf(stderr, "the fast paths changed the run\n--- with:\n%s[status %d]\n--- without:\n%s[status %d]\n",
                         first.c_str(), firstFailed ? 1 : 0, captured.c_str(), runFailed ? 1 : 0);
            std::abort();
        }
    }

    if (chdir(originalDir.c_str()) != 0) std::abort();
    EmptyScratch();
    return 0;
}
