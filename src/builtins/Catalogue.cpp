// The catalogue of the 53 built-ins that Help prints, and Help itself.
#include "builtins/Catalogue.h"

#include "builtins/Builtins.h"
#include "frontend/Components.h"
#include "support/Errors.h"

namespace {
// Built on first use (Help, the documentation outputs), so that a run that
// never asks pays nothing for it at start-up.
const std::vector<CatalogueEntry>& Entries() {
    // Each string in the third member documents one argument, however many kinds it names:
    // TableDelete has two arguments, and its second, "string、number", is a single element. The
    // texts are for display only. The kinds that a call really accepts are set by the
    // CheckArgument calls in Internals::InternalSwitch, so a changed signature has to be edited in
    // both places. The order here is the order in which HelpList prints.
    static const std::vector<CatalogueEntry> entries = {
    {L"Print", L"文字列（引数１）を出力する。", {L"string、number、bool、nil"}, L"nil"},
    {L"Run", L"スクリプトをファイル（引数１）から実行する。", {L"string"}, L"nil"},
    {L"Inspect", L"検証設定ファイル（引数２）を読み込み、スクリプトをファイル（引数１）から実行して検証する。\n　　　　検証設定ファイル（引数２）を省略すると結合検証モードで検証する。", {L"string", L"string"}, L"nil"},
    {L"Exit", L"スクリプトを終了する。", {}, L"nil"},
    {L"Quit", L"プロンプト、コンソールを終了する。全てのウィンドウが閉じられる。", {}, L"nil"},
    {L"Require", L"スクリプトファイル（引数１）を読み込む。読み込んだスクリプトファイル内の変数および関数は、グループを使って参照出来る。", {L"string"}, L"nil"},
    {L"Resume", L"ブレイクポイントで停止した箇所から再開する。", {}, L"nil"},
    {L"GetType", L"変数の型を取得する。", {L"string、number、table、bool、nil、function"}, L"string"},
    {L"WindowClear", L"コンソールウィンドウを閉じる。", {}, L"nil"},
    {L"WindowSize", L"コンソールウィンドウのサイズを変更する。\n　　　　引数１が横幅、引数２が高さ。", {L"number", L"number"}, L"nil"},
    {L"WindowMove", L"コンソールウィンドウの位置を移動する。リリースモードの時のみ使用可能。\n　　　　引数１がx座標、引数２がy座標", {L"number", L"number"}, L"nil"},
    {L"Window", L"コンソールウィンドウを表示する。", {}, L"nil"},
    {L"LayoutClear", L"表示されたレイアウトをクリアする。", {}, L"nil"},
    {L"Layout", L"レイアウトファイル（引数１）を読み込んで、コンソールに表示する。", {L"string"}, L"nil"},
    {L"TextoutClear", L"コンソールに出力された文字列をクリアする。", {}, L"nil"},
    {L"Textout", L"文字列（引数１）をコンソールに出力する。", {L"string"}, L"nil"},
    {L"Location", L"Textoutでコンソールに出力する文字列の座標を指定する。\n　　　　引数１がＸ座標、引数２がＹ座標", {L"number", L"number"}, L"nil"},
    {L"Wait", L"コンソールへ入力されたキーの蓄積から、キーコードを１つづつ返す。", {}, L"number、nil"},
    {L"FolderList", L"指定したパス（引数１）のフォルダリストを返す。", {L"string"}, L"table"},
    {L"FolderMove", L"指定したパス（引数１）のフォルダを、指定したパス（引数２）のフォルダに移動する（名前を変更する）。", {L"string", L"string"}, L"bool"},
    {L"FolderCreate", L"指定したパス（引数１）のフォルダを作成する。", {L"string"}, L"bool"},
    {L"FolderDelete", L"指定したパス（引数１）のフォルダを削除する。", {L"string"}, L"bool"},
    {L"FileMove", L"指定したパス（引数１）のファイルを、指定したパス（引数２）のファイルに移動する（名前を変更する）。", {L"string", L"string"}, L"bool"},
    {L"FileCopy", L"指定したパス（引数１）のファイルを、指定したパス（引数２）のファイルにコピーする（コピー先にファイルが存在する場合は失敗します）。", {L"string", L"string"}, L"bool"},
    {L"FileDelete", L"指定したパス（引数１）のファイルを削除する。", {L"string"}, L"bool"},
    {L"FileExist", L"指定したパス（引数１）のファイル、またはフォルダが存在するか確認する。", {L"string"}, L"number"},
    {L"FileSize", L"指定したパス（引数１）のファイルサイズを取得する。", {L"string"}, L"number"},
    {L"FileList", L"指定したパス（引数１）からファイル種別（引数２）にマッチするファイルリストを返す。", {L"string", L"string"}, L"table"},
    {L"File", L"指定したパス（引数１）のファイルの読み込み、書き込みを行う変数を返す。", {L"string"}, L"file"},
    {L"GetCurrentDir", L"実行ディレクトリパスを返す。", {}, L"string"},
    {L"Cat", L"指定された２つの文字列を連結する。", {L"string", L"string"}, L"string"},
    {L"CutFront", L"文字列（引数１）の前側を、指定した位置（引数２）から削り、残りを返す。", {L"string", L"number"}, L"string"},
    {L"CutEnd", L"文字列（引数１）の後側を、指定した位置（引数２）から削り、残りを返す。", {L"string", L"number"}, L"string"},
    {L"Cut", L"文字列（引数１）を指定した位置（引数２）から、指定した長さ分（引数３）を切り取って返す。", {L"string", L"number", L"number"}, L"string"},
    {L"Find", L"文字列（引数１）から指定した文字列（引数２）を検索して位置を返す。", {L"string", L"string"}, L"number"},
    {L"Len", L"文字列（引数１）の長さを返す。", {L"string"}, L"number"},
    {L"Execute", L"指定したパス（引数１）のファイルをコマンド引数（引数２）を付けて実行する。", {L"string", L"string"}, L"number"},
    {L"ClipCopy", L"指定した文字列（引数１）をクリップボードにコピーする。", {L"string"}, L"nil"},
    {L"ClipPaste", L"クリップボードから貼り付けしたものを返す。", {}, L"string"},
    {L"GetDate", L"現在の年月日を「yyyy/mm/dd」の形式で返す。", {}, L"string"},
    {L"GetTime", L"現在の時刻を「hh:mm:ss」の形式で返す。", {}, L"string"},
    {L"TableSize", L"指定したテーブル（引数１）内の変数の数（サイズ）を返す。", {L"table"}, L"number"},
    {L"TableDelete", L"指定したテーブル（引数１）から指定されたキー（引数２）部分を削除する。", {L"table", L"string、number"}, L"nil"},
    {L"ToNumber", L"指定した文字列（引数１）を数値に変換する。", {L"string"}, L"number"},
    {L"ToString", L"指定した数値（引数１）を文字列に変換する。", {L"number"}, L"string"},
    {L"Sleep", L"指定された秒数（引数１）の間、スクリプトが休止する。", {L"number"}, L"nil"},
    {L"Random", L"指定された最小値（引数１）から最大値（引数２）未満までの数値をランダムに返す。", {L"number", L"number"}, L"number"},
    {L"Specification", L"仕様ファイル（引数１）を読み込む。", {L"string"}, L"nil"},
    {L"Debug", L"デバッグファイル（引数１）を読み込む。", {L"string"}, L"nil"},
    {L"List", L"変数の一覧を出力する。", {}, L"nil"},
    {L"Help", L"内部定義済み関数一覧を出力する。内部定義済み関数名（引数１）を指定すると説明を出力する。", {L"string、引数０"}, L"nil"},
    {L"OutInspectSetting", L"スクリプト（引数１）の検証設定ファイルテンプレートを出力する。", {L"string"}, L"nil"},
    {L"OutSpecification", L"スクリプト（引数１）の仕様ファイルテンプレートを出力する。", {L"string"}, L"nil"},
    };
    // The vector is a local static, so the returned reference stays valid for the rest of the run
    // and callers can keep pointers to its entries.
    return entries;
}
}  // namespace

const std::vector<CatalogueEntry>& Catalogue() { return Entries(); }

// Prints the bare names, one console line each; descriptions come only from HelpEntry.
void HelpList() {
    for (const CatalogueEntry& e : Entries()) WriteConsoleLine(e.name);
}

// Looks the name up by a linear, case-sensitive comparison and prints a single text block for it.
// A name that InternalSwitch can run but that has no entry here, such as CheckPremiseOut or "..",
// ends in error 12 like an unknown one.
void HelpEntry(const std::wstring& name) {
    static const wchar_t* const labels[] = {L"１", L"２", L"３"};
    for (const CatalogueEntry& e : Entries()) {
        if (e.name != name) continue;
        // The block is gathered in one string and written once: heading, action, arguments,
        // result. For Location the argument line reads "引数１：number、引数２：number".
        std::wstring text = L"【" + e.name + L"】\n";
        text += L"動作　：" + e.description + L"\n";
        // An entry without arguments still gets an argument line, with the text for zero
        // arguments.
        if (e.argumentTypes.empty()) {
            text += L"引数０";
        } else {
            // The bound of 3 matches the size of labels. An entry with a fourth argument would
            // need a fourth label and a higher bound, or that argument is left out of the output.
            for (size_t j = 0; j < e.argumentTypes.size() && j < 3; ++j) {
                if (j > 0) text += L"、";
                text += std::wstring(L"引数") + labels[j] + L"：" + e.argumentTypes[j];
            }
        }
        // Ends the argument line for both branches above, which add no line break themselves.
        text += L"\n";
        text += L"戻り値：" + e.returnType + L"\n";
        WriteConsoleLine(text);
        // Leaving at the first match keeps a found name away from the error after the loop.
        return;
    }
    SyntaxErrorAtCurrent(12);
}

namespace Builtins {
Token Help(const StackArray& a) {
    // Arguments start at index 1, so a count above 1 means that one was given. InternalSwitch also
    // lets nil through; it fails the kind test here and gives the full list, just as a call
    // without arguments does.
    if (a.Count() > 1 && a[1].token.kind == Kind::STRING) {
        HelpEntry(a[1].token.text);
    } else {
        HelpList();
    }
    return Token();
}
}  // namespace Builtins
