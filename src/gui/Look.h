// The look shared by the frame's windows: "Sans" in the modern (fixed pitch)
// family, white on black.
#pragma once
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/fontenum.h>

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
