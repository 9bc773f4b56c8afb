// Templates written from a script's function list without running it: the
// inspect settings files (OutInspectSetting) and the specification file
// (OutSpecification).
#include "frontend/Components.h"
#include "runtime/TextFile.h"
#include "runtime/Value.h"
#include "support/Errors.h"
#include "tools/Tools.h"

namespace {

// Turns the token records of the current component into template text files, reading the records
// without executing them. WriteTemplate collects the functions, splits the script's path and hands
// both to one of two writers, chosen by run mode. The list is in the order in which bodies close,
// so a nested function precedes the one around it, and both writers keep that order. Output names
// are built from the script's own name, so the files land in the script's folder.
struct Function {
    std::wstring name;
    std::vector<std::wstring> parameters;
    // One entry per call found, so a name called twice appears twice; built-ins and undefined
    // names are kept too.
    std::vector<std::wstring> callees;
};

// Kind and text must both match, so a string whose text is "end" does not close a block.
bool Is(const Token& t, int kind, const wchar_t* w) { return t.kind == kind && t.text == w; }

// Goes through the records keeping a stack of open blocks; the top-level code
// ("main") is at the bottom and is not listed. A function is listed when the
// "end" of its body is reached.
std::vector<Function> CollectFunctions(const std::vector<Token>& r) {
    std::vector<Function> list;
    struct Open {
        // False for if, for, while and foreach blocks, whose f stays empty.
        bool function;
        Function f;
    };
    std::vector<Open> stack;
    stack.push_back(Open{true, Function{L"main", {}, {}}});
    const size_t n = r.size();
    for (size_t i = 0; i < n; ++i) {
        const Token& t = r[i];
        if (Is(t, Kind::STATEMENT, L"function") && i + 1 < n && r[i + 1].kind == Kind::TOKEN) {
            Open o{true, Function{r[i + 1].text, {}, {}}};
            size_t k = i + 2;
            // Only TOKEN records up to the closing parenthesis become parameters; the opening
            // parenthesis and separators are passed over.
            while (k < n && !Is(r[k], Kind::KEYWORD, L")")) {
                if (r[k].kind == Kind::TOKEN) o.f.parameters.push_back(r[k].text);
                ++k;
            }
            if (k >= n) SyntaxError(36, t.row);
            stack.push_back(std::move(o));
            // Resuming after the ")" keeps the header out of the call test below, which would
            // otherwise take the function's own name followed by "(" for a call.
            i = k;
            continue;
        }
        if (Is(t, Kind::STATEMENT, L"if") || Is(t, Kind::STATEMENT, L"for") ||
            Is(t, Kind::STATEMENT, L"while") || Is(t, Kind::STATEMENT, L"foreach")) {
            // These blocks are pushed only so that their "end" pops them and not the function
            // around them.
            stack.push_back(Open{false, Function{}});
            continue;
        }
        if (Is(t, Kind::STATEMENT, L"end")) {
            // The bottom entry is never popped: a surplus "end" is ignored, and the search for an
            // enclosing function always finds one.
            if (stack.size() > 1) {
                Open o = std::move(stack.back());
                stack.pop_back();
                if (o.function) list.push_back(std::move(o.f));
            }
            continue;
        }
        if (t.kind == Kind::TOKEN && i + 1 < n && Is(r[i + 1], Kind::KEYWORD, L"(")) {
            // The call belongs to the innermost open function, so loops and conditions on top of
            // the stack are skipped.
            for (size_t k = stack.size(); k-- > 0;) {
                if (stack[k].function) {
                    stack[k].f.callees.push_back(t.text);
                    break;
                }
            }
        }
    }
    return list;
}

// Folder (ending in "/", or empty) and base name of a script path; "\" and
// "/" both separate folders.
void SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& base) {
    std::vector<std::wstring> parts(1);
    for (wchar_t c : path) {
        if (c == L'\\' || c == L'/') parts.emplace_back();
        else parts.back().push_back(c);
    }
    base = parts.back();
    folder.clear();
    // All parts but the last, rejoined with "/": "a\b\calc.txt" gives folder "a/b/" and base
    // "calc.txt", while a bare name gives an empty folder.
    for (size_t i = 0; i + 1 < parts.size(); ++i) folder += parts[i] + L"/";
}

// The base with the tag inserted before its last four characters (the extension).
std::wstring Tagged(const std::wstring& folder, const std::wstring& base, const std::wstring& tag) {
    // "calc.txt" with tag "Setting" splits at 4 and becomes "calcSetting.txt". A base shorter than
    // four characters gets the tag in front, as substr would throw on a wrapped-around position.
    const size_t at = base.size() >= 4 ? base.size() - 4 : 0;
    return folder + base.substr(0, at) + tag + base.substr(at);
}

// Prints a ready-made Inspect call that pairs the script with one settings file.
void PrintInspectLine(const std::wstring& script, const std::wstring& settings) {
    WriteConsoleLine(L"Inspect( \"" + script + L"\", \"" + settings + L"\" )");
}

void WriteSettings(const std::vector<Function>& list, const std::wstring& folder, const std::wstring& base) {
    const std::wstring script = folder + base;
    const std::wstring integration = Tagged(folder, base, L"Setting");
    // This file covers the whole script and is written even when the list is empty.
    WriteTextFile(integration, L"INSPECT_mode = \"integration\"\n", true);
    PrintInspectLine(script, integration);
    for (size_t k = 0; k < list.size(); ++k) {
        const Function& f = list[k];
        std::wstring text = L"\n\n";
        text += L"-- 【】の部分は書き換えて下さい。\n";
        text += L"-- ※再度、OutInspectSettingを実行すると、このファイルは上書きされます。\n";
        text += L"\n\n";
        text += L"INSPECT_mode = \"unit\"\n";
        text += L"INSPECT_funcName = \"" + f.name + L"\"\n";
        // Without parameters the INSPECT_args table is left out altogether.
        if (!f.parameters.empty()) {
            text += L"INSPECT_args = {\n";
            for (size_t i = 0; i < f.parameters.size(); ++i)
                text += L"\t【ここに引数" + IntText(static_cast<int>(i + 1)) + L"の値をセットして下さい。】 ,\n";
            text += L"}\n";
        }
        text += L"INSPECT_ret = 【ここに期待する戻り値をセットして下さい。】\n";
        // Numbered by list position from 1, so the first function closed gets "calcSetting1.txt";
        // adding or moving functions can shift the numbers.
        const std::wstring file = Tagged(folder, base, L"Setting" + IntText(static_cast<int>(k + 1)));
        WriteTextFile(file, text, true);
        PrintInspectLine(script, file);
    }
}

// Builds three pieces: the function list, the caller list and the definition sections. Each line
// of text starts with "--" or lies inside a "--[[" block, so the template holds only comments
// until it is filled in.
void WriteSpecification(const std::vector<Function>& list, const std::wstring& folder, const std::wstring& base) {
    const std::wstring rule = L"-----------------------------------------------------\n";
    std::wstring first = L"\n\n";
    first += L"-- 【】の部分は書き換えて下さい。\n";
    first += L"-- ※再度、OutSpecificationを実行すると、このファイルは上書きされます。\n";
    first += L"\n\n";
    first += L"-- 関数リスト\n";
    for (const Function& f : list) first += L"-- ・" + f.name + L"\n";

    std::wstring second = L"\n\n";
    second += L"-- 呼び出し元リスト ---------------------------------\n";
    for (const Function& f : list) {
        second += L"-- ・" + f.name + L"\n";
        for (const Function& caller : list) {
            bool calls = false;
            // Folding into one flag gives a caller a single line however often it calls. A
            // recursive function is named as its own caller; calls from top-level code do not
            // show, since "main" is not in the list.
            for (const std::wstring& c : caller.callees) calls |= c == f.name;
            if (calls) second += L"--   ＞" + caller.name + L"から呼び出されます。\n";
        }
    }
    second += rule;
    second += L"\n\n";

    std::wstring third;
    // A definition section: its heading, what is to be filled in, a rule.
    auto section = [&third, &rule](const wchar_t* heading, const wchar_t* body) {
        third += heading;
        third += body;
        third += rule;
    };
    for (const Function& f : list) {
        third += L"\n\n";
        third += L"-- ==================================================\n";
        third += L"-- 関数名：" + f.name + L"\n";
        third += L"-- 説明：【ここに関数の説明を記載して下さい。】\n";
        if (f.parameters.empty()) {
            third += L"-- 引数：なし\n";
        } else {
            for (size_t i = 0; i < f.parameters.size(); ++i)
                third += L"-- 引数" + IntText(static_cast<int>(i + 1)) + L"（ " + f.parameters[i] +
                         L" ）：【ここに引数の説明を記載して下さい。】\n";
        }
        third += L"-- 戻り値：【ここに戻り値の説明を記載して下さい。】\n";
        third += L"-- ==================================================\n";
        third += L"\n";
        section(L"-- 呼び出し元定義 -----------------------------------\n",
                L"-- 【ここに呼び出し元定義を記載して下さい。】\n");
        third += L"\n";
        section(L"-- 前提条件定義 -------------------------------------\n",
                L"-- 【ここに変数使用箇所定義を記載して下さい。】\n");
        third += L"\n";
        section(L"-- 使用例 -------------------------------------------\n",
                L"--[[\n【ここに使用例を記載して下さい。】\n]]--\n");
        third += L"\n\n";
    }
    third += L"\n\n";
    // Written once for the whole script, after the sections of the single functions.
    section(L"-- 変数使用箇所定義 ---------------------------------\n",
            L"-- 【ここに変数使用箇所定義を記載して下さい。】\n");
    third += L"\n\n";

    // The caller list goes last, although it is built before the definition sections.
    WriteTextFile(Tagged(folder, base, L"Specification"), first + third + second, true);
}

}  // namespace

namespace Tools {

void WriteTemplate(int runMode) {
    // With no current component there is no script to describe, and nothing is written.
    if (!Components::HasCurrent()) return;
    const Component& c = Components::CurrentComponent();
    const std::vector<Function> list = CollectFunctions(c.records.Items());
    std::wstring folder, base;
    SplitPath(c.filePath, folder, base);
    // Any mode other than SettingTemplate produces the specification file.
    if (runMode == RunMode::SettingTemplate) WriteSettings(list, folder, base);
    else WriteSpecification(list, folder, base);
}

}  // namespace Tools
