#include "runtime/TextFile.h"

#include <cstdio>

#include <sys/stat.h>

#include "support/Encoding.h"
#include "support/Output.h"

void ReportFileProblem(const std::wstring& message) { Output::Write(message + L"\n"); }

std::wstring ReadTextFile(const std::wstring& path) { return ReadTextFile(path, nullptr); }

std::wstring ReadTextFile(const std::wstring& path, bool* unreadable) {
    if (unreadable) *unreadable = false;
    FILE* f = std::fopen(NativePath(path).c_str(), "rb");
    if (!f) {
        // The caller who asks reports this itself.
        if (unreadable) {
            *unreadable = true;
        } else {
            ReportFileProblem(L"ファイルオープン失敗");
        }
        return std::wstring();
    }
    std::string bytes;
    long length = -1;
    // A folder opens like a file, but its end offset is no byte count.
    struct stat info;
    const bool folder = fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode);
    if (!folder && std::fseek(f, 0, SEEK_END) == 0) {
        length = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
    }
    if (length < 0) {
        // Not seekable (a folder or a device): nothing can be read as a whole.
        std::fclose(f);
        ReportFileProblem(L"読み込み失敗");
        return std::wstring();
    }
    bytes.resize(static_cast<size_t>(length));
    size_t got = length > 0 ? std::fread(&bytes[0], 1, bytes.size(), f) : 0;
    std::fclose(f);
    if (got < bytes.size()) {
        ReportFileProblem(L"読み込み失敗");
        bytes.resize(got);
    }
    std::wstring text;
    if (Encoding::FromUtf8Strict(bytes, text) && !text.empty()) return text;
    if (Encoding::FromCp932(bytes, text) && !text.empty()) return text;
    if (unreadable && !bytes.empty()) *unreadable = true;
    return std::wstring();
}

static void WriteTextFileMode(const std::wstring& path, const std::wstring& text, bool append,
                              bool lfToCrLf) {
    const std::string native = NativePath(path);
    // Opening with "wb" empties an existing file at once, so writing an empty text still leaves an
    // empty file.
    FILE* f = std::fopen(native.c_str(), append ? "ab" : "wb");
    if (!f) {
        ReportFileProblem(L"ファイルオープン失敗");
        return;
    }
    // Encoded piece by piece: a CR goes before every LF when asked.
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 8 + 16);
    if (lfToCrLf) {
        size_t from = 0;
        for (size_t lf = text.find(L'\n'); lf != std::wstring::npos; lf = text.find(L'\n', from)) {
            Encoding::AppendUtf8(bytes, text.data() + from, lf - from);
            bytes += "\r\n";
            from = lf + 1;
        }
        // Adds what follows the last LF, or the whole text if it has none: "a\nb" gives a, CR, LF,
        // b.
        Encoding::AppendUtf8(bytes, text.data() + from, text.size() - from);
    } else {
        Encoding::AppendUtf8(bytes, text.data(), text.size());
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        ReportFileProblem(L"書き込み失敗");
    // Buffered bytes may reach the disk only on closing, so a write error can first show here.
    if (std::fclose(f) != 0) ReportFileProblem(L"書き込み失敗");
}

void WriteTextFile(const std::wstring& path, const std::wstring& text, bool lfToCrLf) {
    WriteTextFileMode(path, text, false, lfToCrLf);
}

void AppendTextFile(const std::wstring& path, const std::wstring& text, bool lfToCrLf) {
    WriteTextFileMode(path, text, true, lfToCrLf);
}
