// The built-in table and Internals::InternalSwitch, which checks a built-in
// call's arguments and runs it.
#include "builtins/Internals.h"

#include <iterator>
#include <unordered_map>
#include <vector>

#include "builtins/Builtins.h"
#include "engine/BuiltinCall.h"
#include "engine/Observer.h"
#include "frontend/Components.h"
#include "frontend/WordTables.h"
#include "runtime/Field.h"
#include "support/Errors.h"
#include "support/Globals.h"
#include "support/Trace.h"
#include "support/WindowBridge.h"

// Index 1 is the first argument, since index 0 holds the built-in's name. A missing argument is
// error 0 and a kind outside the list is error 1. The code relies on SyntaxErrorAtCurrent not
// returning, as args[index] is read straight after the count test. Surplus arguments are not
// looked at.
void CheckArgument(const StackArray& args, int index, std::initializer_list<int> kinds) {
    if (args.Count() < index + 1) SyntaxErrorAtCurrent(0);
    const int k = args[index].token.kind;
    for (int accepted : kinds)
        if (accepted == k) return;
    SyntaxErrorAtCurrent(1);
}

namespace {

// Short names for the token kinds, so that the lists in the handlers below stay on one line.
constexpr int S = Kind::STRING, N = Kind::NUMBER, B = Kind::BOOL, L = Kind::NIL,
              T = Kind::TABLE, F = Kind::FUNCTION, Fi = Kind::FILE, X = Kind::TEXTBOX;

// The handlers: each checks its arguments and runs its built-in.
Token CallPrint(const StackArray& a) {
    // Functions, files and text boxes are refused with error 1.
    CheckArgument(a, 1, {S, N, B, L, T});
    return Builtins::Print(a);
}

// Run and Require.
Token CallRun(const StackArray& a) {
    CheckArgument(a, 1, {S});
    // RunScript always leaves by an exception, so no return follows. Run and Require both point at
    // this handler; their rows differ in id.
    Builtins::RunScript(a);
}

Token CallExit(const StackArray&) {
    // Ends by throwing, so this handler needs no return value either.
    Builtins::Exit();
}

Token CallQuit(const StackArray&) {
    return Builtins::Quit();
}

Token CallGetType(const StackArray& a) {
    // Takes functions, files and text boxes as well, which Print refuses; with eight kinds listed,
    // the check mainly insists that an argument is there.
    CheckArgument(a, 1, {N, S, B, L, T, F, Fi, X});
    return Builtins::GetType(a);
}

Token CallWindowClear(const StackArray&) {
    WindowBridge* w = Window();
    // Hides the console as Exit does, but keeps its text and layouts and lets the script go on. In
    // a headless run consoleOnly is set, so nothing is hidden.
    if (w && !consoleOnly.load()) w->HideConsole();
    return Token();
}

Token CallWindowSize(const StackArray& a) {
    WindowBridge* w = Window();
    // The arguments are checked even when there is no window, so a wrong call gives the same error
    // in a headless run as in a windowed one.
    CheckArgument(a, 1, {N});
    CheckArgument(a, 2, {N});
    if (w) w->SetConsoleSize(TextToInt(a[1].token.text), TextToInt(a[2].token.text));
    return Token();
}

Token CallWindowMove(const StackArray& a) {
    WindowBridge* w = Window();
    CheckArgument(a, 1, {N});
    CheckArgument(a, 2, {N});
    // The checks above have already run; only the move itself depends on a window being there.
    if (w) w->MoveMainWindow(TextToInt(a[1].token.text), TextToInt(a[2].token.text));
    return Token();
}

Token CallWindow(const StackArray&) {
    WindowBridge* w = Window();
    // Without a window the call has no effect and is not an error.
    if (w) w->ShowConsole();
    return Token();
}

Token CallLayoutClear(const StackArray&) {
    return Builtins::LayoutClear();
}

Token CallLayout(const StackArray& a) {
    CheckArgument(a, 1, {S});
    return Builtins::Layout(a);
}

Token CallTextoutClear(const StackArray&) {
    return Builtins::TextoutClear();
}

Token CallTextout(const StackArray& a) {
    // Numbers are not converted here: a script has to pass them through ToString first or gets
    // error 1.
    CheckArgument(a, 1, {S});
    return Builtins::Textout(a);
}

Token CallLocation(const StackArray& a) {
    // Both coordinates are required; leaving out the second is error 0.
    CheckArgument(a, 1, {N});
    CheckArgument(a, 2, {N});
    return Builtins::Location(a);
}

// Declares no arguments, so any that are passed go unchecked and unused.
Token CallWait(const StackArray&) {
    return Builtins::Wait();
}

Token CallFolderList(const StackArray& a) {
    // Checks only the kind; FolderList itself reports error 16 when the folder does not exist.
    CheckArgument(a, 1, {S});
    return Builtins::FolderList(a);
}

Token CallFolderMove(const StackArray& a) {
    // Source first, destination second. Both are checked before anything is moved, so a wrong
    // second argument leaves the folder in place.
    CheckArgument(a, 1, {S});
    CheckArgument(a, 2, {S});
    return Builtins::FolderMove(a);
}

Token CallFolderCreate(const StackArray& a) {
    CheckArgument(a, 1, {S});
    // The result is false, with no failure reported, when the folder already exists.
    return Builtins::FolderCreate(a);
}

Token CallFolderDelete(const StackArray& a) {
    CheckArgument(a, 1, {S});
    // The result is a bool: a folder that could not be removed gives false, not a script error.
    return Builtins::FolderDelete(a);
}

Token CallFileMove(const StackArray& a) {
    CheckArgument(a, 1, {S});
    CheckArgument(a, 2, {S});
    // Ends in the same rename operation of the base module as FolderMove.
    return Builtins::FileMove(a);
}

Token CallFileCopy(const StackArray& a) {
    CheckArgument(a, 1, {S});
    CheckArgument(a, 2, {S});
    // A failed copy gives false and leaves the files as they were, so scripts have to test the
    // result.
    return Builtins::FileCopy(a);
}

Token CallFileDelete(const StackArray& a) {
    CheckArgument(a, 1, {S});
    return Builtins::FileDelete(a);
}

Token CallFileExist(const StackArray& a) {
    CheckArgument(a, 1, {S});
    // The result tells what was found: 1 for a file, 2 for a folder, 0 for neither.
    return Builtins::FileExist(a);
}

Token CallFileSize(const StackArray& a) {
    CheckArgument(a, 1, {S});
    // A missing or unreadable file gives 0, and sizes above the 32-bit limit are reported as
    // 2147483647.
    return Builtins::FileSize(a);
}

Token CallFileList(const StackArray& a) {
    CheckArgument(a, 1, {S});
    // The file pattern is required too; there is no default that matches everything.
    CheckArgument(a, 2, {S});
    return Builtins::FileList(a);
}

Token CallFile(const StackArray& a) {
    CheckArgument(a, 1, {S});
    // Only wraps the path in a token of kind FILE. The file is not opened or looked for here, so a
    // missing one raises no error yet.
    return Builtins::File(a);
}

Token CallGetCurrentDir(const StackArray&) {
    // Gives an empty string when the base module is not available.
    return Builtins::GetCurrentDir();
}

Token CallCat(const StackArray& a) {
    // Also serves the ".." row at the end of the table, so operands that reach it that way must be
    // strings as well.
    CheckArgument(a, 1, {S});
    CheckArgument(a, 2, {S});
    return Builtins::Cat(a);
}

Token CallCutFront(const StackArray& a) {
    CheckArgument(a, 1, {S});
    CheckArgument(a, 2, {N});
    // Takes a start position: for a text of length 5, position 2 asks for the 3 units from there
    // on.
    return Builtins::CutFront(a);
}

Token CallCutEnd(const StackArray& a) {
    CheckArgument(a, 1, {S});
    CheckArgument(a, 2, {N});
    // Takes the last position to keep, counted from 0, so position 2 asks for the first 3 units.
    return Builtins::CutEnd(a);
}

Token CallCut(const StackArray& a) {
    CheckArgument(a, 1, {S});
    CheckArgument(a, 2, {N});
    // The second argument is the start and the third a length, not an end position.
    CheckArgument(a, 3, {N});
    return Builtins::Cut(a);
}

Token CallFind(const StackArray& a) {
    CheckArgument(a, 1, {S});
    CheckArgument(a, 2, {S});
    // The text to search comes first. The position counts from 0, and -1 means not found.
    return Builtins::Find(a);
}

Token CallLen(const StackArray& a) {
    CheckArgument(a, 1, {S});
    return Builtins::Len(a);
}

Token CallExecute(const StackArray& a) {
    CheckArgument(a, 1, {S});
    // The parameters are optional. HasArgument has to guard the check, because CheckArgument alone
    // would raise error 0 when they are left out.
    if (HasArgument(a, 2)) CheckArgument(a, 2, {S});
    return Builtins::Execute(a);
}

Token CallClipCopy(const StackArray& a) {
    CheckArgument(a, 1, {S});
    // Without a window nothing is copied and the script goes on.
    return Builtins::ClipCopy(a);
}

Token CallClipPaste(const StackArray&) {
    // Without a window the result is an empty string.
    return Builtins::ClipPaste();
}

Token CallGetDate(const StackArray&) {
    return Builtins::GetDate();
}

Token CallGetTime(const StackArray&) {
    return Builtins::GetTime();
}

Token CallTableSize(const StackArray& a) {
    // The token's text is the table's id, which is what TableSize and TableDelete look up; a
    // string would not be a valid reference even if it held the same digits.
    CheckArgument(a, 1, {T});
    return Builtins::TableSize(a);
}

Token CallTableDelete(const StackArray& a) {
    CheckArgument(a, 1, {T});
    // String and number keys both reach the table store as text, so 1 and "1" name the same entry.
    CheckArgument(a, 2, {S, N});
    return Builtins::TableDelete(a);
}

Token CallToNumber(const StackArray& a) {
    // A value that is already a number is refused with error 1.
    CheckArgument(a, 1, {S});
    return Builtins::ToNumber(a);
}

Token CallToString(const StackArray& a) {
    // The mirror of ToNumber: only numbers are taken, so bool, nil and strings are refused.
    CheckArgument(a, 1, {N});
    return Builtins::ToString(a);
}

Token CallSleep(const StackArray& a) {
    // The number is used as milliseconds, and a stop request ends the pause early.
    CheckArgument(a, 1, {N});
    return Builtins::Sleep(a);
}

Token CallRandom(const StackArray& a) {
    CheckArgument(a, 1, {N});
    // Both bounds must be given; the second one is itself never returned when the first is
    // smaller.
    CheckArgument(a, 2, {N});
    return Builtins::Random(a);
}

Token CallList(const StackArray& a) {
    // The flag is optional but must be a bool when present, so a string "true" is an error and
    // does not ask for a table.
    if (HasArgument(a, 1)) CheckArgument(a, 1, {B});
    return Builtins::List(a);
}

Token CallHelp(const StackArray& a) {
    // Nil is accepted beside a name, so passing nil lists the built-ins just as a call without
    // arguments does.
    if (HasArgument(a, 1)) CheckArgument(a, 1, {S, L});
    return Builtins::Help(a);
}

Token CallOutInspectSetting(const StackArray& a) {
    CheckArgument(a, 1, {S});
    // Pushes the script under a template run mode instead of RunMode::Plain, and leaves by an
    // exception like RunScript.
    Builtins::OutTemplate(a, RunMode::SettingTemplate);
}

Token CallOutSpecification(const StackArray& a) {
    CheckArgument(a, 1, {S});
    // Differs from the handler above only in the run mode, which is what selects the other
    // template.
    Builtins::OutTemplate(a, RunMode::SpecificationTemplate);
}

// Stands in for a handler the tools install (Inspect and the others).
Token NotInstalled(const StackArray&) { Assert(4); }

// The built-ins, in the order Help lists them. The tokenizer reads the names
// marked kWord as built-in names; Help prints the rows that have a description.
BuiltinEntry table[] = {
    {L"Print", kPrint, CallPrint, kWord,
     L"文字列（引数１）を出力する。",
     {L"string、number、bool、nil"}, L"nil"},
    {L"Run", kRun, CallRun, kWord | kFlushFirst,
     L"スクリプトをファイル（引数１）から実行する。",
     {L"string"}, L"nil"},
    {L"Inspect", kInspect, nullptr, kWord,
     L"検証設定ファイル（引数２）を読み込み、スクリプトをファイル（引数１）から実行して検証する。\n　　　　検証設定ファイル（引数２）を省略すると結合検証モードで検証する。",
     {L"string", L"string"}, L"nil"},
    {L"Exit", kExit, CallExit, kWord,
     L"スクリプトを終了する。",
     {}, L"nil"},
    {L"Quit", kQuit, CallQuit, kWord,
     L"プロンプト、コンソールを終了する。全てのウィンドウが閉じられる。",
     {}, L"nil"},
    {L"Require", kRequire, CallRun, kWord | kFlushFirst,
     L"スクリプトファイル（引数１）を読み込む。読み込んだスクリプトファイル内の変数および関数は、グループを使って参照出来る。",
     {L"string"}, L"nil"},
    {L"Resume", kResume, nullptr, kWord,
     L"ブレイクポイントで停止した箇所から再開する。",
     {}, L"nil"},
    {L"GetType", kGetType, CallGetType, kWord,
     L"変数の型を取得する。",
     {L"string、number、table、bool、nil、function"}, L"string"},
    {L"WindowClear", kWindowClear, CallWindowClear, kWord,
     L"コンソールウィンドウを閉じる。",
     {}, L"nil"},
    {L"WindowSize", kWindowSize, CallWindowSize, kWord,
     L"コンソールウィンドウのサイズを変更する。\n　　　　引数１が横幅、引数２が高さ。",
     {L"number", L"number"}, L"nil"},
    {L"WindowMove", kWindowMove, CallWindowMove, kWord,
     L"コンソールウィンドウの位置を移動する。リリースモードの時のみ使用可能。\n　　　　引数１がx座標、引数２がy座標",
     {L"number", L"number"}, L"nil"},
    {L"Window", kWindow, CallWindow, kWord,
     L"コンソールウィンドウを表示する。",
     {}, L"nil"},
    {L"LayoutClear", kLayoutClear, CallLayoutClear, kWord,
     L"表示されたレイアウトをクリアする。",
     {}, L"nil"},
    {L"Layout", kLayout, CallLayout, kWord,
     L"レイアウトファイル（引数１）を読み込んで、コンソールに表示する。",
     {L"string"}, L"nil"},
    {L"TextoutClear", kTextoutClear, CallTextoutClear, kWord,
     L"コンソールに出力された文字列をクリアする。",
     {}, L"nil"},
    {L"Textout", kTextout, CallTextout, kWord,
     L"文字列（引数１）をコンソールに出力する。",
     {L"string"}, L"nil"},
    {L"Location", kLocation, CallLocation, kWord,
     L"Textoutでコンソールに出力する文字列の座標を指定する。\n　　　　引数１がＸ座標、引数２がＹ座標",
     {L"number", L"number"}, L"nil"},
    {L"Wait", kWait, CallWait, kWord,
     L"コンソールへ入力されたキーの蓄積から、キーコードを１つづつ返す。",
     {}, L"number、nil"},
    {L"FolderList", kFolderList, CallFolderList, kWord | kFlushFirst,
     L"指定したパス（引数１）のフォルダリストを返す。",
     {L"string"}, L"table"},
    {L"FolderMove", kFolderMove, CallFolderMove, kWord | kFlushFirst,
     L"指定したパス（引数１）のフォルダを、指定したパス（引数２）のフォルダに移動する（名前を変更する）。",
     {L"string", L"string"}, L"bool"},
    {L"FolderCreate", kFolderCreate, CallFolderCreate, kWord | kFlushFirst,
     L"指定したパス（引数１）のフォルダを作成する。",
     {L"string"}, L"bool"},
    {L"FolderDelete", kFolderDelete, CallFolderDelete, kWord | kFlushFirst,
     L"指定したパス（引数１）のフォルダを削除する。",
     {L"string"}, L"bool"},
    {L"FileMove", kFileMove, CallFileMove, kWord | kFlushFirst,
     L"指定したパス（引数１）のファイルを、指定したパス（引数２）のファイルに移動する（名前を変更する）。",
     {L"string", L"string"}, L"bool"},
    {L"FileCopy", kFileCopy, CallFileCopy, kWord | kFlushFirst,
     L"指定したパス（引数１）のファイルを、指定したパス（引数２）のファイルにコピーする（コピー先にファイルが存在する場合は失敗します）。",
     {L"string", L"string"}, L"bool"},
    {L"FileDelete", kFileDelete, CallFileDelete, kWord | kFlushFirst,
     L"指定したパス（引数１）のファイルを削除する。",
     {L"string"}, L"bool"},
    {L"FileExist", kFileExist, CallFileExist, kWord | kFlushFirst,
     L"指定したパス（引数１）のファイル、またはフォルダが存在するか確認する。",
     {L"string"}, L"number"},
    {L"FileSize", kFileSize, CallFileSize, kWord | kFlushFirst,
     L"指定したパス（引数１）のファイルサイズを取得する。",
     {L"string"}, L"number"},
    {L"FileList", kFileList, CallFileList, kWord | kFlushFirst,
     L"指定したパス（引数１）からファイル種別（引数２）にマッチするファイルリストを返す。",
     {L"string", L"string"}, L"table"},
    {L"File", kFile, CallFile, kWord | kFlushFirst,
     L"指定したパス（引数１）のファイルの読み込み、書き込みを行う変数を返す。",
     {L"string"}, L"file"},
    {L"GetCurrentDir", kGetCurrentDir, CallGetCurrentDir, kWord | kFlushFirst,
     L"実行ディレクトリパスを返す。",
     {}, L"string"},
    {L"Cat", kCat, CallCat, kWord,
     L"指定された２つの文字列を連結する。",
     {L"string", L"string"}, L"string"},
    {L"CutFront", kCutFront, CallCutFront, kWord,
     L"文字列（引数１）の前側を、指定した位置（引数２）から削り、残りを返す。",
     {L"string", L"number"}, L"string"},
    {L"CutEnd", kCutEnd, CallCutEnd, kWord,
     L"文字列（引数１）の後側を、指定した位置（引数２）から削り、残りを返す。",
     {L"string", L"number"}, L"string"},
    {L"Cut", kCut, CallCut, kWord,
     L"文字列（引数１）を指定した位置（引数２）から、指定した長さ分（引数３）を切り取って返す。",
     {L"string", L"number", L"number"}, L"string"},
    {L"Find", kFind, CallFind, kWord,
     L"文字列（引数１）から指定した文字列（引数２）を検索して位置を返す。",
     {L"string", L"string"}, L"number"},
    {L"Len", kLen, CallLen, kWord,
     L"文字列（引数１）の長さを返す。",
     {L"string"}, L"number"},
    {L"Execute", kExecute, CallExecute, kWord | kFlushFirst,
     L"指定したパス（引数１）のファイルをコマンド引数（引数２）を付けて実行する。",
     {L"string", L"string"}, L"number"},
    {L"ClipCopy", kClipCopy, CallClipCopy, kWord,
     L"指定した文字列（引数１）をクリップボードにコピーする。",
     {L"string"}, L"nil"},
    {L"ClipPaste", kClipPaste, CallClipPaste, kWord,
     L"クリップボードから貼り付けしたものを返す。",
     {}, L"string"},
    {L"GetDate", kGetDate, CallGetDate, kWord,
     L"現在の年月日を「yyyy/mm/dd」の形式で返す。",
     {}, L"string"},
    {L"GetTime", kGetTime, CallGetTime, kWord,
     L"現在の時刻を「hh:mm:ss」の形式で返す。",
     {}, L"string"},
    {L"TableSize", kTableSize, CallTableSize, kWord,
     L"指定したテーブル（引数１）内の変数の数（サイズ）を返す。",
     {L"table"}, L"number"},
    {L"TableDelete", kTableDelete, CallTableDelete, kWord,
     L"指定したテーブル（引数１）から指定されたキー（引数２）部分を削除する。",
     {L"table", L"string、number"}, L"nil"},
    {L"ToNumber", kToNumber, CallToNumber, kWord,
     L"指定した文字列（引数１）を数値に変換する。",
     {L"string"}, L"number"},
    {L"ToString", kToString, CallToString, kWord,
     L"指定した数値（引数１）を文字列に変換する。",
     {L"number"}, L"string"},
    {L"Sleep", kSleep, CallSleep, kWord | kFlushFirst,
     L"指定された秒数（引数１）の間、スクリプトが休止する。",
     {L"number"}, L"nil"},
    {L"Random", kRandom, CallRandom, kWord,
     L"指定された最小値（引数１）から最大値（引数２）未満までの数値をランダムに返す。",
     {L"number", L"number"}, L"number"},
    {L"Specification", kSpecification, nullptr, kWord,
     L"仕様ファイル（引数１）を読み込む。",
     {L"string"}, L"nil"},
    {L"Debug", kDebug, nullptr, kWord,
     L"デバッグファイル（引数１）を読み込む。",
     {L"string"}, L"nil"},
    {L"List", kList, CallList, kWord,
     L"変数の一覧を出力する。",
     {}, L"nil"},
    {L"Help", kHelp, CallHelp, kWord,
     L"内部定義済み関数一覧を出力する。内部定義済み関数名（引数１）を指定すると説明を出力する。",
     {L"string、引数０"}, L"nil"},
    {L"OutInspectSetting", kOutInspectSetting, CallOutInspectSetting, kWord,
     L"スクリプト（引数１）の検証設定ファイルテンプレートを出力する。",
     {L"string"}, L"nil"},
    {L"OutSpecification", kOutSpecification, CallOutSpecification, kWord,
     L"スクリプト（引数１）の仕様ファイルテンプレートを出力する。",
     {L"string"}, L"nil"},
    // Not words of the language: the premise checks call CheckPremiseOut, and
    // ".." reaches the dispatcher as the concatenation built-in.
    {L"CheckPremiseOut", kCheckPremiseOut, nullptr, 0, nullptr, {}, nullptr},
    {L"..", kCat, CallCat, 0, nullptr, {}, nullptr},
};

// Name to row, built on the first call.
const std::unordered_map<std::wstring, const BuiltinEntry*>& Names() {
    // Initialising a local static is thread-safe and happens once, so later calls only return the
    // finished map.
    static const std::unordered_map<std::wstring, const BuiltinEntry*> names = [] {
        std::unordered_map<std::wstring, const BuiltinEntry*> m;
        // Stores pointers to the rows, not copies. The table is a fixed array, so they stay valid,
        // and a handler set later through SetHandler is seen here too. For a name listed twice,
        // emplace would keep the first row.
        for (const BuiltinEntry& e : table) m.emplace(e.name, &e);
        return m;
    }();
    return names;
}

}  // namespace

namespace Internals {

const BuiltinEntry* begin() { return std::begin(table); }
const BuiltinEntry* end() { return std::end(table); }

// Fills in rows whose handler starts as null, such as Inspect and Debug.
void SetHandler(int id, BuiltinHandler handler) {
    // Goes on after a match because an id may stand in more than one row: kCat belongs to both
    // "Cat" and "..", and both get the new handler. An unknown id changes nothing.
    for (BuiltinEntry& e : table)
        if (e.id == id) e.handler = handler;
}

void Install() {
    std::vector<std::wstring> words;
    // Leaves out CheckPremiseOut and "..", whose flags are 0: InternalSwitch can still run them,
    // but the tokenizer does not read them as built-in names.
    for (const BuiltinEntry& e : table)
        if (e.flags & kWord) words.emplace_back(e.name);
    Words::SetInternals(std::move(words));
    // Registers the dispatcher with the engine, which thereby reaches the built-ins through a
    // hook.
    Engine::InstallBuiltinDispatcher(InternalSwitch);
}

// The head of the array is the built-in's name and the arguments follow from index 1. The call
// goes from name to row, then through the flush if the row asks for one, to the handler, which
// does its own argument checks.
Token InternalSwitch(const StackArray& a) {
    const std::wstring& name = a.Head().token.text;
    // Tested once around both lines, so a run without tracing skips them together.
    if (TraceOn(2)) {
        Trace(2, 0, L"Internals::InternalSwitch()");
        Trace(3, 1, name);
    }
    auto it = Names().find(name);
    // Assert must not return here, since the next line would dereference the end iterator.
    if (it == Names().end()) Assert(4);
    const BuiltinEntry& e = *it->second;
    // Files the tools append to are complete before a built-in looks at
    // files, runs a program or waits.
    if ((e.flags & kFlushFirst) && Observe::Armed()) Observe::FlushFiles();
    // A row whose handler is still null goes to NotInstalled and so ends in Assert(4). The whole
    // array is passed on, name included, which is why the handlers count arguments from 1.
    return (e.handler ? e.handler : NotInstalled)(a);
}

}  // namespace Internals
