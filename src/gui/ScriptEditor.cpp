/*
 * Hosts the styled text control in which a script is edited, saved and marked, and from which it
 * is run, inspected and resumed. Breakpoints and watches live as markers in the control and are
 * mirrored to a debug file beside the script, which is read on opening and rewritten when marks
 * change. A run saves first, names the debug file to Tools, then sends one command line to the
 * frame. A timer waits for the run to end, after which the error row, stop row and inspection
 * report are drawn on the source. Rows are counted from 1 in the interface and lines from 0 in the
 * control.
 */
#include "gui/ScriptEditor.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/textdlg.h>

#include "app/Controller.h"
#include "frontend/ScriptLexer.h"
#include "frontend/Tokenizer.h"
#include "frontend/WordTables.h"
#include "gui/Form0.h"
#include "gui/FrameBridge.h"
#include "gui/Look.h"
#include "runtime/TextFile.h"
#include "support/Encoding.h"
#include "support/Globals.h"
#include "tools/Tools.h"

namespace {

// Markers, lowest first: a higher line background is drawn over a lower one.
enum Marker {
    kCover = 1,      // row covered by the inspection (line background)
    kBreak = 2,      // breakpoint, the "○" of the debug file
    kWatch = 3,      // watch line, the "＞" of the debug file
    kFailed = 4,     // a "■NG" check on this row
    kError = 5,      // the row of the last run's error
    kErrorLine = 6,  // its line background
    kStop = 7,       // the row a stopped run waits before
    kStopLine = 8,   // its line background
};
constexpr int kNumberMargin = 0;
constexpr int kMarkMargin = 1;
constexpr int kArrowMargin = 2;
constexpr int kArrowStyle = 60;
// Holds just the markers drawn as symbols in the mark margin. The three background markers are
// left out because they tint the whole line instead.
constexpr int kMarkMask = (1 << kBreak) | (1 << kWatch) | (1 << kFailed) | (1 << kError) | (1 << kStop);

// The sink is created on first use and returned by reference, so SetMessageSink can replace it in
// place. An empty sink means that message boxes are shown.
ScriptEditor::MessageSink& Messages() {
    static ScriptEditor::MessageSink sink;
    return sink;
}
ScriptEditor::QuestionSink& Questions() {
    static ScriptEditor::QuestionSink sink;
    return sink;
}

// Gives an empty string when the folder can't be read, for instance when its path does not fit the
// buffer.
std::wstring CurrentFolder() {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return std::wstring();
    return Encoding::FromUtf8Lenient(buf);
}

// Makes paths comparable: a relative path is taken from the current folder and dots are resolved,
// so in /w both "b.txt" and "a/../b.txt" become "/w/b.txt". The file does not have to exist.
std::wstring Normalised(const std::wstring& path) {
    wxFileName f(wxString(path.c_str()));
    f.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE, wxString(CurrentFolder().c_str()));
    return f.GetFullPath().ToStdWstring();
}

// A path as a string literal of the language.
std::wstring Literal(const std::wstring& text) {
    // Backslashes and quotes get a backslash in front, so a"b becomes "a\"b" and a path can't end
    // the literal early.
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

std::wstring Trim(const std::wstring& s) {
    // A carriage return is cut at the end as well, because ReadSettings splits at line feeds and
    // would otherwise keep it in the value. A string of blanks becomes empty.
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == L' ' || s[a] == L'\t')) ++a;
    while (b > a && (s[b - 1] == L' ' || s[b - 1] == L'\t' || s[b - 1] == L'\r')) --b;
    return s.substr(a, b - a);
}

// Variable names separated by commas, blanks around them dropped.
std::vector<std::wstring> SplitNames(const std::wstring& list) {
    std::vector<std::wstring> names;
    size_t start = 0;
    // The test allows start to equal the size, so an empty list or a trailing comma gives one more
    // empty piece, which is dropped below. "a, ,b" gives a and b.
    while (start <= list.size()) {
        size_t comma = list.find(L',', start);
        if (comma == std::wstring::npos) comma = list.size();
        const std::wstring name = Trim(list.substr(start, comma - start));
        if (!name.empty()) names.push_back(name);
        start = comma + 1;
    }
    return names;
}

// Each character is tested on its own, so the position of a character in the name makes no
// difference. An empty name is refused.
bool IsName(const std::wstring& s) {
    if (s.empty()) return false;
    for (wchar_t c : s)
        if (!IsWordChar(c)) return false;
    return true;
}

// Styles without a case here, the default one among them, take the plain text colour.
wxColour StyleColour(int style) {
    switch (style) {
        case ScriptLexer::Comment:
        case ScriptLexer::BlockComment: return wxColour(110, 170, 110);
        case ScriptLexer::String:
        case ScriptLexer::LongString: return wxColour(230, 180, 110);
        case ScriptLexer::StringEscape: return wxColour(255, 120, 60);
        case ScriptLexer::Number: return wxColour(170, 210, 255);
        case ScriptLexer::Statement: return wxColour(110, 160, 255);
        case ScriptLexer::Builtin: return wxColour(90, 220, 220);
        case ScriptLexer::Operator: return wxColour(230, 230, 140);
        case ScriptLexer::Constant: return wxColour(210, 140, 255);
        case ScriptLexer::Separator: return wxColour(200, 200, 200);
        case ScriptLexer::Group: return wxColour(255, 140, 200);
        case ScriptLexer::Qualified: return wxColour(255, 190, 230);
        case ScriptLexer::Other: return wxColour(255, 90, 90);
        default: return QuenloftText();
    }
}

}  // namespace

// Passing an empty function brings the message boxes back, as Tell tests the sink before each use.
void ScriptEditor::SetMessageSink(MessageSink sink) { Messages() = std::move(sink); }
// The sink's answer is compared with wxYES and wxCANCEL, so it must return those wx constants.
void ScriptEditor::SetQuestionSink(QuestionSink sink) { Questions() = std::move(sink); }

ScriptEditor::ScriptEditor(Form0* frame)
    : wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(420, 300), wxBORDER_NONE), frame_(frame) {
    SetBackgroundColour(QuenloftBackground());
    text_ = new wxStyledTextCtrl(this, wxID_ANY);
    status_ = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    status_->SetFont(QuenloftFont(9));
    status_->SetBackgroundColour(wxColour(30, 30, 30));
    status_->SetForegroundColour(QuenloftText());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text_, 1, wxEXPAND);
    sizer->Add(status_, 0, wxEXPAND);
    SetSizer(sizer);
    // Must come before BuildText, which uses the stored font size. It also leaves the last
    // session's file in path_, which is taken out again below.
    ReadSettings();
    BuildText();
    runTimer_.Bind(wxEVT_TIMER, &ScriptEditor::OnRunTimer, this);
    // The file of the last session comes back, quietly when it has gone.
    const std::wstring last = path_;
    // Cleared so that the editor is untitled unless OpenFile succeeds and sets the path itself.
    path_.clear();
    if (!last.empty() && wxFileExists(wxString(last.c_str()))) {
        ScriptFile::Loaded loaded;
        std::wstring message;
        // A trial read. OpenFile reads the file again and would report a failure through Tell,
        // which is not wanted at start.
        if (ScriptFile::Read(last, loaded, message)) OpenFile(last);
    }
    UpdateStatus();
}

// Stops the timer first, so that no tick calls OnRunTimer while the editor is being taken down.
ScriptEditor::~ScriptEditor() { runTimer_.Stop(); }

void ScriptEditor::BuildText() {
    wxStyledTextCtrl* t = text_;
    // With the container lexer the control styles nothing itself; it asks through the style-needed
    // event, which OnStyleNeeded answers.
    t->SetLexer(wxSTC_LEX_CONTAINER);
    t->StyleSetFont(wxSTC_STYLE_DEFAULT, QuenloftFont(fontSize_));
    t->StyleSetBackground(wxSTC_STYLE_DEFAULT, QuenloftBackground());
    t->StyleSetForeground(wxSTC_STYLE_DEFAULT, QuenloftText());
    // Copies the default style to all the others. It has to follow the default font and colours
    // and come before the individual styles, which it would overwrite.
    t->StyleClearAll();
    for (int s = 0; s < ScriptLexer::StyleCount; ++s) t->StyleSetForeground(s, StyleColour(s));
    t->StyleSetBold(ScriptLexer::Statement, true);
    t->StyleSetBold(ScriptLexer::Group, true);
    t->StyleSetBackground(wxSTC_STYLE_LINENUMBER, wxColour(28, 28, 28));
    t->StyleSetForeground(wxSTC_STYLE_LINENUMBER, wxColour(150, 150, 150));
    t->StyleSetFont(kArrowStyle, QuenloftGridFont());
    t->StyleSetBackground(kArrowStyle, wxColour(20, 20, 40));
    t->StyleSetForeground(kArrowStyle, wxColour(255, 220, 90));
    t->SetCaretForeground(QuenloftText());
    t->SetSelBackground(true, wxColour(60, 80, 130));
    // Tabs every 16 dialog units, as in the prompt panes: four characters.
    t->SetTabWidth(4);
    t->SetUseTabs(true);
    t->SetCodePage(wxSTC_CP_UTF8);
    // Turns off the control's own popup so that the menu of OnContextMenu is the one shown.
    t->UsePopUp(wxSTC_POPUP_NEVER);
    t->SetMouseDwellTime(400);

    t->SetMarginType(kNumberMargin, wxSTC_MARGIN_NUMBER);
    t->SetMarginMask(kNumberMargin, 0);
    t->SetMarginType(kMarkMargin, wxSTC_MARGIN_SYMBOL);
    t->SetMarginMask(kMarkMargin, kMarkMask);
    t->SetMarginWidth(kMarkMargin, 16);
    t->SetMarginSensitive(kMarkMargin, true);
    // Clicks on the line numbers are reported too, so OnMarginClick can set a breakpoint from
    // either margin.
    t->SetMarginSensitive(kNumberMargin, true);
    t->SetMarginType(kArrowMargin, wxSTC_MARGIN_TEXT);
    t->SetMarginMask(kArrowMargin, 0);
    // The arrow column stays hidden until ShowInspection has text for it and sets a width.
    t->SetMarginWidth(kArrowMargin, 0);
    t->SetMarginCursor(kMarkMargin, wxSTC_CURSORARROW);

    t->MarkerDefine(kCover, wxSTC_MARK_BACKGROUND, wxNullColour, wxColour(0, 58, 20));
    t->MarkerDefine(kBreak, wxSTC_MARK_CIRCLE, wxColour(255, 70, 70), QuenloftBackground());
    t->MarkerDefine(kWatch, wxSTC_MARK_CHARACTER + '>', wxColour(90, 220, 255), QuenloftBackground());
    t->MarkerDefine(kFailed, wxSTC_MARK_SMALLRECT, wxColour(255, 60, 200), wxColour(255, 60, 200));
    t->MarkerDefine(kError, wxSTC_MARK_SHORTARROW, wxColour(255, 80, 80), wxColour(255, 80, 80));
    t->MarkerDefine(kErrorLine, wxSTC_MARK_BACKGROUND, wxNullColour, wxColour(90, 0, 0));
    t->MarkerDefine(kStop, wxSTC_MARK_ARROW, wxColour(255, 230, 0), wxColour(255, 230, 0));
    t->MarkerDefine(kStopLine, wxSTC_MARK_BACKGROUND, wxNullColour, wxColour(85, 75, 0));
    UpdateLineNumberWidth();

    t->Bind(wxEVT_STC_STYLENEEDED, &ScriptEditor::OnStyleNeeded, this);
    t->Bind(wxEVT_STC_MARGINCLICK, &ScriptEditor::OnMarginClick, this);
    t->Bind(wxEVT_STC_DWELLSTART, &ScriptEditor::OnDwellStart, this);
    t->Bind(wxEVT_STC_DWELLEND, &ScriptEditor::OnDwellEnd, this);
    t->Bind(wxEVT_KEY_DOWN, &ScriptEditor::OnKeyDown, this);
    t->Bind(wxEVT_CONTEXT_MENU, &ScriptEditor::OnContextMenu, this);
    // The control sends these two events when the text starts or stops differing from its save
    // point, including through undo, which is when the star in the caption changes.
    t->Bind(wxEVT_STC_SAVEPOINTLEFT, [this](wxStyledTextEvent&) { UpdateCaption(); });
    t->Bind(wxEVT_STC_SAVEPOINTREACHED, [this](wxStyledTextEvent&) { UpdateCaption(); });
    t->Bind(wxEVT_STC_CHANGE, [this](wxStyledTextEvent& e) {
        UpdateLineNumberWidth();
        e.Skip();
    });
}

// ---- settings ----

std::wstring ScriptEditor::SettingsPath() { return L"editor.ini"; }

// Reads key=value lines. A missing file leaves the defaults, a line without "=" such as the
// section header is skipped, and a repeated key takes its last value. Reading stops once about 1
// MiB has been collected.
void ScriptEditor::ReadSettings() {
    FILE* f = std::fopen(NativePath(SettingsPath()).c_str(), "rb");
    if (!f) return;
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (1u << 20)) bytes.append(buf, n);
    std::fclose(f);
    const std::wstring text = Encoding::FromUtf8Lenient(bytes);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = Trim(text.substr(start, end - start));
        start = end + 1;
        const size_t eq = line.find(L'=');
        if (eq == std::wstring::npos) continue;
        // Splits at the first "=", so a file path may itself contain that sign.
        const std::wstring key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == L"file") path_ = value;
        if (key == L"pane") storedPane_ = value;
        if (key == L"font") {
            // Text that is not a number gives 0, which the range check refuses, so the size set
            // before stays.
            const int size = std::atoi(Encoding::ToUtf8(value).c_str());
            if (size >= 6 && size <= 48) fontSize_ = size;
        }
    }
}

void ScriptEditor::WriteSettings(const std::wstring& paneInfo) {
    // The zoom is folded into the stored size: size 11 with zoom 3 is written as 14. The limits
    // match those in ReadSettings, so a written size is accepted when it is read back.
    const int size = std::clamp(fontSize_ + text_->GetZoom(), 6, 48);
    std::wstring text = L"[Editor]\n";
    // Stored as a full path, so that the entry still fits when the next session starts in another
    // folder.
    text += L"file=" + (path_.empty() ? std::wstring() : Normalised(path_)) + L"\n";
    text += L"font=" + std::to_wstring(size) + L"\n";
    text += L"pane=" + paneInfo + L"\n";
    std::wstring message;
    if (!ScriptFile::WriteBytes(SettingsPath(), Encoding::ToUtf8(text), message))
        std::fprintf(stderr, "%s\n", Encoding::ToUtf8(message).c_str());
}

// ---- messages, caption, status ----

void ScriptEditor::Tell(const std::wstring& message) {
    // With a sink set, the message goes there and no dialog opens.
    if (Messages()) {
        Messages()(message);
        return;
    }
    wxMessageBox(wxString(message.c_str()), "Quenloft", wxOK | wxICON_WARNING, frame_);
}

// Measured against the save point, so undoing back to the saved text makes this false again.
bool ScriptEditor::IsModified() const { return text_->GetModify(); }

wxString ScriptEditor::Caption() const {
    wxString name = path_.empty() ? wxString(L"（無題）") : wxFileName(wxString(path_.c_str())).GetFullName();
    wxString caption = "Script - " + name;
    if (text_ && text_->GetModify()) caption += " *";
    return caption;
}

// Does nothing while the manager has no pane named "Script".
void ScriptEditor::UpdateCaption() {
    wxAuiPaneInfo& pane = frame_->Manager().GetPane("Script");
    if (!pane.IsOk()) return;
    const wxString caption = Caption();
    // Updating the manager lays out its panes again, so it is skipped when the title would stay
    // the same.
    if (pane.caption == caption) return;
    pane.Caption(caption);
    frame_->Manager().Update();
}

wxString ScriptEditor::StatusText() const { return status_->GetLabel(); }

// Builds the whole line afresh from the encoding, line end mode, run message and report. Code that
// changes one of these has to call it afterwards.
void ScriptEditor::UpdateStatus() {
    std::wstring s = ScriptFile::EncodingName(encoding_);
    switch (text_->GetEOLMode()) {
        case wxSTC_EOL_CRLF: s += L" CRLF"; break;
        case wxSTC_EOL_CR: s += L" CR"; break;
        default: s += L" LF"; break;
    }
    if (!runMessage_.empty()) s += L"  |  " + runMessage_;
    if (report_.tooLarge) s += L"  |  検証の結果ファイルが大きすぎるため、ソースには表示しません。";
    if (report_.any) {
        s += L"  |  検証: 通過 " + std::to_wstring(report_.covered.size()) + L" 行";
        // Counts individual failures, not rows: two failures on row 5 and one without a row give
        // 3.
        size_t failed = report_.failedWithoutRow.size();
        for (const auto& r : report_.failed) failed += r.second.size();
        if (failed) s += L"  ■NG " + std::to_wstring(failed) + L" 件";
        for (const std::wstring& v : report_.verdicts) s += L"  単体: " + v;
        for (const std::wstring& v : report_.failedWithoutRow) s += L"  " + v;
    }
    status_->SetLabel(wxString(s.c_str()));
    status_->SetToolTip(wxString(s.c_str()));
}

// 1234 lines need four digits, and shorter scripts still get room for three. One more digit is
// measured as padding. As this runs on every text change, the width is set again just when the
// digit count differs.
void ScriptEditor::UpdateLineNumberWidth() {
    int digits = 1;
    for (int n = text_->GetLineCount(); n >= 10; n /= 10) ++digits;
    digits = std::max(digits, 3);
    if (digits == lineNumberDigits_) return;
    lineNumberDigits_ = digits;
    text_->SetMarginWidth(kNumberMargin,
                          text_->TextWidth(wxSTC_STYLE_LINENUMBER, wxString('9', digits + 1)));
}

// ---- highlighting ----

void ScriptEditor::OnStyleNeeded(wxStyledTextEvent& event) {
    wxStyledTextCtrl* t = text_;
    // Styling starts at the beginning of the line that holds the styled end, since the lexer works
    // on whole lines.
    const int first = t->LineFromPosition(t->GetEndStyled());
    const int last = t->LineFromPosition(event.GetPosition());
    std::vector<ScriptLexer::Style> styles;
    for (int line = first; line <= last; ++line) {
        // The state left by the line before carries constructs that span lines, such as block
        // comments. An edit moves the control's styled end back, so the lines after it are asked
        // for again with the new state.
        const auto in = static_cast<ScriptLexer::State>(line > 0 ? t->GetLineState(line - 1) : 0);
        const int start = t->PositionFromLine(line);
        const int end = t->GetLineEndPosition(line);
        // Reaches past the line end characters, or to the end of the text on the last line, so
        // that the styled parts join without a gap.
        const int next = line + 1 < t->GetLineCount() ? t->PositionFromLine(line + 1) : t->GetLength();
        const std::wstring text = t->GetTextRange(start, end).ToStdWstring();
        const ScriptLexer::State out = ScriptLexer::StyleLine(text, in, styles);
        t->StartStyling(start);
        // The control counts bytes of UTF-8; the lexer counts characters.
        int bytes = 0;
        for (wchar_t c : text) bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // When the computed length differs from the real one, style runs would land on the wrong
        // bytes. The whole line then takes the default style.
        if (bytes != end - start) {
            t->SetStyling(next - start, ScriptLexer::Default);
        } else {
            size_t i = 0;
            while (i < text.size()) {
                size_t j = i;
                int run = 0;
                // Joins neighbouring characters of one style into a run and adds up their bytes:
                // "é" counts 2 and "○" counts 3.
                while (j < text.size() && styles[j] == styles[i]) {
                    const wchar_t c = text[j++];
                    run += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
                }
                t->SetStyling(run, styles[i]);
                i = j;
            }
            // The line end bytes need a style too, or the styled end would stop short of the next
            // line.
            if (next > end) t->SetStyling(next - end, ScriptLexer::Default);
        }
        // Kept by the control and read back as the incoming state of the next line.
        t->SetLineState(line, static_cast<int>(out));
    }
}

// ---- files ----

bool ScriptEditor::OpenFile(const std::wstring& path) {
    ScriptFile::Loaded loaded;
    std::wstring message;
    // The read comes before any clearing, so a failure leaves the current script and its marks as
    // they were. Unsaved changes are not asked about here; OpenWithDialog does that before
    // calling.
    if (!ScriptFile::Read(path, loaded, message)) {
        Tell(message);
        return false;
    }
    ClearRunMarkers();
    ClearInspection();
    // The marks belong to the old script. The watch names go with them, because they are keyed by
    // marker handles that are no longer valid.
    text_->MarkerDeleteAll(kBreak);
    text_->MarkerDeleteAll(kWatch);
    watchNames_.clear();
    marksPastEnd_.clear();
    path_ = path;
    encoding_ = loaded.encoding;
    // New lines take the line end the file uses first.
    const size_t lf = loaded.text.find(L'\n');
    // "a\r\nb" has CR at 1 and LF at 2, so CRLF is chosen. CR alone gives CR, and other cases,
    // including text without a line end, give LF. Line ends already in the text stay as they are.
    const size_t cr = loaded.text.find(L'\r');
    if (lf != std::wstring::npos && cr != std::wstring::npos && cr + 1 == lf)
        text_->SetEOLMode(wxSTC_EOL_CRLF);
    else if (lf == std::wstring::npos && cr != std::wstring::npos)
        text_->SetEOLMode(wxSTC_EOL_CR);
    else
        text_->SetEOLMode(wxSTC_EOL_LF);
    text_->SetText(wxString(loaded.text.c_str()));
    // Without this, undo could bring back the text of the previous script.
    text_->EmptyUndoBuffer();
    text_->SetSavePoint();
    text_->GotoPos(0);
    // Needs the new text in place, since the marks are set on its lines and compared with its line
    // count.
    ReadDebugFile();
    UpdateLineNumberWidth();
    UpdateCaption();
    UpdateStatus();
    return true;
}

// Leaves an untitled, empty UTF-8 script with LF line ends. It discards changes without asking, so
// go through NewAfterAsking when the user may have unsaved work.
void ScriptEditor::NewFile() {
    ClearRunMarkers();
    ClearInspection();
    text_->MarkerDeleteAll(kBreak);
    text_->MarkerDeleteAll(kWatch);
    watchNames_.clear();
    marksPastEnd_.clear();
    path_.clear();
    encoding_ = ScriptFile::Encoding::Utf8;
    text_->SetEOLMode(wxSTC_EOL_LF);
    text_->ClearAll();
    text_->EmptyUndoBuffer();
    text_->SetSavePoint();
    UpdateCaption();
    UpdateStatus();
}

// An unmodified script is replaced at once. Otherwise an answer other than yes keeps it.
void ScriptEditor::NewAfterAsking() {
    const wchar_t* question = L"保存されていない変更があります。破棄して新しいスクリプトにしますか？";
    if (IsModified() &&
        (Questions() ? Questions()(question) : wxMessageBox(question, "Quenloft", wxYES_NO | wxICON_QUESTION, frame_)) != wxYES)
        return;
    NewFile();
}

bool ScriptEditor::SaveAs(const std::wstring& path) {
    const std::wstring text = text_->GetText().ToStdWstring();
    std::string bytes;
    std::wstring message;
    // Encoding is finished before the file is written, so text that can't be encoded leaves the
    // file untouched. If either step fails, path_ and the save point stay as they were and the
    // script still counts as modified.
    if (!ScriptFile::Encode(text, encoding_, bytes, message) || !ScriptFile::WriteBytes(path, bytes, message)) {
        Tell(message);
        return false;
    }
    // Must be worked out before path_ is replaced. An empty old path normalises to the current
    // folder itself, so the first save of an untitled script counts as a rename.
    const bool renamed = Normalised(path) != Normalised(path_);
    path_ = path;
    text_->SetSavePoint();
    // The debug file follows the rows as they are now. A script without
    // marks gets none, and under a new name an existing one is left alone.
    if (HasMarks() || (!renamed && wxFileExists(wxString(DebugFilePath().c_str())))) WriteDebugFile();
    UpdateCaption();
    UpdateStatus();
    return true;
}

// False means that the script was not saved, whether writing failed or the dialog was cancelled.
bool ScriptEditor::Save() {
    if (path_.empty()) return SaveAsWithDialog();
    return SaveAs(path_);
}

void ScriptEditor::OpenWithDialog() {
    if (IsModified()) {
        const int answer = Questions() ? Questions()(L"保存されていない変更があります。破棄して別のファイルを開きますか？")
                                       : wxMessageBox(L"保存されていない変更があります。破棄して別のファイルを開きますか？",
                                                      "Quenloft", wxYES_NO | wxICON_QUESTION, frame_);
        if (answer != wxYES) return;
    }
    wxFileDialog dialog(frame_, L"スクリプトを開く", wxEmptyString, wxEmptyString,
                        L"スクリプト (*.txt)|*.txt|すべてのファイル (*)|*", wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK) return;
    OpenFile(dialog.GetPath().ToStdWstring());
}

// The dialog itself asks before an existing file is chosen for overwriting, so SaveAs does not
// ask.
bool ScriptEditor::SaveAsWithDialog() {
    wxFileDialog dialog(frame_, L"名前を付けて保存", wxEmptyString,
                        path_.empty() ? wxString("script.txt") : wxFileName(wxString(path_.c_str())).GetFullName(),
                        L"スクリプト (*.txt)|*.txt|すべてのファイル (*)|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return false;
    return SaveAs(dialog.GetPath().ToStdWstring());
}

// True lets the window close. When closing can't be refused, a cancelled question or a failed save
// still returns true, and the question box then has no cancel button.
bool ScriptEditor::ConfirmClose(bool canVeto) {
    if (!IsModified()) return true;
    const std::wstring question = L"スクリプト「" + Caption().ToStdWstring() + L"」に保存されていない変更があります。保存しますか？";
    const int answer = Questions() ? Questions()(question)
                                   : wxMessageBox(wxString(question.c_str()), "Quenloft",
                                                  (canVeto ? wxYES_NO | wxCANCEL : wxYES_NO) | wxICON_QUESTION, frame_);
    if (answer == wxCANCEL) return !canVeto;
    if (answer == wxYES && !Save()) return !canVeto;
    // Answered: the changes are saved or given up, and nothing asks again.
    text_->SetSavePoint();
    return true;
}

// ---- debug file ----

std::wstring ScriptEditor::DebugFilePath() const {
    // The extension is replaced along with the ending: "foo.txt" gives "fooDebug.txt" in the same
    // folder. An untitled script has no debug file, which callers see as an empty path.
    if (path_.empty()) return std::wstring();
    wxFileName f(wxString(path_.c_str()));
    f.SetFullName(f.GetName() + "Debug.txt");
    return f.GetFullPath().ToStdWstring();
}

// Marks read for rows past the end of the script count as well, although no marker shows them.
bool ScriptEditor::HasMarks() const {
    return text_->MarkerNext(0, (1 << kBreak) | (1 << kWatch)) >= 0 || !marksPastEnd_.empty();
}

// The search gives a negative line when no marker is left, which ends the loop. The rows come out
// in ascending order.
std::vector<int> ScriptEditor::Breakpoints() const {
    std::vector<int> rows;
    for (int line = text_->MarkerNext(0, 1 << kBreak); line >= 0; line = text_->MarkerNext(line + 1, 1 << kBreak))
        rows.push_back(line + 1);
    return rows;
}

// Names are stored by marker handle because the control moves markers with their lines during
// editing; the row is looked up here each time. Handles whose marker has gone are skipped, and
// markers that have come together on one line have their names joined.
std::map<int, std::vector<std::wstring>> ScriptEditor::Watches() const {
    std::map<int, std::vector<std::wstring>> rows;
    for (const auto& w : watchNames_) {
        const int line = text_->MarkerLineFromHandle(w.first);
        if (line < 0) continue;
        auto& names = rows[line + 1];
        names.insert(names.end(), w.second.begin(), w.second.end());
    }
    return rows;
}

// Sets markers from the debug file, in which line n belongs to row n. A missing or unreadable file
// leaves the script without marks and gives no message.
void ScriptEditor::ReadDebugFile() {
    const std::wstring path = DebugFilePath();
    if (path.empty() || !wxFileExists(wxString(path.c_str()))) return;
    ScriptFile::Loaded file;
    std::wstring message;
    if (!ScriptFile::Read(path, file, message)) return;
    const std::wstring& text = file.text;
    const int lines = text_->GetLineCount();
    int row = 0;
    bool commentOpen = false;  // inside a --[[ ... ]] comment
    for (const std::wstring& raw : SplitText(text, Words::lineSeparators)) {
        // Counted before any line is skipped, so that commented and empty lines still take up
        // their row.
        ++row;
        std::wstring line = raw;
        // Inside an open comment, a line without a closer is skipped. Otherwise the text up to the
        // last closer is dropped and the rest is searched for marks.
        if (commentOpen) {
            const size_t close = line.rfind(L"]]");
            if (close == std::wstring::npos) continue;
            line.erase(0, close + 2);
            commentOpen = false;
        }
        const size_t comment = line.find(L"--");
        if (comment != std::wstring::npos) {
            // A block comment that closes on its own line is cut out and the text after it still
            // counts. Any other comment removes the rest of the line, and an opener without a
            // closer carries on to the next lines.
            const size_t open = MatchLength(Pattern::LongCommentOpener, line, comment);
            const size_t close = open ? MatchLength(Pattern::LongCommentCloser, line, comment + open) : 0;
            if (open && close)
                line.erase(comment, open + close);
            else
                line.erase(comment);
            commentOpen = open && !close;
        }
        const size_t brk = line.find(L"○");
        const size_t watch = line.find(L"＞");
        if (brk == std::wstring::npos && watch == std::wstring::npos) continue;
        if (row > lines) {
            // Marks past the end of the script: kept and written back as read.
            marksPastEnd_[row] = Trim(raw);
            continue;
        }
        // With both signs on a line, the later one decides: "○ ＞ a" watches a, while "＞ a ○" is a
        // breakpoint. A watch sign without names sets nothing.
        if (watch != std::wstring::npos && (brk == std::wstring::npos || watch > brk)) {
            const std::vector<std::wstring> names = SplitNames(line.substr(watch + 1));
            if (!names.empty()) watchNames_[text_->MarkerAdd(row - 1, kWatch)] = names;
        } else {
            text_->MarkerAdd(row - 1, kBreak);
        }
    }
}

// Rebuilds the file from the marks alone. With no marks left it writes an empty file, which is how
// SaveAs clears marks that were removed.
bool ScriptEditor::WriteDebugFile() {
    const std::wstring path = DebugFilePath();
    if (path.empty()) return false;
    // Starts with the marks kept from beyond the end. If the script has since grown to such a row,
    // a marker set there replaces the kept text.
    std::map<int, std::wstring> lines = marksPastEnd_;
    for (int row : Breakpoints()) lines[row] = L"○";
    for (const auto& w : Watches()) {
        std::wstring line = L"＞ ";
        // Joined with commas, which SplitNames takes apart again when the file is read.
        for (size_t i = 0; i < w.second.size(); ++i) line += (i ? L", " : L"") + w.second[i];
        lines[w.first] = line;
    }
    // Line n acts on row n, so every row up to the last mark has its line.
    std::wstring text;
    int row = 0;
    for (const auto& l : lines) {
        while (++row < l.first) text += L"\r\n";
        text += l.second + L"\r\n";
    }
    std::wstring message;
    if (!ScriptFile::WriteBytes(path, Encoding::ToUtf8(text), message)) {
        Tell(message);
        return false;
    }
    return true;
}

// Refuses a row outside the script, and a row with a watch, as one line of the debug file holds
// one kind of mark. The debug file of a named script is rewritten at once; an untitled script gets
// its file on the first save.
bool ScriptEditor::ToggleBreakpoint(int row) {
    if (row < 1 || row > text_->GetLineCount()) return false;
    const int line = row - 1;
    if (text_->MarkerGet(line) & (1 << kBreak)) {
        text_->MarkerDelete(line, kBreak);
    } else {
        if (text_->MarkerGet(line) & (1 << kWatch)) {
            Tell(L"この行には監視する変数が設定されています。一つの行にブレークポイントと監視の両方は置けません。");
            return false;
        }
        text_->MarkerAdd(line, kBreak);
    }
    if (!path_.empty()) WriteDebugFile();
    return true;
}

// Replaces the names watched on a row, and an empty list removes the watch. All checks come before
// the first change, so a refused call leaves the old watch in place.
bool ScriptEditor::SetWatches(int row, const std::vector<std::wstring>& names) {
    if (row < 1 || row > text_->GetLineCount()) return false;
    for (const std::wstring& n : names) {
        if (!IsName(n)) {
            Tell(L"変数名「" + n + L"」は使えません。英数字と「_」の名前をカンマで区切って書いてください。");
            return false;
        }
    }
    const int line = row - 1;
    if (!names.empty() && (text_->MarkerGet(line) & (1 << kBreak))) {
        Tell(L"この行にはブレークポイントがあります。一つの行にブレークポイントと監視の両方は置けません。");
        return false;
    }
    // Looks through all the handles, since several watch markers can end up on one line after
    // lines are deleted.
    for (auto it = watchNames_.begin(); it != watchNames_.end();) {
        if (text_->MarkerLineFromHandle(it->first) == line) {
            text_->MarkerDeleteHandle(it->first);
            it = watchNames_.erase(it);
        } else {
            ++it;
        }
    }
    // The handle of the new marker becomes the key by which Watches finds the row later.
    if (!names.empty()) watchNames_[text_->MarkerAdd(line, kWatch)] = names;
    if (!path_.empty()) WriteDebugFile();
    return true;
}

void ScriptEditor::OnMarginClick(wxStyledTextEvent& event) {
    if (event.GetMargin() != kMarkMargin && event.GetMargin() != kNumberMargin) return;
    ToggleBreakpoint(text_->LineFromPosition(event.GetPosition()) + 1);
}

// ---- runs ----

std::wstring ScriptEditor::ScriptArgument() const {
    wxFileName f(wxString(Normalised(path_).c_str()));
    wxFileName relative = f;
    // In /w the script /w/a/b.txt is passed as "a/b.txt", while /x/c.txt would begin with ".." and
    // is passed as a full path.
    if (relative.MakeRelativeTo(wxString(CurrentFolder().c_str())) && !relative.GetFullPath().StartsWith(".."))
        return relative.GetFullPath().ToStdWstring();
    return f.GetFullPath().ToStdWstring();
}

// Compares normalised paths, so a relative and a full spelling of one file match. An untitled
// script matches nothing.
bool ScriptEditor::SameScript(const std::wstring& path) const {
    return !path_.empty() && !path.empty() && Normalised(path) == Normalised(path_);
}

bool ScriptEditor::StartLine(const std::wstring& line) { return frame_->StartPromptLine(line); }

// A run works from the file, so an untitled or changed script is saved first, and a cancelled
// dialog stops the run.
bool ScriptEditor::SaveForRun() {
    if (running.load()) return false;  // ignored, as Enter is
    if (path_.empty() || IsModified()) return Save();
    // SaveAs takes care of the debug file when the text is saved. With unchanged text it is
    // written here, so that it agrees with the markers.
    if (HasMarks()) WriteDebugFile();
    return true;
}

// Chooses by breakpoints alone: a script that has watches but no breakpoints still goes out as
// Run. The debug file is named to Tools before the line is started.
bool ScriptEditor::RunScript() {
    if (running.load() || !SaveForRun()) return false;
    const std::wstring plain = ScriptArgument();
    const std::wstring arg = Literal(plain);
    if (Breakpoints().empty()) {
        Tools::PresetDebugFile(std::wstring(), std::wstring());
        return StartLine(L"Run(" + arg + L")");
    }
    // Breakpoints act in an inspected run: the script is inspected with its
    // debug file in effect from its first row.
    Tools::PresetDebugFile(plain, DebugFilePath());
    return StartLine(L"Inspect(" + arg + L")");
}

// Unlike RunScript, watches count here as well as breakpoints. A settings path becomes the second
// argument, as in Inspect("a.txt", "s.txt").
bool ScriptEditor::InspectScript(const std::wstring& settings) {
    if (running.load() || !SaveForRun()) return false;
    const std::wstring plain = ScriptArgument();
    const std::wstring arg = Literal(plain);
    if (HasMarks())
        Tools::PresetDebugFile(plain, DebugFilePath());
    else
        Tools::PresetDebugFile(std::wstring(), std::wstring());
    if (settings.empty()) return StartLine(L"Inspect(" + arg + L")");
    return StartLine(L"Inspect(" + arg + L", " + Literal(settings) + L")");
}

// Nothing is saved here, and the call is refused unless Tools holds a stopped run.
bool ScriptEditor::ResumeRun() {
    if (running.load() || !Tools::HasStoppedRun()) return false;
    return StartLine(L"Resume()");
}

// Removes the marks of the previous run, then checks every 20 ms whether this one has ended.
void ScriptEditor::RunStarted() {
    ClearRunMarkers();
    awaitingRun_ = true;
    runTimer_.Start(20);
}

void ScriptEditor::OnRunTimer(wxTimerEvent&) {
    // Both conditions are needed: the run flag must be down and the bridge idle before the results
    // are shown.
    if (running.load() || !frame_->Bridge()->Idle()) return;
    runTimer_.Stop();
    if (!awaitingRun_) return;
    // Lowered before AfterRun, so that the results are shown once for each start.
    awaitingRun_ = false;
    AfterRun();
}

// Touches neither the user's own marks nor the inspection marks. The status line keeps its old
// text until UpdateStatus is called.
void ScriptEditor::ClearRunMarkers() {
    text_->MarkerDeleteAll(kError);
    text_->MarkerDeleteAll(kErrorLine);
    text_->MarkerDeleteAll(kStop);
    text_->MarkerDeleteAll(kStopLine);
    runMessage_.clear();
}

void ScriptEditor::GotoRow(int row) {
    text_->GotoLine(row - 1);
    text_->EnsureVisibleEnforcePolicy(row - 1);
}

bool ScriptEditor::RowExists(int row) const {
    // "a\nb\n" has three lines in the control but rows 1 and 2 for the script. An empty text has
    // no row at all, since its single line is empty.
    const int lines = text_->GetLineCount();
    // The empty line after the last line end is no row of the script (rows
    // past the end belong to text a unit inspection appended).
    if (lines > 0 && text_->GetLineLength(lines - 1) == 0 && row == lines) return false;
    return row >= 1 && row <= lines;
}

// Places that belong to another script, or to a row that is not in this text, are not marked.
void ScriptEditor::AfterRun() {
    std::wstring path;
    int row = 0;
    if (Controller::LastErrorPlace(path, row) && SameScript(path) && RowExists(row)) {
        text_->MarkerAdd(row - 1, kError);
        text_->MarkerAdd(row - 1, kErrorLine);
        GotoRow(row);
        runMessage_ = L"エラー: " + std::to_wstring(row) + L" 行目";
    }
    // Comes second, so if both an error and a stop are reported, the stop sets the caret and the
    // message while the error markers stay.
    if (Tools::StoppedAt(path, row) && SameScript(path) && RowExists(row)) {
        text_->MarkerAdd(row - 1, kStop);
        text_->MarkerAdd(row - 1, kStopLine);
        GotoRow(row);
        runMessage_ = L"停止中: " + std::to_wstring(row) + L" 行目の前（F6 で再開）";
    }
    // Called last because it ends with UpdateStatus, which shows the run message set above.
    ShowInspection();
}

// ---- inspection on the source ----

void ScriptEditor::ClearInspection() {
    // Resetting the report along with the markers keeps hover tips and the failure count from
    // showing old results. Callers refresh the status line themselves.
    text_->MarkerDeleteAll(kCover);
    text_->MarkerDeleteAll(kFailed);
    text_->MarginTextClearAll();
    text_->SetMarginWidth(kArrowMargin, 0);
    report_ = InspectionReport();
}

// Takes the entries of the report that belong to this script and draws them. An untitled script
// ends up with an empty report.
void ScriptEditor::ShowInspection() {
    ClearInspection();
    if (!path_.empty())
        report_ = InspectionReport::Read(outputFolder, [this](const std::wstring& p) { return SameScript(p); });
    const int lines = text_->GetLineCount();
    // Rows past the end of the text get no marker but remain in the report, so the status line
    // still counts them.
    for (int row : report_.covered)
        if (row <= lines) text_->MarkerAdd(row - 1, kCover);
    for (const auto& f : report_.failed)
        if (f.first <= lines) text_->MarkerAdd(f.first - 1, kFailed);
    int widest = 0;
    // Entry i of the arrows belongs to line i of the control. Empty entries set no text and do not
    // widen the column.
    for (size_t i = 0; i < report_.arrows.size() && static_cast<int>(i) < lines; ++i) {
        if (report_.arrows[i].empty()) continue;
        const wxString line(report_.arrows[i].c_str());
        text_->MarginSetText(static_cast<int>(i), line);
        text_->MarginSetStyle(static_cast<int>(i), kArrowStyle);
        widest = std::max(widest, text_->TextWidth(kArrowStyle, line));
    }
    // A widest text of 100 pixels gives 106, and one of 600 is held to 480. Without any text the
    // column stays hidden.
    if (widest > 0) text_->SetMarginWidth(kArrowMargin, std::min(widest + 6, 480));
    UpdateStatus();
}

// With no marker the search gives -1, so the result is 0, which is no valid row.
int ScriptEditor::ErrorRow() const { return text_->MarkerNext(0, 1 << kError) + 1; }
int ScriptEditor::StoppedRow() const { return text_->MarkerNext(0, 1 << kStop) + 1; }

std::vector<int> ScriptEditor::ShadedRows() const {
    std::vector<int> rows;
    for (int line = text_->MarkerNext(0, 1 << kCover); line >= 0; line = text_->MarkerNext(line + 1, 1 << kCover))
        rows.push_back(line + 1);
    return rows;
}

std::vector<int> ScriptEditor::FailedRows() const {
    std::vector<int> rows;
    for (int line = text_->MarkerNext(0, 1 << kFailed); line >= 0; line = text_->MarkerNext(line + 1, 1 << kFailed))
        rows.push_back(line + 1);
    return rows;
}

// Several failures on one row are put on separate lines of the tip; a row without any gives an
// empty string.
std::wstring ScriptEditor::FailedText(int row) const {
    auto it = report_.failed.find(row);
    if (it == report_.failed.end()) return std::wstring();
    std::wstring text;
    for (const std::wstring& l : it->second) text += (text.empty() ? L"" : L"\n") + l;
    return text;
}

std::wstring ScriptEditor::ArrowText(int row) const {
    if (row < 1 || row > text_->GetLineCount()) return std::wstring();
    return text_->MarginGetText(row - 1).ToStdWstring();
}

void ScriptEditor::OnDwellStart(wxStyledTextEvent& event) {
    int pos = event.GetPosition();
    // The position is negative when the pointer is not over text, as in the margins. A point a
    // little way into the text at the same height is used to find the line.
    if (pos < 0) pos = text_->PositionFromPoint(wxPoint(text_->GetMarginWidth(kNumberMargin) + 40, event.GetY()));
    if (pos < 0) return;
    const int line = text_->LineFromPosition(pos);
    const std::wstring failed = FailedText(line + 1);
    if (failed.empty()) return;
    // Anchored to the start of the line, so the tip stays in one place wherever the pointer rests
    // on the row.
    text_->CallTipShow(text_->PositionFromLine(line), wxString(failed.c_str()));
}

void ScriptEditor::OnDwellEnd(wxStyledTextEvent&) {
    if (text_->CallTipActive()) text_->CallTipCancel();
}

// ---- keys and menu ----

namespace {
enum {
    // Numbered above wxID_HIGHEST so that they do not collide with the stock identifiers of
    // wxWidgets.
    ID_OPEN = wxID_HIGHEST + 300, ID_NEW, ID_SAVE, ID_SAVE_AS, ID_RUN, ID_INSPECT, ID_INSPECT_SETTINGS,
    ID_RESUME, ID_BREAK, ID_WATCH
};
}  // namespace

// A handled key returns without Skip, so the control does not act on it too. Modifiers are
// compared exactly, which keeps Ctrl+S apart from Ctrl+Shift+S.
void ScriptEditor::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const int mods = event.GetModifiers();
    const int row = text_->GetCurrentLine() + 1;
    if (key == WXK_F5 && mods == wxMOD_NONE) { RunScript(); return; }
    if (key == WXK_F5 && mods == wxMOD_CONTROL) { InspectScript(); return; }
    if (key == WXK_F6 && mods == wxMOD_NONE) { ResumeRun(); return; }
    if (key == WXK_F9 && mods == wxMOD_NONE) { ToggleBreakpoint(row); return; }
    if (mods == wxMOD_CONTROL && key == 'O') { OpenWithDialog(); return; }
    if (mods == wxMOD_CONTROL && key == 'N') { NewAfterAsking(); return; }
    if (mods == wxMOD_CONTROL && key == 'S') { Save(); return; }
    if (mods == (wxMOD_CONTROL | wxMOD_SHIFT) && key == 'S') { SaveAsWithDialog(); return; }
    // Asks the run to stop and still passes the key on to the control.
    if (key == WXK_ESCAPE && running.load()) stopRequested = true;
    event.Skip();
}

void ScriptEditor::OnContextMenu(wxContextMenuEvent&) {
    wxMenu menu;
    menu.Append(ID_OPEN, L"開く...\tCtrl+O");
    menu.Append(ID_NEW, L"新規\tCtrl+N");
    menu.Append(ID_SAVE, L"保存\tCtrl+S");
    menu.Append(ID_SAVE_AS, L"名前を付けて保存...\tCtrl+Shift+S");
    menu.AppendSeparator();
    menu.Append(ID_RUN, L"実行\tF5");
    menu.Append(ID_INSPECT, L"検証（結合）\tCtrl+F5");
    menu.Append(ID_INSPECT_SETTINGS, L"設定ファイルを選んで検証...");
    menu.Append(ID_RESUME, L"再開\tF6");
    menu.AppendSeparator();
    menu.Append(ID_BREAK, L"ブレークポイントの切り替え\tF9");
    menu.Append(ID_WATCH, L"この行で監視する変数...");
    // Greys out what can't start during a run. The methods test the flag again, since the shortcut
    // keys do not go through this menu.
    const bool idle = !running.load();
    menu.Enable(ID_RUN, idle);
    menu.Enable(ID_INSPECT, idle);
    menu.Enable(ID_INSPECT_SETTINGS, idle);
    menu.Enable(ID_RESUME, idle && Tools::HasStoppedRun());
    // The row comes from the caret and is fixed before the menu opens. Both mark commands below
    // use it.
    const int row = text_->GetCurrentLine() + 1;
    const int chosen = text_->GetPopupMenuSelectionFromUser(menu);
    switch (chosen) {
        case ID_OPEN: OpenWithDialog(); break;
        case ID_NEW: NewAfterAsking(); break;
        case ID_SAVE: Save(); break;
        case ID_SAVE_AS: SaveAsWithDialog(); break;
        case ID_RUN: RunScript(); break;
        case ID_INSPECT: InspectScript(); break;
        case ID_INSPECT_SETTINGS: {
            wxFileDialog dialog(frame_, L"検証の設定ファイルを選ぶ", wxEmptyString, wxEmptyString,
                                L"設定ファイル (*.txt)|*.txt|すべてのファイル (*)|*", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            if (dialog.ShowModal() == wxID_OK) {
                wxFileName f(dialog.GetPath());
                // MakeRelativeTo changes f itself, so a path that leads out of the current folder
                // is replaced by the one from the dialog. If it fails, f still holds the chosen
                // path.
                if (f.MakeRelativeTo(wxString(CurrentFolder().c_str())) && f.GetFullPath().StartsWith(".."))
                    f = wxFileName(dialog.GetPath());
                InspectScript(f.GetFullPath().ToStdWstring());
            }
            break;
        }
        case ID_RESUME: ResumeRun(); break;
        case ID_BREAK: ToggleBreakpoint(row); break;
        case ID_WATCH: {
            std::wstring current;
            // The dialog opens with the names now watched on the row, so they can be edited
            // instead of typed again.
            auto rows = Watches();
            auto it = rows.find(row);
            if (it != rows.end())
                for (size_t i = 0; i < it->second.size(); ++i) current += (i ? L", " : L"") + it->second[i];
            wxTextEntryDialog dialog(frame_, wxString::Format(L"%d 行目で値を書き出す変数（カンマ区切り、空で解除）:", row),
                                     L"監視する変数", wxString(current.c_str()));
            // Cancelling keeps the watch, whereas confirming an empty field gives an empty list
            // and removes it.
            if (dialog.ShowModal() != wxID_OK) break;
            const std::vector<std::wstring> names = SplitNames(dialog.GetValue().ToStdWstring());
            SetWatches(row, names);
            break;
        }
        default: break;
    }
}
