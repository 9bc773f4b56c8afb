#include "gui/InspectionReport.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/TextFile.h"
#include "support/Encoding.h"

namespace {

// Larger watch files (long loops write a line per pass) are not read: the
// window would stop answering while they are.
constexpr off_t kMaxWatchBytes = 64 * 1024 * 1024;

// The file's lines (CR LF or LF ends), or none when it cannot be read.
std::vector<std::wstring> Lines(const std::wstring& path) {
    std::vector<std::wstring> lines;
    FILE* f = std::fopen(NativePath(path).c_str(), "rb");
    if (!f) return lines;
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    const std::wstring text = Encoding::FromUtf8Lenient(bytes);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        size_t cut = end;
        if (cut > start && text[cut - 1] == L'\r') --cut;
        lines.push_back(text.substr(start, cut - start));
        start = end + 1;
    }
    return lines;
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// A header "path(settings)" names the script when some "(" cuts it there.
bool HeaderNames(const std::wstring& line, const std::function<bool(const std::wstring&)>& sameScript) {
    if (line.empty() || line.back() != L')') return false;
    for (size_t k = line.find(L'('); k != std::wstring::npos; k = line.find(L'(', k + 1))
        if (k > 0 && sameScript(line.substr(0, k))) return true;
    return false;
}

}  // namespace

InspectionReport InspectionReport::Read(const std::wstring& folder,
                                        const std::function<bool(const std::wstring&)>& sameScript) {
    InspectionReport r;
    struct stat st {};
    if (stat(NativePath(folder + L"/inspectWatch.txt").c_str(), &st) == 0 && st.st_size > kMaxWatchBytes) {
        r.tooLarge = true;
        return r;
    }
    const std::vector<std::wstring> watch = Lines(folder + L"/inspectWatch.txt");
    bool ours = false;
    bool allOurs = true;
    int row = 0;
    for (size_t i = 0; i < watch.size(); ++i) {
        const std::wstring& line = watch[i];
        if (line.empty() && i + 1 < watch.size() && !watch[i + 1].empty() && watch[i + 1].back() == L')' &&
            !StartsWith(watch[i + 1], L"Check") && !StartsWith(watch[i + 1], L"Coverage:")) {
            ours = HeaderNames(watch[i + 1], sameScript);
            allOurs = allOurs && ours;
            r.any = r.any || ours;
            row = 0;
            ++i;
            continue;
        }
        if (!ours) continue;
        if (StartsWith(line, L"Coverage:\t")) {
            row = std::atoi(Encoding::ToUtf8(line.substr(10)).c_str());
            if (row > 0) r.covered.insert(row);
        } else if (StartsWith(line, L"Row")) {
            const int n = std::atoi(Encoding::ToUtf8(line.substr(3)).c_str());
            if (n > 0) row = n;
        } else if (StartsWith(line, L"Check") && line.find(L"[■NG]") != std::wstring::npos) {
            if (row > 0) r.failed[row].push_back(line);
            else r.failedWithoutRow.push_back(line);
        }
    }
    // The arrow picture runs on across every observed run of the controller
    // run: it is this script's only when every section is.
    if (r.any && allOurs) r.arrows = Lines(folder + L"/inspectArrow.txt");

    const std::vector<std::wstring> result = Lines(folder + L"/inspectResult.txt");
    for (size_t i = 0; i + 1 < result.size(); ++i) {
        const std::wstring& line = result[i];
        const size_t arrow = line.rfind(L" => ");
        if (arrow == std::wstring::npos || !sameScript(line.substr(0, arrow))) continue;
        r.any = true;
        r.verdicts.push_back(result[i + 1] + L"  " + line.substr(arrow + 4));
        ++i;
    }
    return r;
}
