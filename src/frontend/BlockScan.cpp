#include "frontend/BlockScan.h"

#include "frontend/Components.h"
#include "support/Errors.h"

#include <vector>

static bool Opens(const std::wstring& w) {
    return Eq(w, L"if") || Eq(w, L"for") || Eq(w, L"while") || Eq(w, L"foreach") || Eq(w, L"function");
}

// Scans forward; branches = true also stops on "elseif"/"else" at level 0.
static int Scan(bool branches) {
    const Token start = CurrentRecord();
    int level = 0;
    for (;;) {
        Advance(1);
        if (AtEnd()) SyntaxError(34, start.row);
        const Token& t = Components::CurrentRecordRef();
        if (t.kind != Kind::STATEMENT) continue;
        if (Eq(t.text, L"end")) {
            if (level == 0) return 3;
            --level;
        } else if (branches && (Eq(t.text, L"else") || Eq(t.text, L"elseif"))) {
            if (level == 0) return Eq(t.text, L"elseif") ? 1 : 2;
        } else if (Opens(t.text)) {
            ++level;
        }
    }
}

// Where a scan from a record ends depends only on the records: remembered per
// component, start record and kind of scan until any records change.
namespace {
struct Landing {
    int answer = 0;  // 0: not scanned yet
    int position = 0;
};
struct ScanMemo {
    unsigned long long epoch = ~0ULL;
    std::vector<std::vector<Landing>> landings[2];  // [branches][component][start]
} memo;

int MemoScan(bool branches) {
    if (memo.epoch != recordsEpoch) {
        memo.landings[0].clear();
        memo.landings[1].clear();
        memo.epoch = recordsEpoch;
    }
    const int comp = currentComponent;
    const int start = GetPosition();
    if (comp < 0 || start < 0) return Scan(branches);
    auto& perComponent = memo.landings[branches ? 1 : 0];
    if (static_cast<int>(perComponent.size()) <= comp) perComponent.resize(static_cast<size_t>(comp) + 1);
    std::vector<Landing>& landings = perComponent[static_cast<size_t>(comp)];
    const size_t count = static_cast<size_t>(Components::CurrentComponent().records.Count());
    if (static_cast<size_t>(start) >= count) return Scan(branches);
    if (landings.size() < count) landings.resize(count);
    Landing& l = landings[static_cast<size_t>(start)];
    if (l.answer == 0) {
        const int answer = Scan(branches);  // an error leaves nothing remembered
        l.answer = answer;
        l.position = GetPosition();
        return answer;
    }
    SetPosition(l.position);
    return l.answer;
}
}  // namespace

void SkipToEnd() { MemoScan(false); }
int SkipToBranch() { return MemoScan(true); }
