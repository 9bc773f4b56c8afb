/*
 * Turns a script file's bytes into wide text and back, and puts finished bytes on disk. Read finds
 * the encoding from the bytes alone, trying the byte-order mark, then strict UTF-8, then
 * Shift-JIS, and returns it with the text so that a later Encode can be given the same one. Encode
 * only builds bytes and WriteBytes only stores them, so text that cannot be encoded is found
 * before the disk is touched. Failures come back as false with a message in Japanese for the user.
 */
#include "gui/ScriptFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <wx/strconv.h>

#include "runtime/TextFile.h"
#include "support/Encoding.h"

namespace ScriptFile {
namespace {

const char kBom[] = "\xEF\xBB\xBF";

// One CP932 converter, built at the first call and shared by both directions.
wxCSConv& ShiftJis() {
    static wxCSConv conv(wxFONTENCODING_CP932);
    return conv;
}

bool FromShiftJis(const std::string& bytes, std::wstring& out) {
    out.clear();
    if (bytes.empty()) return true;
    wxCSConv& conv = ShiftJis();
    if (!conv.IsOk()) return false;
    // With no buffer the converter only reports the length needed; the second call fills a buffer
    // of that size.
    const size_t need = conv.ToWChar(nullptr, 0, bytes.data(), bytes.size());
    if (need == wxCONV_FAILED) return false;
    std::wstring buf(need, L'\0');
    const size_t got = conv.ToWChar(&buf[0], need, bytes.data(), bytes.size());
    if (got == wxCONV_FAILED) return false;
    buf.resize(got);
    while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
    out.swap(buf);
    return true;
}

bool ToShiftJis(const std::wstring& text, std::string& out) {
    // Cleared first and swapped in last, so a failed conversion leaves out empty.
    out.clear();
    if (text.empty()) return true;
    wxCSConv& conv = ShiftJis();
    if (!conv.IsOk()) return false;
    const size_t need = conv.FromWChar(nullptr, 0, text.data(), text.size());
    if (need == wxCONV_FAILED) return false;
    std::string buf(need, '\0');
    const size_t got = conv.FromWChar(&buf[0], need, text.data(), text.size());
    if (got == wxCONV_FAILED) return false;
    buf.resize(got);
    while (!buf.empty() && buf.back() == '\0') buf.pop_back();
    // A converter that substitutes what it cannot write would lose text
    // quietly: only a form that reads back as the same text is accepted.
    std::wstring back;
    if (!FromShiftJis(buf, back) || back != text) return false;
    out.swap(buf);
    return true;
}

std::wstring Quote(const std::wstring& path) { return L"「" + path + L"」"; }

}  // namespace

const wchar_t* EncodingName(Encoding e) {
    switch (e) {
        case Encoding::Utf8: return L"UTF-8";
        case Encoding::Utf8Bom: return L"UTF-8 (BOM)";
        case Encoding::ShiftJis: return L"Shift-JIS";
    }
    return L"";
}

bool Read(const std::wstring& path, Loaded& out, std::wstring& message) {
    const std::string native = NativePath(path);
    struct stat st {};
    if (stat(native.c_str(), &st) != 0) {
        message = L"ファイル" + Quote(path) + L"が見つかりません。";
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        message = Quote(path) + L"はフォルダです。スクリプトのファイルを選んでください。";
        return false;
    }
    // Refused before fopen, because opening a pipe for reading can block until something writes to
    // it.
    if (!S_ISREG(st.st_mode)) {
        message = Quote(path) + L"は通常のファイルではないため開けません。";
        return false;
    }
    FILE* f = std::fopen(native.c_str(), "rb");
    if (!f) {
        message = L"ファイル" + Quote(path) + L"を読み込めません（読み取りの権限がありません）。";
        return false;
    }
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
    // before fclose.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        message = L"ファイル" + Quote(path) + L"を読み込めません。";
        return false;
    }
    // Checked before any decoding: UTF-16 text with ASCII letters has zero bytes and is turned
    // away here too.
    if (bytes.find('\0') != std::string::npos) {
        message = Quote(path) + L"はテキストファイルではありません（バイナリファイルです）。";
        return false;
    }
    Loaded loaded;
    if (bytes.compare(0, 3, kBom) == 0) {
        loaded.encoding = Encoding::Utf8Bom;
        if (!::Encoding::FromUtf8Strict(bytes.substr(3), loaded.text)) {
            message = Quote(path) + L"は UTF-8 の印があるのに UTF-8 として読めないため開けません。";
            return false;
        }
    } else if (::Encoding::FromUtf8Strict(bytes, loaded.text)) {
        loaded.encoding = Encoding::Utf8;
    } else {
        std::string again;
        // The bytes 82 A0 are not valid UTF-8 but read as あ here. CP932 has two codes for some
        // characters, so the text must also encode to exactly the same bytes, or saving an
        // unedited file would change it.
        if (!FromShiftJis(bytes, loaded.text) || !ToShiftJis(loaded.text, again) || again != bytes) {
            message = Quote(path) + L"の文字コードは UTF-8 でも Shift-JIS でもないため開けません。";
            return false;
        }
        loaded.encoding = Encoding::ShiftJis;
    }
    // Assigned only once everything has succeeded, so a failed Read leaves the caller's out as it
    // was.
    out = std::move(loaded);
    return true;
}

bool Encode(const std::wstring& text, Encoding encoding, std::string& bytes, std::wstring& message) {
    switch (encoding) {
        case Encoding::Utf8:
            bytes = ::Encoding::ToUtf8(text);
            return true;
        case Encoding::Utf8Bom:
            bytes = kBom + ::Encoding::ToUtf8(text);
            return true;
        case Encoding::ShiftJis:
            if (ToShiftJis(text, bytes)) return true;
            message = L"Shift-JIS で書けない文字が含まれているため保存できません。"
                      L"その文字を直すか、「名前を付けて保存」で UTF-8 のファイルにしてください。";
            return false;
    }
    return false;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes, std::wstring& message) {
    const std::string native = NativePath(path);
    struct stat st {};
    const bool exists = stat(native.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        message = Quote(path) + L"はフォルダのため、その名前では保存できません。";
        return false;
    }
    // Beside the target, so that the rename stays within one file system.
    const std::string temp = native + ".saving~";
    FILE* f = std::fopen(temp.c_str(), "wb");
    const bool direct = f == nullptr;
    if (direct) {
        // No new file can go into the folder; an existing file that may be
        // written is written in place.
        if (exists) f = std::fopen(native.c_str(), "r+b");
        if (!f) {
            message = Quote(path) + L"に保存できません（フォルダに書き込みの権限がありません）。"
                      L"編集中の内容はそのまま残っています。";
            return false;
        }
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // "r+b" keeps the old length: 60 bytes written over a 100-byte file would leave 40 old ones at
    // the end without this cut.
    if (direct && ok) ok = ftruncate(fileno(f), static_cast<off_t>(bytes.size())) == 0;
    // fclose stands first so that it runs even after a failed write; it also flushes, so its own
    // failure counts.
    ok = std::fclose(f) == 0 && ok;
    if (!direct) {
        // The new file has default permissions; the old file's are copied before it takes that
        // name.
        if (ok && exists) chmod(temp.c_str(), st.st_mode & 07777);
        ok = ok && std::rename(temp.c_str(), native.c_str()) == 0;
        if (!ok) std::remove(temp.c_str());
    }
    if (!ok) {
        message = Quote(path) + L"に保存できませんでした（書き込みに失敗しました）。編集中の内容はそのまま残っています。";
        return false;
    }
    return true;
}

}  // namespace ScriptFile
