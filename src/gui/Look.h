// The look shared by the frame's windows: "Sans" in the modern (fixed pitch)
// family, white on black.
#pragma once
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/fontenum.h>
#include <wx/textctrl.h>

inline wxFont QuenloftFont(int points) {
    return wxFont(points, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Sans");
}
// The console's grid font: a Japanese gothic whose full-width glyphs fill two
// 8-pixel cells (box-drawing lines then join up), else "Sans".
inline wxFont QuenloftGridFont() {
    static const wxString face = wxFontEnumerator::IsValidFacename("IPAGothic") ? "IPAGothic" : "Sans";
    return wxFont(12, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, face);
}
inline wxColour QuenloftBackground() { return wxColour(0, 0, 0); }
inline wxColour QuenloftText() { return wxColour(255, 255, 255); }

// Tab stops every 16 dialog units on a text box, for the text appended from
// now on. The toolkit takes stops in tenths of a millimetre.
inline void SetQuenloftTabStops(wxTextCtrl* box) {
    const int pixels = box->ConvertDialogToPixels(wxSize(16, 0)).x;
    const int ppi = box->GetDPI().x > 0 ? box->GetDPI().x : 96;
    const int step = pixels * 254 / ppi;
    if (step <= 0) return;
    wxArrayInt stops;
    for (int i = 1; i <= 64; ++i) stops.Add(step * i);
    wxTextAttr attr = box->GetDefaultStyle();
    attr.SetTabs(stops);
    box->SetDefaultStyle(attr);
}
