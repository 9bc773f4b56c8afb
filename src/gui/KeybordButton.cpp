/*
 * Takes key presses while the button has the focus and passes them, with arrows renumbered, to the
 * key queue if a script is running; otherwise they are dropped. The green background shows the
 * user when the button is listening.
 */
#include "gui/KeybordButton.h"

#include "gui/Look.h"
#include "support/Globals.h"
#include "support/KeyQueue.h"

KeybordButton::KeybordButton(wxWindow* parent, wxWindowID id)
    : wxButton(parent, id, "Keybord", wxPoint(2, 3), wxSize(63, 20), wxWANTS_CHARS) {
    SetFont(QuenloftFont(9));
    Bind(wxEVT_KEY_DOWN, &KeybordButton::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &KeybordButton::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &KeybordButton::OnBlur, this);
}

int KeybordButton::KeyCodeFor(int code) {
    switch (code) {
        case WXK_LEFT: return 37;
        case WXK_UP: return 38;
        case WXK_RIGHT: return 39;
        case WXK_DOWN: return 40;
        default: return code;
    }
}

void KeybordButton::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_TAB) {
        if (Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward))
            SetBackgroundColour(wxNullColour);
        return;
    }
    // The event is not skipped, so Space or Enter does not also press the button.
    if (running.load()) KeyQueue::Push(KeyCodeFor(event.GetKeyCode()));
}

void KeybordButton::OnFocus(wxFocusEvent& event) {
    SetBackgroundColour(wxTheColourDatabase->Find("LIME GREEN"));
    Refresh();
    // Skipped so that the toolkit's own focus handling still runs.
    event.Skip();
}

void KeybordButton::OnBlur(wxFocusEvent& event) {
    SetBackgroundColour(wxNullColour);
    Refresh();
    event.Skip();
}
