// The prompt input: one line; Up goes to the history, Escape asks a running
// script to stop.
#pragma once
#include <wx/textctrl.h>

class TextBox1 : public wxTextCtrl {
public:
    TextBox1(wxWindow* parent, wxWindowID id);
    void SetHistory(wxWindow* history) { history_ = history; }

private:
    void OnKeyDown(wxKeyEvent& event);
    wxWindow* history_ = nullptr;
};
