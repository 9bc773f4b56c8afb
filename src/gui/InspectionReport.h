// What an inspection wrote into the output folder, gathered for one script:
// the covered rows, the rows with a failed check (and the checks' texts),
// the arrow picture line by line, and the unit verdicts. Only sections whose
// header names that script count; the files themselves are never changed.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

struct InspectionReport {
    bool any = false;            // some section of the watch file is this script's
    bool tooLarge = false;       // the watch file is too large to be read on the GUI thread
    std::set<int> covered;       // rows of the "Coverage:" lines
    std::map<int, std::vector<std::wstring>> failed;  // row -> "■NG" lines
    std::vector<std::wstring> failedWithoutRow;       // "■NG" lines before any row
    std::vector<std::wstring> arrows;                 // arrow picture, line n-1 for row n
    std::vector<std::wstring> verdicts;               // "func() = result  OK"

    // sameScript tells whether a path written in a file names the script.
    static InspectionReport Read(const std::wstring& folder, const std::function<bool(const std::wstring&)>& sameScript);
};
