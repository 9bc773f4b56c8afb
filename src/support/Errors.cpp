/*
 * Turns fault codes into console lines and sends each line either to standard output or to the
 * installed window's prompt. The report functions build on ReportError, which looks the text up in
 * the catalogue and ends in WriteConsoleLine; SyntaxError then throws as well.
 * BuildMessageCatalogue has to run before the first report, otherwise the lines carry no message
 * text.
 */
#include "support/Errors.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "support/Encoding.h"
#include "support/Globals.h"
#include "support/Output.h"
#include "support/WindowBridge.h"

namespace {
std::map<int, std::wstring> catalogue;
std::mutex catalogueMutex;
// Null until a window is installed; until then console text goes to standard output. Nothing here
// deletes it.
WindowBridge* bridge = nullptr;
}  // namespace

WindowBridge* Window() { return bridge; }
void InstallWindowBridge(WindowBridge* b) { bridge = b; }

void BuildMessageCatalogue() {
    std::lock_guard<std::mutex> lock(catalogueMutex);
    catalogue = {
        {0, L"引数が足りません。"},
        {1, L"引数の型が不正です。"},
        {2, L"未定義の関数です。"},
        {3, L"endの位置が不正です。"},
        {4, L"for文のパラメータが足りません。"},
        {5, L"for文の構文が不正です。"},
        {6, L"テーブルの定義が不正です。"},
        {7, L"テーブルの定義が不正です。"},
        {8, L"do文の構文が不正です。"},
        {9, L"演算の対象が数値型ではありません。"},
        {10, L"演算の対象が数値型、またはブーリアン型ではありません。"},
        {11, L"テーブルではありません。"},
        {12, L"未定義の内部定義済み関数です。"},
        {13, L"「┃」の相関が取れていません。"},
        {14, L"括弧の相関が取れていません。"},
        {15, L"「\"」の相関が取れていません。"},
        {16, L"フォルダが存在しません。"},
        {17, L"ファイルが存在しません。"},
        {18, L"テーブルに指定したフィールドが存在しません。"},
        {19, L"検証モードが不正です。"},
        {20, L"検証設定ファイルのパラメータが不正です。"},
        {21, L"group名が不正です。"},
        {22, L"groupの構文が不正です。"},
        {23, L"foreach文のパラメータが足りません。"},
        {24, L"foreach文のパラメータが多すぎます。"},
        {25, L"for文のパラメータが多すぎます。"},
        {26, L"while文のパラメータが足りません。"},
        {27, L"while文のパラメータが多すぎます。"},
        {28, L"inの後がテーブルではありません。"},
        {29, L"未定義の変数です。"},
        {30, L"引数の定義が不正です。"},
        {31, L"break出来るループがありません。"},
        {32, L"continue出来るループがありません。"},
        {33, L"「,」の後に値がありません。"},
        {34, L"endがありません。"},
        {35, L"不正な文字です。"},
        {36, L"関数の定義が不正です。"},
        {37, L"変数の定義が不正です。"},
        {38, L"グローバル変数の定義が不正です。"},
        {39, L"foreach文の構文が不正です。"},
        {40, L"未定義のgroupです。"},
        {41, L"ゼロで除算しました。"},
        {42, L"入力欄の名前がありません。"},
        {43, L"メモリが足りません。"},
    };
}

std::wstring ErrorMessage(int code) {
    std::lock_guard<std::mutex> lock(catalogueMutex);
    // The lookup may insert into the map, so even reading a message needs the lock. The text is
    // returned by value and stays valid after the lock is released.
    return catalogue[code];  // an unknown code gets an empty entry
}

static int lastErrorRow = 0;

int LastReportedErrorRow() { return lastErrorRow; }

void ReportError(int code, int row) {
    // Row 0 stands for "no row": code 41 at row 12 gives "エラー [12] ゼロで除算しました。", at row 0 "エラー [-]
    // ゼロで除算しました。".
    lastErrorRow = row;
    std::wstring line = L"エラー";
    if (row != 0) {
        line += L" [" + std::to_wstring(row) + L"]";
    } else {
        line += L" [-]";
    }
    line += L" ";
    line += ErrorMessage(code);
    WriteConsoleLine(line);
}

void ReportErrorAt(int code, const Token& record) { ReportError(code, record.row); }

void ReportErrorWithText(int code, const Token& record) {
    ReportErrorAt(code, record);
    WriteConsoleLine(record.text);
}

void ReportAssert(int code) { WriteConsoleLine(L"アサート" + std::to_wstring(code)); }

void SyntaxError(int code, int row) {
    ReportError(code, row);
    throw InterpreterSyntaxError{};
}

void ReportBadIndex(const char* arrayName) {
    // The framework's debug assertion goes to the error stream; the run goes on.
    std::fprintf(stderr, "bad index in %s::RemoveAt()\n", arrayName);
}

bool ConsoleIsStandardOutput() { return consoleOnly.load() || bridge == nullptr; }

// Writes to standard output without asking where the console is, so callers check
// ConsoleIsStandardOutput first.
void WriteConsolePiece(const std::string& utf8) { Output::WriteRaw(utf8); }

void WriteConsolePiece(const std::wstring& text) {
    if (ConsoleIsStandardOutput()) {
        Output::WriteRaw(Encoding::ToUtf8(text));
        return;
    }
    // Once the frame is gone the piece is dropped silently, with no fallback to standard output.
    if (bridge->FrameAlive()) bridge->AppendPromptOutput(text);
}

void WriteConsoleLine(const std::wstring& text) {
    if (consoleOnly.load() || bridge == nullptr) {
        // The line feed joins the text before the write, so both go out in one WriteRaw call and
        // no other thread's output can fall between them.
        std::string line = Encoding::ToUtf8(text);
        line += '\n';
        Output::WriteRaw(line);
        return;
    }
    if (bridge->FrameAlive()) bridge->AppendPromptOutput(text + L"\n");
}
