/*
 * Paints the console text and manages the text boxes placed over it. A paint event takes a
 * snapshot of both text layers and draws them cell by cell, so the canvas keeps no text of its
 * own. The boxes are child windows found again by their window name, and the two buttons are told
 * apart from them by identifier.
 */
#include "gui/TextCanvas.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/textctrl.h>

#include "console/ConsoleState.h"
#include "console/ConsoleText.h"
#include "gui/Ids.h"
#include "gui/KeybordButton.h"
#include "gui/Look.h"
#include "support/Encoding.h"

TextCanvas::TextCanvas(wxWindow* parent, bool withCaptureButton)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL) {
    // The toolkit then leaves the background alone, so DrawLayers has to clear the whole area
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(QuenloftBackground());
    SetForegroundColour(QuenloftText());
    SetFont(QuenloftFont(12));
    keyButton_ = new KeybordButton(this, ID_KEY_BUTTON);
    if (withCaptureButton) captureButton_ = new wxButton(this, ID_CAPTURE_BUTTON, "Capture", wxPoint(68, 3), wxSize(63, 20));
    Bind(wxEVT_PAINT, &TextCanvas::OnPaint, this);
}

void TextCanvas::DrawGrid(wxDC& dc, const std::wstring& text, const wxSize& size) {
    int row = 0;
    for (const std::wstring& line : ConsoleText::SplitLines(text)) {
        int column = 0;
        const int y = kTextTop + row * kCellHeight;
        if (y >= size.y) break;
        // A glyph taller than its row (the font's line is a pixel or two
        // more than 16) stays inside the row.
        dc.DestroyClippingRegion();
        // A new clipping region is intersected with the current one, so the previous row's must be
        // removed first.
        dc.SetClippingRegion(wxRect(0, y, size.x, kCellHeight));
        for (wchar_t c : line) {
            if (c != L' ') dc.DrawText(wxString(c), column * kCellWidth, y);
            // A character of width 2 in column 0 puts the next one in column 2, at x = 16.
            column += Encoding::Cp932Width(c);
            if (column * kCellWidth >= size.x) break;
        }
        ++row;
    }
    dc.DestroyClippingRegion();
}

void TextCanvas::DrawLayers(wxDC& dc, const wxSize& size) {
    std::wstring layout, textout;
    Console::Snapshot(layout, textout);
    dc.SetBackground(wxBrush(QuenloftBackground()));
    dc.Clear();
    dc.SetFont(QuenloftGridFont());
    dc.SetTextForeground(QuenloftText());
    dc.SetBackgroundMode(wxTRANSPARENT);
    DrawGrid(dc, layout, size);
    // Drawn second, so it lies over the layout; spaces are not drawn, so the layout shows through
    // them.
    DrawGrid(dc, textout, size);
}

void TextCanvas::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    DrawLayers(dc, GetClientSize());
}

void TextCanvas::CreateTextBox(const std::wstring& name, int x, int y, int w, int h, bool multiLine) {
    long style = multiLine ? (wxTE_MULTILINE | wxTE_NO_VSCROLL) : 0;
    // Script coordinates start below the button strip: y = 10 becomes 42. Sizes are raised to at
    // least 1 because the toolkit reads -1 as "choose a default".
    auto* box = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(x, y + kTextTop),
                               wxSize(std::max(w, 1), std::max(h, 1)), style | wxBORDER_NONE, wxDefaultValidator,
                               wxString(name.c_str()));
    box->SetBackgroundColour(wxColour(10, 10, 10));
    box->SetForegroundColour(QuenloftText());
    box->SetFont(QuenloftFont(9));
    if (multiLine) SetQuenloftTabStops(box);
}

void TextCanvas::RemoveTextBoxes() {
    // Collected first, since destroying a child changes the list being walked.
    std::vector<wxWindow*> boxes;
    for (wxWindow* child : GetChildren())
        if (child->GetId() != ID_KEY_BUTTON && child->GetId() != ID_CAPTURE_BUTTON) boxes.push_back(child);
    for (wxWindow* box : boxes) {
        box->Freeze();
        box->Destroy();
    }
}

// With duplicate names the box created first is found, and the later ones cannot be reached by
// name.
wxWindow* TextCanvas::FindTextBox(const std::wstring& name) {
    const wxString wanted(name.c_str());
    for (wxWindow* child : GetChildren()) {
        if (child->GetId() == ID_KEY_BUTTON || child->GetId() == ID_CAPTURE_BUTTON) continue;
        if (child->GetName() == wanted) return child;
    }
    return nullptr;
}

std::wstring TextCanvas::GetTextBoxValue(const std::wstring& name) {
    // The cast of a null pointer is null, so an unknown name reads as empty text.
    auto* box = dynamic_cast<wxTextCtrl*>(FindTextBox(name));
    return box ? box->GetValue().ToStdWstring() : std::wstring();
}

void TextCanvas::SetTextBoxValue(const std::wstring& name, const std::wstring& value) {
    if (auto* box = dynamic_cast<wxTextCtrl*>(FindTextBox(name))) box->SetValue(wxString(value.c_str()));
}
