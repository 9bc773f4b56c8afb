/*
 * Builds and runs the main window in one of two shapes: an IDE with dockable prompt, script and
 * console panes, or a bare console. A prompt line goes from the input box through StartPromptLine
 * to a detached controller thread, with the running flag holding back a second one. The bridge is
 * drained by a one-shot timer and must be detached before the window goes. The IDE layout is read
 * from the window settings while building and written back on closing. Methods shared by both
 * shapes test the pane pointers, since the console shape creates just the canvas.
 */
#include "gui/Form0.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/Controller.h"
#include "console/WindowSettings.h"
#include "frontend/Components.h"
#include "gui/FrameBridge.h"
#include "gui/Icon.h"
#include "gui/Ids.h"
#include "gui/KeybordButton.h"
#include "gui/Look.h"
#include "gui/ScriptEditor.h"
#include "gui/TextBox1.h"
#include "gui/TextBox2.h"
#include "runtime/ContainerControl.h"
#include "support/Globals.h"

namespace {

// The literals 196 and 186 used for centring below are half of these two sizes, rounded down;
// change them together.
constexpr int kConsoleWidth = 392;
constexpr int kConsoleHeight = 373;
// Sizes and positions from scripts or the settings file are kept to what
// the toolkit accepts.
constexpr int kMaxExtent = 10000;

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

Form0::Form0(bool consoleOnlyShape, const wxPoint& position, const wxSize& size, bool withCaptureButton)
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, position, size), consoleOnlyShape_(consoleOnlyShape) {
    // Shared ownership lets the bridge outlive the window whose pointer it was given, which is why
    // closing and destruction both detach it.
    bridge_ = std::make_shared<FrameBridge>(this);
    if (consoleOnlyShape)
        BuildConsoleOnly();
    else
        BuildIde(withCaptureButton);
    Bind(wxEVT_CLOSE_WINDOW, &Form0::OnClose, this);
    Bind(wxEVT_TEXT_ENTER, &Form0::OnTextEnter, this, ID_INPUT_BOX);
    Bind(wxEVT_BUTTON, &Form0::OnCapture, this, ID_CAPTURE_BUTTON);
    Bind(wxEVT_AUI_PANE_CLOSE, &Form0::OnPaneClose, this);
    drainTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { bridge_->Drain(); });
}

// Starting a wxTimer that is already running restarts it, so several calls within 2 ms end in one
// Drain.
void Form0::DrainLater() { drainTimer_.StartOnce(2); }

// Repeats the stop and detach of OnClose for a window destroyed without a close event. wxAUI
// requires UnInit before the managed frame is gone.
Form0::~Form0() {
    drainTimer_.Stop();
    bridge_->Detach();
    manager_.UnInit();
}

// Stored numbers are forced into range, not rejected: a layer of 250 becomes 100, and a direction
// outside 1 to 5 (the wxAUI dock sides and centre) becomes left. A floating size may stay -1, the
// toolkit's mark for "not set".
wxAuiPaneInfo Form0::ToPaneInfo(const PaneRecord& r) {
    wxAuiPaneInfo p;
    p.DefaultPane();
    p.floating_pos = wxPoint(Clamp(r.x, -kMaxExtent, kMaxExtent), Clamp(r.y, -kMaxExtent, kMaxExtent));
    p.floating_size = wxSize(Clamp(r.w, -1, kMaxExtent), Clamp(r.h, -1, kMaxExtent));
    p.dock_direction = (r.d >= 1 && r.d <= 5) ? r.d : wxAUI_DOCK_LEFT;
    p.dock_layer = Clamp(r.l, 0, 100);
    p.dock_pos = Clamp(r.p, 0, 100);
    p.rect = wxRect(r.rx, r.ry, Clamp(r.rw, 0, kMaxExtent), Clamp(r.rh, 0, kMaxExtent));
    if (r.floating) p.Float();
    return p;
}

// Counterpart of ToPaneInfo. Values are copied unchanged, as the limits are applied on the way
// back in.
PaneRecord Form0::FromPaneInfo(const wxAuiPaneInfo& p) {
    PaneRecord r;
    r.x = p.floating_pos.x;
    r.y = p.floating_pos.y;
    r.w = p.floating_size.x;
    r.h = p.floating_size.y;
    r.d = p.dock_direction;
    r.l = p.dock_layer;
    r.p = p.dock_pos;
    r.rx = p.rect.x;
    r.ry = p.rect.y;
    r.rw = p.rect.width;
    r.rh = p.rect.height;
    r.floating = p.IsFloating();
    return r;
}

void Form0::BuildIde(bool withCaptureButton) {
    manager_.SetManagedWindow(this);
    canvas_ = new TextCanvas(this, withCaptureButton);

    inputPanel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
    inputPanel_->SetFont(QuenloftFont(12));
    inputPanel_->SetBackgroundColour(QuenloftBackground());
    inputPanel_->SetForegroundColour(QuenloftText());
    auto* label = new wxStaticText(inputPanel_, wxID_ANY, L"＞");
    label->SetFont(QuenloftFont(9));
    label->SetBackgroundColour(QuenloftBackground());
    label->SetForegroundColour(QuenloftText());
    inputBox_ = new TextBox1(inputPanel_, ID_INPUT_BOX);
    historyBox_ = new TextBox2(this, ID_HISTORY_BOX);
    outputBox_ = new wxTextCtrl(this, ID_OUTPUT_BOX, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxBORDER_NONE | wxTE_MULTILINE);
    outputBox_->SetFont(QuenloftFont(9));
    outputBox_->SetBackgroundColour(QuenloftBackground());
    outputBox_->SetForegroundColour(QuenloftText());
    SetQuenloftTabStops(outputBox_);
    SetQuenloftTabStops(historyBox_);
    // The two boxes refer to each other, so they can be linked only after both have been created.
    inputBox_->SetHistory(historyBox_);
    historyBox_->SetInput(inputBox_);

    const WindowSettings& s = CurrentWindowSettings();
    auto stored = [](const PaneRecord& r, const wchar_t* name, const wchar_t* caption) {
        wxAuiPaneInfo p = ToPaneInfo(r);
        p.Name(name).Caption(caption);
        // The last docked rectangle serves as the preferred size. A side of 0 is passed as -1,
        // leaving it to the toolkit: 300 by 0 becomes (300, -1).
        p.BestSize(p.rect.width > 0 ? p.rect.width : -1, p.rect.height > 0 ? p.rect.height : -1);
        p.Show(true);
        return p;
    };
    manager_.AddPane(historyBox_, stored(s.history, L"PromptHistory", L"Prompt History"));

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(label, 0);
    sizer->Add(inputBox_, 1, wxEXPAND);
    inputPanel_->SetSizer(sizer);
    sizer->Fit(inputPanel_);
    manager_.AddPane(inputPanel_, stored(s.input, L"PromptInput", L"Prompt Input"));
    manager_.AddPane(outputBox_, stored(s.output, L"PromptOutput", L"Prompt Output"));

    // The script editor fills the centre, beside the prompt panes.
    editor_ = new ScriptEditor(this);
    wxAuiPaneInfo script;
    script.Name("Script").Caption(editor_->Caption()).Centre().CloseButton(false).MaximizeButton(true);
    // LoadPaneInfo overwrites the whole description, including name, caption and visibility. These
    // are therefore set again afterwards: GetPane("Script") must still find the pane, the caption
    // must be current, and a pane saved as hidden must reappear.
    if (!editor_->StoredPaneInfo().empty()) {
        manager_.LoadPaneInfo(wxString(editor_->StoredPaneInfo().c_str()), script);
        script.Name("Script").Caption(editor_->Caption()).CloseButton(false).Show(true);
    }
    manager_.AddPane(editor_, script);

    // The start position comes from the frame's size alone: 1000 by 800 gives (304, 214).
    const wxSize frame = GetSize();
    manager_.AddPane(canvas_, wxAuiPaneInfo()
                                  .Name("Console")
                                  .Caption("Console")
                                  .FloatingPosition(frame.x / 2 - 196, frame.y / 2 - 186)
                                  .FloatingSize(kConsoleWidth, kConsoleHeight)
                                  .Float());
    // wxAUI applies added or changed panes at Update, so it follows the last AddPane.
    manager_.Update();
    SetTitle(wxString(productName.c_str()));
    SetIcon(QuenloftIcon());
    Layout();
}

void Form0::BuildConsoleOnly() {
    manager_.SetManagedWindow(this);
    canvas_ = new TextCanvas(this, false);
    // The canvas fills the frame without caption, gripper or close button, so it looks like a
    // plain window.
    manager_.AddPane(canvas_,
                     wxAuiPaneInfo().Name("Console").Centre().Gripper(false).CaptionVisible(false).CloseButton(false).Maximize());
    manager_.Update();
    SetTitle(wxString(productName.c_str()));
    SetIcon(QuenloftIcon());
    Layout();
}

void Form0::RaiseConsole() {
    wxAuiPaneInfo& pane = manager_.GetPane("Console");
    // GetPane returns an invalid entry for an unknown name, and a pane has a frame of its own only
    // while floating; a docked console needs no raising.
    if (pane.IsOk() && pane.IsFloating() && pane.frame) pane.frame->Raise();
}

void Form0::Welcome() {
    if (!historyBox_) return;
    historyBox_->AppendText("Welcome to\n");
    historyBox_->AppendText(wxString((productName + L" " + versionText + L"\n").c_str()));
    historyBox_->AppendText("OK\n");
}

void Form0::OpenIde() {
    Show();
    RaiseConsole();
    Welcome();
    // Typed keys go to the prompt from the start.
    FocusPrompt();
}

void Form0::EnterPromptLine() {
    if (running.load() || !inputBox_) return;  // the line stays in the input
    // The input is cleared only when the run was accepted, so a refused line is not lost.
    if (StartPromptLine(inputBox_->GetValue().ToStdWstring())) inputBox_->Clear();
}

// Returns false, with nothing changed, while a script runs or when there is no history pane.
// Otherwise the line is prepared before the thread starts, because the thread may begin at once.
bool Form0::StartPromptLine(const std::wstring& text) {
    if (running.load() || !historyBox_) return false;
    const wxString line(text.c_str());
    PreparePromptLine(text);
    // Set here too, so a second Enter before the worker starts is ignored.
    running = true;
    ControllerThreadHandle::StartDetached();
    historyBox_->AppendText(line + "\n");
    if (editor_) editor_->RunStarted();
    return true;
}

void Form0::OnTextEnter(wxCommandEvent&) { EnterPromptLine(); }

void Form0::FocusPrompt() {
    if (inputBox_ && !IsBeingDeleted()) inputBox_->SetFocus();
}

// Gives the keys back to the prompt after a run, unless the focus is on the console's key button
// or inside the editor. With no focused window the loop is skipped and the prompt takes the focus.
void Form0::PromptRunEnded() {
    if (!inputBox_ || IsBeingDeleted()) return;
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == canvas_->KeyButton()) return;
    // A run started from the Script pane (F5, F6, Ctrl+F5) leaves the keys
    // there, so the next F6 or edit reaches the editor.
    for (wxWindow* w = focus; w; w = w->GetParent())
        if (w == editor_) return;
    inputBox_->SetFocus();
}

void Form0::AppendOutput(const std::wstring& text) {
    if (!outputBox_ || IsBeingDeleted()) return;
    outputBox_->AppendText(wxString(text.c_str()));
    // The pane keeps the last lines only, as a terminal's scrollback does:
    // a script printing without end neither fills the memory nor slows the
    // pane down. (The last line of the control is the one being written.)
    const long complete = outputBox_->GetNumberOfLines() - 1;
    if (complete > kOutputLines) {
        const long cut = outputBox_->XYToPosition(0, complete - kOutputLines);
        if (cut > 0) outputBox_->Remove(0, cut);
    }
}

void Form0::RefreshCanvas() {
    if (!canvas_ || IsBeingDeleted()) return;
    canvas_->Refresh(false);
    // Update paints at once instead of waiting for the event loop to get round to it.
    canvas_->Update();
}

void Form0::ShowConsolePane() {
    if (consoleOnlyShape_) {
        // On a 1920 by 1080 screen this places the window at (764, 354).
        const wxRect screen = wxDisplay(static_cast<unsigned>(0)).GetGeometry();
        SetPosition(wxPoint(screen.width / 2 - 196, screen.height / 2 - 186));
    }
    canvas_->KeyButton()->SetFocus();
    manager_.GetPane("Console").Show(true);
    manager_.Update();
    // Raising comes after Update, which creates the floating frame of a pane that had none.
    RaiseConsole();
}

void Form0::HideConsolePane() {
    if (consoleOnlyShape_) return;
    manager_.GetPane("Console").Hide();
    manager_.Update();
}

void Form0::SetConsoleSize(int w, int h) {
    w = Clamp(w, 1, kMaxExtent);
    h = Clamp(h, 1, kMaxExtent);
    if (consoleOnlyShape_) {
        SetSize(wxSize(w, h));
        return;
    }
    wxAuiPaneInfo& pane = manager_.GetPane("Console");
    // The size is recorded even while the pane is docked, for the next time it floats; a frame
    // already open is resized directly.
    pane.FloatingSize(w, h);
    if (pane.IsFloating() && pane.frame) pane.frame->SetSize(wxSize(w, h));
    manager_.Update();
}

void Form0::MoveMainWindow(int x, int y) {
    if (!consoleOnlyShape_) return;
    Move(Clamp(x, -kMaxExtent, kMaxExtent), Clamp(y, -kMaxExtent, kMaxExtent));
}

// Draws the console layers into a bitmap of the pane's floating size instead of copying the
// screen, so windows lying over the console do not show. Returns the path of the written file, or
// an empty text after reporting a failure in the output pane.
std::wstring Form0::Capture() {
    const wxAuiPaneInfo pane = manager_.GetPane("Console");
    const wxSize size(std::max(pane.floating_size.x, 1), std::max(pane.floating_size.y, 1));
    wxBitmap bitmap(size);
    {
        // The inner block ends the memory DC, which releases the bitmap before it is converted and
        // saved.
        wxMemoryDC dc(bitmap);
        TextCanvas::DrawLayers(dc, size);
    }
    const wxString folder(outputFolder.c_str());
    if (!wxDirExists(folder)) {
        AppendOutput(L"キャプチャを保存できません。フォルダ「" + outputFolder + L"」がありません。\n");
        return std::wstring();
    }
    wxString path;
    // Takes the lowest free number: with files 1 and 3 present, the new one is 2.
    for (int n = 1;; ++n) {
        path = folder + "/" + wxString(capturePrefix.c_str()) + wxString::Format("%d", n) + ".png";
        if (!wxFileExists(path)) break;
    }
    // SaveFile also returns false when no PNG image handler has been registered with wxImage.
    if (!bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG)) {
        AppendOutput(L"キャプチャを保存できません: " + path.ToStdWstring() + L"\n");
        return std::wstring();
    }
    return path.ToStdWstring();
}

void Form0::OnCapture(wxCommandEvent&) { Capture(); }

void Form0::OnPaneClose(wxAuiManagerEvent& event) {
    // Closing a pane asks a running script to stop, whichever pane it is. The event is not vetoed,
    // so the pane still closes.
    stopRequested = true;
    event.Skip();
}

void Form0::OnClose(wxCloseEvent& event) {
    // Asked first, so that a refusal leaves settings, script and bridge as they were. CanVeto is
    // false when the close is forced.
    if (editor_ && !editor_->ConfirmClose(event.CanVeto())) {
        event.Veto();
        return;
    }
    WindowSettings& s = CurrentWindowSettings();
    if (!consoleOnlyShape_) {
        // The script pane is saved as a wxAUI layout string through the editor, the three prompt
        // panes as records; the console pane's place is not kept.
        if (editor_) editor_->WriteSettings(manager_.SavePaneInfo(manager_.GetPane("Script")).ToStdWstring());
        const wxRect r = GetRect();
        s.x = r.x;
        s.y = r.y;
        s.w = r.width;
        s.h = r.height;
        s.history = FromPaneInfo(manager_.GetPane("PromptHistory"));
        s.input = FromPaneInfo(manager_.GetPane("PromptInput"));
        s.output = FromPaneInfo(manager_.GetPane("PromptOutput"));
    }
    // A running script stops at its next statement; its window operations
    // from now on do nothing.
    stopRequested = true;
    drainTimer_.Stop();
    bridge_->Detach();
    // The text view would otherwise lay out its whole history before the
    // frame goes.
    if (outputBox_) outputBox_->Clear();
    // Skipping passes the event to the default handler, which destroys the frame.
    event.Skip();
}
