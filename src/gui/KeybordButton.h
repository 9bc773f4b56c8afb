// The "Keybord" button on the console: while a script runs, the keys pressed
// on it go to the key queue that Wait reads. Tab moves into the layout's
// text boxes instead.
#pragma once
#include <wx/button.h>

class KeybordButton : public wxButton {
public:
    KeybordButton(wxWindow* parent, wxWindowID id);
    // The code queued for a key: arrows 37 to 40, else the key-down code.
    static int KeyCodeFor(int toolkitCode);

private:
    void OnKeyDown(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnBlur(wxFocusEvent& event);
};
