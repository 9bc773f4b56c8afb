// Loaded scripts (components), their source records, and the load state the
// tokenizer works on.
#pragma once
#include <string>
#include <vector>

#include "frontend/Token.h"

// Owning array of source records.
class SrcArray {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const Token& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
    void Append(Token t) { items_.push_back(std::move(t)); }
    void Clear() { items_.clear(); }
    void RemoveAt(int index, int count);  // bad index: reported, nothing removed
    void Truncate(int n) { if (n >= 0 && n < Count()) items_.resize(static_cast<size_t>(n)); }
    const std::vector<Token>& Items() const { return items_; }
    std::vector<Token>& Items() { return items_; }

private:
    std::vector<Token> items_;
};

struct Component {
    int runMode = 0;
    int savedRunMode = 0;
    std::wstring filePath;
    SrcArray records;
    int startPosition = 0;
    int parent = -1;
};

extern std::wstring sourceText;
extern SrcArray loadBuffer;
extern int loadRow;

namespace Components {
std::vector<Component>& List();
int Current();
void SetCurrent(int index);
bool HasCurrent();
Component& CurrentComponent();
// The record at the current position; a NIL record when the position is off the end.
const Token& CurrentRecordRef();
}  // namespace Components

extern int& currentComponent;

void ResetComponents();
void PushComponent(int runMode, const std::wstring& path);
void ReplaceRecords(const SrcArray& records);
void AppendRecords(const SrcArray& records);
void TruncateRecords(int n);
int GetPosition();
void SetPosition(int n);
void Advance(int n);
void StepBack();
bool AtEnd();
Token CurrentRecord();
Token RecordAt(int i);
// Record at position + n, or a NIL record (empty text, row 0) beyond the end.
const Token& Peek(int n);
int LastRow();
int GetRunMode();
void SetRunMode(int m);
bool RunModeIn(const std::vector<int>& modes);
const std::wstring& GetPath();
std::wstring GetPathAt(int i);
int FindComponent(const std::wstring& path);
void SelectComponent(const std::wstring& path);
void SaveComponents();
void RestoreComponents();
