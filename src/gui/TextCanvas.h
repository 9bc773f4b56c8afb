// The console canvas: paints the layout and textout layers on a grid of
// 8 x 16 pixel cells starting 32 pixels down (the buttons sit above), and
// carries the key button, the capture button and the layout's text boxes.
#pragma once
#include <string>

#include <wx/panel.h>

class wxDC;
class KeybordButton;

class TextCanvas : public wxPanel {
public:
    static constexpr int kCellWidth = 8;
    static constexpr int kCellHeight = 16;
    static constexpr int kTextTop = 32;

    TextCanvas(wxWindow* parent, bool withCaptureButton);

    KeybordButton* KeyButton() const { return keyButton_; }
    wxWindow* CaptureButton() const { return captureButton_; }

    // Draws both layers as the canvas shows them (the capture uses it too).
    static void DrawLayers(wxDC& dc, const wxSize& size);
    // Draws text with each character at its cell (a full-width one takes two).
    static void DrawGrid(wxDC& dc, const std::wstring& text, const wxSize& size);

    void CreateTextBox(const std::wstring& name, int x, int y, int w, int h, bool multiLine);
    void RemoveTextBoxes();
    std::wstring GetTextBoxValue(const std::wstring& name);
    void SetTextBoxValue(const std::wstring& name, const std::wstring& value);

    // The first text box with that window name, or nullptr.
    wxWindow* FindTextBox(const std::wstring& name);

private:
    void OnPaint(wxPaintEvent& event);

    KeybordButton* keyButton_ = nullptr;
    wxWindow* captureButton_ = nullptr;
};
