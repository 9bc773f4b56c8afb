// The prompt history: multi-line and editable; Down on its last line goes
// back to the prompt input.
#pragma once
#include <wx/textctrl.h>

class TextBox2 : public wxTextCtrl {
public:
    TextBox2(wxWindow* parent, wxWindowID id);
    void SetInput(wxWindow* input) { input_ = input; }

private:
    void OnKeyDown(wxKeyEvent& event);
    wxWindow* input_ = nullptr;
};
