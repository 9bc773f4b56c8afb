#include "gui/FrameBridge.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/process.h>
#include <wx/utils.h>

#include "gui/Form0.h"
#include "support/Globals.h"
#include "support/Output.h"

namespace {
// Output characters pending before a printing worker waits for the GUI.
constexpr size_t kMaxPendingOutput = 1u << 20;
// Largest append in one step, and the time slice of one drain.
constexpr size_t kOutputChunk = 64u * 1024u;
constexpr auto kDrainSlice = std::chrono::milliseconds(30);
}  // namespace

// Calls dropped here are never answered: their callers see the close by polling alive_, while the
// notify wakes a worker blocked on the output limit.
void FrameBridge::Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    alive_ = false;
    ops_.clear();
    pendingOutput_ = 0;
    drained_.notify_all();
}

bool FrameBridge::FrameAlive() {
    std::lock_guard<std::mutex> lock(mutex_);
    return alive_;
}

// scheduled_ stays set until Drain finds nothing left to run, so true also means the last entry
// taken has finished.
bool FrameBridge::Idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ops_.empty() && !scheduled_;
}

bool FrameBridge::HasFrame() { return FrameAlive(); }

bool FrameBridge::Post(Op op) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (op.kind == Kind::Output) {
        // Only Drain and Detach end this wait, so output must not be posted from the GUI thread.
        // The limit is tested before adding: with 1,000,000 characters pending, 200,000 more still
        // go in, and the next append waits.
        drained_.wait(lock, [this] { return !alive_ || pendingOutput_ < kMaxPendingOutput; });
        pendingOutput_ += op.text.size();
    }
    if (!alive_) return false;
    // Merging only into the last entry keeps the order: output, repaint, output stays three
    // entries.
    if (!ops_.empty() && ops_.back().kind == op.kind && op.kind != Kind::Call) {
        ops_.back().text += op.text;  // merge appends; repeated repaints are one
    } else {
        ops_.push_back(std::move(op));
    }
    if (!scheduled_ && wxTheApp) {
        scheduled_ = true;
        // The captured pointer keeps the bridge alive until the event has run.
        std::shared_ptr<FrameBridge> self = shared_from_this();
        wxTheApp->CallAfter([self] { self->Drain(); });
    }
    return true;
}

void FrameBridge::Drain() {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        Op op;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!alive_ || ops_.empty()) {
                scheduled_ = false;
                return;
            }
            if (std::chrono::steady_clock::now() - start > kDrainSlice) {
                // The rest in a later slice, after a turn of the event loop
                // (a timer, so that input, paint and close events get through).
                frame_->DrainLater();
                // scheduled_ stays true, so Post does not schedule a second drain while the timer
                // is due.
                return;
            }
            Op& front = ops_.front();
            // An append of 150,000 characters is shown as 65,536, 65,536 and 18,928; the remainder
            // stays at the front, ahead of later entries.
            if (front.kind == Kind::Output && front.text.size() > kOutputChunk) {
                op.kind = Kind::Output;
                op.text = front.text.substr(0, kOutputChunk);
                front.text.erase(0, kOutputChunk);
            } else {
                op = std::move(front);
                ops_.pop_front();
            }
            if (op.kind == Kind::Output) {
                pendingOutput_ -= std::min(pendingOutput_, op.text.size());
                drained_.notify_all();
            }
        }
        // The lock is released by now, so the worker can go on queueing while the operation runs.
        switch (op.kind) {
            case Kind::Output: frame_->AppendOutput(op.text); break;
            case Kind::Refresh: frame_->RefreshCanvas(); break;
            case Kind::Call: op.call(*frame_); break;
        }
    }
}

template <typename T>
T FrameBridge::Ask(std::function<T(Form0&)> call, T fallback) {
    // Shared because std::function needs a copyable callable, which a promise is not, and because
    // the caller may give up before the call runs.
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> answer = promise->get_future();
    Output::Flush();
    if (!Post(Op{Kind::Call, std::wstring(), [promise, call](Form0& f) { promise->set_value(call(f)); }}))
        return fallback;
    // The answer comes from Drain, so a caller on the GUI thread would block the very thread it
    // waits for.
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (!FrameAlive()) return fallback;
    return answer.get();
}

void FrameBridge::AppendPromptOutput(const std::wstring& text) { Post(Op{Kind::Output, text, nullptr}); }

void FrameBridge::RefreshConsole() { Post(Op{Kind::Refresh, std::wstring(), nullptr}); }

void FrameBridge::ShowConsole() {
    Post(Op{Kind::Call, std::wstring(), [](Form0& f) { f.ShowConsolePane(); }});
}

void FrameBridge::HideConsole() {
    Post(Op{Kind::Call, std::wstring(), [](Form0& f) { f.HideConsolePane(); }});
}

void FrameBridge::SetConsoleSize(int w, int h) {
    Post(Op{Kind::Call, std::wstring(), [w, h](Form0& f) { f.SetConsoleSize(w, h); }});
}

void FrameBridge::MoveMainWindow(int x, int y) {
    Post(Op{Kind::Call, std::wstring(), [x, y](Form0& f) { f.MoveMainWindow(x, y); }});
}

void FrameBridge::RunEnded() {
    Post(Op{Kind::Call, std::wstring(), [](Form0& f) { f.PromptRunEnded(); }});
}

void FrameBridge::CloseMainWindow() {
    Output::Flush();
    Post(Op{Kind::Call, std::wstring(), [](Form0& f) { f.Close(true); }});
}

namespace {
// The end of a command started for Execute: its exit status (as the
// synchronous execute returns it) is the result.
class ExecuteEnd : public wxProcess {
public:
    explicit ExecuteEnd(std::shared_ptr<std::atomic<int>> result) : result_(std::move(result)) {}
    void OnTerminate(int, int status) override {
        result_->store(status);
        executePending = false;
        delete this;
    }

private:
    std::shared_ptr<std::atomic<int>> result_;
};
}  // namespace

int FrameBridge::ExecuteOnGuiThread(const std::wstring& command) {
    // The handshake: the worker sets executePending and polls it every
    // 100 ms; the GUI thread stores the result and clears it. The command
    // runs without holding the GUI thread (a synchronous execute would run
    // a nested event loop with every window disabled, so that a close of
    // the frame meanwhile was lost): the GUI stays responsive, and a frame
    // closed meanwhile lets the worker go at once.
    auto result = std::make_shared<std::atomic<int>>(-1);
    executePending = true;
    const bool posted = Post(Op{Kind::Call, std::wstring(), [result, command](Form0&) {
                                    auto* process = new ExecuteEnd(result);
                                    if (wxExecute(wxString(command.c_str()), wxEXEC_ASYNC, process) == 0) {
                                        // Not started: what the synchronous execute returns then.
                                        delete process;
                                        result->store(-1);
                                        executePending = false;
                                    }
                                }});
    if (!posted) {
        executePending = false;
        return -1;
    }
    while (executePending.load()) {
        if (!FrameAlive()) {
            executePending = false;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return result->load();
}

void FrameBridge::CreateTextBox(const std::wstring& name, int x, int y, int w, int h, bool multiLine) {
    Post(Op{Kind::Call, std::wstring(),
            [=](Form0& f) { f.Canvas()->CreateTextBox(name, x, y, w, h, multiLine); }});
}

void FrameBridge::RemoveTextBoxes() {
    Post(Op{Kind::Call, std::wstring(), [](Form0& f) { f.Canvas()->RemoveTextBoxes(); }});
}

// Queued behind earlier SetTextBoxValue calls, so it sees their effect. An empty result can also
// mean that the box or the frame is gone.
std::wstring FrameBridge::GetTextBoxValue(const std::wstring& name) {
    return Ask<std::wstring>([name](Form0& f) { return f.Canvas()->GetTextBoxValue(name); }, std::wstring());
}

void FrameBridge::SetTextBoxValue(const std::wstring& name, const std::wstring& value) {
    Post(Op{Kind::Call, std::wstring(), [=](Form0& f) { f.Canvas()->SetTextBoxValue(name, value); }});
}

void FrameBridge::ClipCopy(const std::wstring& text) {
    Post(Op{Kind::Call, std::wstring(), [text](Form0&) {
                if (wxTheClipboard->Open()) {
                    // The clipboard takes ownership of the data object, so it is not deleted here;
                    // Flush keeps the text available after the program exits.
                    wxTheClipboard->SetData(new wxTextDataObject(wxString(text.c_str())));
                    wxTheClipboard->Flush();
                    wxTheClipboard->Close();
                }
            }});
}

std::wstring FrameBridge::ClipPaste() {
    return Ask<std::wstring>(
        [](Form0&) {
            std::wstring text;
            if (wxTheClipboard->Open()) {
                if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
                    wxTextDataObject data;
                    if (wxTheClipboard->GetData(data)) text = data.GetText().ToStdWstring();
                }
                wxTheClipboard->Close();
            }
            return text;
        },
        std::wstring());
}
