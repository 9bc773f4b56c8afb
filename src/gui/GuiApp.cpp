// The application object of the windowed modes: builds the frame in its
// shape, starts the file run of -f, and at exit writes "config.ini" (IDE) or
// waits 500 ms (-f).
#include "gui/GuiApp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

#include "app/Controller.h"
#include "console/ConsoleState.h"
#include "console/WindowSettings.h"
#include "frontend/Components.h"
#include "gui/Form0.h"
#include "gui/FrameBridge.h"
#include "runtime/ContainerControl.h"
#include "support/Globals.h"

namespace {

// The installed bridge stays valid for the rest of the process: a worker
// still finishing after the frame is gone may ask it (it then does nothing).
void KeepBridge(const std::shared_ptr<FrameBridge>& bridge) {
    static auto* kept = new std::vector<std::shared_ptr<FrameBridge>>();
    kept->push_back(bridge);
    InstallWindowBridge(bridge.get());
}

class Quenloft : public wxApp {
public:
    explicit Quenloft(std::wstring file) : file_(std::move(file)) {}

    bool OnInit() override {
        // Framework messages go to standard error, never to modal dialogs.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxLog::SetTimestamp(wxEmptyString);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        Console::Reset();
        executePending = false;
        if (!file_.empty()) {
            consoleOnly = true;
            // The window record holds zeros in this shape: no visible area
            // until a script sizes the window.
            auto* frame = new Form0(true, wxPoint(0, 0), wxSize(1, 1), false);
            SetTopWindow(frame);
            frame->Show();
            KeepBridge(frame->Bridge());
            scriptRun = true;
            ResetProgram();
            PushComponent(0, file_);
            ContainerControl::AddContainer(currentComponent);
            runFailed = false;
            ControllerThreadHandle::StartDetached();
            return true;
        }
        WindowSettings& s = CurrentWindowSettings();
        s = WindowSettingsFile::Defaults();
        WindowSettingsFile::Read(WindowSettingsFile::kFileName, s);
        auto* frame = new Form0(false, wxPoint(s.x, s.y), wxSize(s.w > 0 ? s.w : 750, s.h > 0 ? s.h : 500), s.capture);
        SetTopWindow(frame);
        frame->OpenIde();
        KeepBridge(frame->Bridge());
        scriptRun = false;
        ResetProgram();
        mode = 1;
        return true;
    }

    int OnRun() override {
        wxApp::OnRun();
        return consoleOnly.load() && runFailed.load() ? 1 : 0;
    }

    int OnExit() override {
        // A script still running was asked to stop when the frame closed;
        // give it a moment to end at its next statement.
        for (int i = 0; i < 20 && running.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!consoleOnly.load()) {
            std::string why;
            if (!WindowSettingsFile::Write(WindowSettingsFile::kFileName, CurrentWindowSettings(), &why))
                std::fprintf(stderr, "Quenloft: config.ini を書き込めません: %s\n", why.c_str());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        if (running.load()) {
            // The worker is inside a statement that does not end soon (a
            // long sleep, a command, one huge operation): the process ends
            // now instead of waiting for it, without tearing down what the
            // worker still uses.
            std::fflush(nullptr);
            std::_Exit(consoleOnly.load() && runFailed.load() ? 1 : 0);
        }
        wxApp::OnExit();
        return 1;
    }

private:
    std::wstring file_;
};

}  // namespace

int RunGui(int argc, char** argv, const std::wstring& file) {
    wxApp::SetInstance(new Quenloft(file));
    return wxEntry(argc, argv);
}
