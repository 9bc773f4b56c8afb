// The frame-backed WindowBridge. The worker never touches a window: every
// operation becomes an entry of one ordered queue that the GUI thread drains.
// Operations whose caller needs nothing back return at once; the others wait
// for the GUI thread's answer and give up when the frame goes away.
// Consecutive output appends (and repaints) are merged, so a script that
// prints many lines costs the GUI a few large appends. The GUI thread works
// through the queue in short slices (input and close events get through
// in between), and a worker that prints faster than the GUI can show waits
// while too much output is pending.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/WindowBridge.h"

class Form0;

class FrameBridge : public WindowBridge, public std::enable_shared_from_this<FrameBridge> {
public:
    explicit FrameBridge(Form0* frame) : frame_(frame) {}

    // GUI thread: the frame is closing; queued and later operations do nothing.
    void Detach();

    bool FrameAlive() override;
    void AppendPromptOutput(const std::wstring& text) override;
    void ShowConsole() override;
    void HideConsole() override;
    void SetConsoleSize(int w, int h) override;
    void MoveMainWindow(int x, int y) override;
    void CloseMainWindow() override;
    int ExecuteOnGuiThread(const std::wstring& command) override;
    void RefreshConsole() override;
    void CreateTextBox(const std::wstring& name, int x, int y, int w, int h, bool multiLine) override;
    void RemoveTextBoxes() override;
    std::wstring GetTextBoxValue(const std::wstring& name) override;
    void SetTextBoxValue(const std::wstring& name, const std::wstring& value) override;
    bool HasFrame() override;
    void ClipCopy(const std::wstring& text) override;
    std::wstring ClipPaste() override;
    void RunEnded() override;

    // GUI thread: runs everything queued so far.
    void Drain();
    // True when nothing is queued (tests wait for this after a run).
    bool Idle();

private:
    enum class Kind { Call, Output, Refresh };
    struct Op {
        Kind kind = Kind::Call;
        std::wstring text;
        std::function<void(Form0&)> call;
    };
    // False when the frame is gone (nothing was queued).
    bool Post(Op op);
    // Queues call and waits for the value it produces; fallback when the frame goes.
    template <typename T>
    T Ask(std::function<T(Form0&)> call, T fallback);

    Form0* frame_;
    std::mutex mutex_;
    std::condition_variable drained_;
    bool alive_ = true;
    bool scheduled_ = false;
    std::deque<Op> ops_;
    size_t pendingOutput_ = 0;  // characters of output waiting for the GUI
};
