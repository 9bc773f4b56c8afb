// Internals::InternalSwitch: checks a built-in call's arguments and runs it.
#include "builtins/Internals.h"

#include <unordered_map>

#include "builtins/Builtins.h"
#include "engine/Engine.h"
#include "frontend/Components.h"
#include "runtime/Field.h"
#include "support/Errors.h"
#include "support/Globals.h"
#include "support/Trace.h"
#include "support/WindowBridge.h"
#include "tools/Tools.h"

// Index 1 is the first argument, since slot 0 holds the function's name. A missing argument is
// error 0 and a kind outside the list is error 1. The count is tested first because the kind is
// then read from args[index].
void CheckArgument(const StackArray& args, int index, std::initializer_list<int> kinds) {
    if (args.Count() < index + 1) SyntaxErrorAtCurrent(0);
    const int k = args[index].token.kind;
    for (int accepted : kinds)
        if (accepted == k) return;
    SyntaxErrorAtCurrent(1);
}

namespace {

// The order matters: InternalSwitch treats the ids from kFolderCreate to kGetCurrentDir as one
// range of file built-ins, before which the tools' files are flushed. A new file built-in belongs
// inside that range, and an unrelated one outside it.
enum Id {
    kPrint, kRun, kInspect, kExit, kQuit, kRequire, kWindow, kWindowClear, kWindowSize,
    kWindowMove, kLayout, kLayoutClear, kLocation, kTextout, kTextoutClear, kWait, kSleep,
    kRandom, kFolderCreate, kFolderDelete, kFolderMove, kFolderList, kFileList, kFileExist,
    kFileCopy, kFileDelete, kFileMove, kFileSize, kFile, kGetCurrentDir, kCat, kCut, kCutFront,
    kCutEnd, kFind, kLen, kExecute, kDebug, kResume, kClipCopy, kClipPaste, kGetDate, kGetTime,
    kTableSize, kTableDelete, kGetType, kToNumber, kToString, kList, kHelp, kSpecification,
    kCheckPremiseOut, kOutInspectSetting, kOutSpecification
};

// Built on the first call and shared afterwards. The operator ".." maps to the same id as Cat, so
// both go through one case with the same argument checks. A new built-in needs an id, a name here
// and a case in InternalSwitch.
const std::unordered_map<std::wstring, int>& Names() {
    static const std::unordered_map<std::wstring, int> names = {
        {L"Print", kPrint}, {L"Run", kRun}, {L"Inspect", kInspect}, {L"Exit", kExit},
        {L"Quit", kQuit}, {L"Require", kRequire}, {L"Window", kWindow},
        {L"WindowClear", kWindowClear}, {L"WindowSize", kWindowSize},
        {L"WindowMove", kWindowMove}, {L"Layout", kLayout}, {L"LayoutClear", kLayoutClear},
        {L"Location", kLocation}, {L"Textout", kTextout}, {L"TextoutClear", kTextoutClear},
        {L"Wait", kWait}, {L"Sleep", kSleep}, {L"Random", kRandom},
        {L"FolderCreate", kFolderCreate}, {L"FolderDelete", kFolderDelete},
        {L"FolderMove", kFolderMove}, {L"FolderList", kFolderList}, {L"FileList", kFileList},
        {L"FileExist", kFileExist}, {L"FileCopy", kFileCopy}, {L"FileDelete", kFileDelete},
        {L"FileMove", kFileMove}, {L"FileSize", kFileSize}, {L"File", kFile},
        {L"GetCurrentDir", kGetCurrentDir}, {L"Cat", kCat}, {L"..", kCat}, {L"Cut", kCut},
        {L"CutFront", kCutFront}, {L"CutEnd", kCutEnd}, {L"Find", kFind}, {L"Len", kLen},
        {L"Execute", kExecute}, {L"Debug", kDebug}, {L"Resume", kResume},
        {L"ClipCopy", kClipCopy}, {L"ClipPaste", kClipPaste}, {L"GetDate", kGetDate},
        {L"GetTime", kGetTime}, {L"TableSize", kTableSize}, {L"TableDelete", kTableDelete},
        {L"GetType", kGetType}, {L"ToNumber", kToNumber}, {L"ToString", kToString},
        {L"List", kList}, {L"Help", kHelp}, {L"Specification", kSpecification},
        {L"CheckPremiseOut", kCheckPremiseOut}, {L"OutInspectSetting", kOutInspectSetting},
        {L"OutSpecification", kOutSpecification}};
    return names;
}

// Short forms of the kinds, for the lists given to CheckArgument below.
constexpr int S = Kind::STRING, N = Kind::NUMBER, B = Kind::BOOL, L = Kind::NIL,
              T = Kind::TABLE, F = Kind::FUNCTION, Fi = Kind::FILE, X = Kind::TEXTBOX;

}  // namespace

namespace Internals {

// Finds the id for the name in slot 0, flushes the tools' files where the built-in could depend on
// them, then checks the arguments and calls the implementation. The checks have to stay ahead of
// the calls, because most implementations index their arguments without testing the count or the
// kind. Surplus arguments are not rejected here.
Token InternalSwitch(const StackArray& a) {
    const std::wstring& name = a.Head().token.text;
    // Spares building the trace strings on every built-in call when tracing is off.
    if (TraceOn(2)) {
        Trace(2, 0, L"Internals::InternalSwitch()");
        Trace(3, 1, name);
    }
    auto it = Names().find(name);
    // A name without an id must not get past this point, since it->second is read next.
    if (it == Names().end()) Assert(4);
    // Null when there is no window. The window cases below then do nothing, but still check their
    // arguments and return normally.
    WindowBridge* w = Window();
    // Files the tools append to are complete before a built-in looks at
    // files, runs a program or waits.
    if (Tools::Armed() && ((it->second >= kFolderCreate && it->second <= kGetCurrentDir) ||
                           it->second == kExecute || it->second == kSleep || it->second == kRun ||
                           it->second == kRequire))
        Tools::FlushFiles();
    switch (it->second) {
        case kPrint:
            CheckArgument(a, 1, {S, N, B, L, T});
            return Builtins::Print(a);
        case kRun:
        case kRequire:
            CheckArgument(a, 1, {S});
            // RunScript is declared noreturn and leaves by exception, so control does not run on
            // into the next case.
            Builtins::RunScript(a);
        case kInspect:
            CheckArgument(a, 1, {S});
            // The settings file may be left out or given as nil; an argument of another kind is
            // error 1.
            if (HasArgument(a, 2)) CheckArgument(a, 2, {S, L});
            Tools::Inspect(a);
        case kExit:
            Builtins::Exit();
        case kQuit:
            return Builtins::Quit();
        case kWindow:
            if (w) w->ShowConsole();
            return Token();
        case kWindowClear:
            // As in Exit, the console stays visible in console-only mode.
            if (w && !consoleOnly.load()) w->HideConsole();
            return Token();
        case kWindowSize:
            // Both numbers are checked before the window is looked at, so a wrong call fails in
            // the same way with or without one.
            CheckArgument(a, 1, {N});
            CheckArgument(a, 2, {N});
            if (w) w->SetConsoleSize(TextToInt(a[1].token.text), TextToInt(a[2].token.text));
            return Token();
        case kWindowMove:
            CheckArgument(a, 1, {N});
            CheckArgument(a, 2, {N});
            // The position is applied to the main window, whereas WindowSize above acts on the
            // console.
            if (w) w->MoveMainWindow(TextToInt(a[1].token.text), TextToInt(a[2].token.text));
            return Token();
        case kLayout:
            CheckArgument(a, 1, {S});
            return Builtins::Layout(a);
        case kLayoutClear:
            return Builtins::LayoutClear();
        case kLocation:
            CheckArgument(a, 1, {N});
            CheckArgument(a, 2, {N});
            return Builtins::Location(a);
        case kTextout:
            CheckArgument(a, 1, {S});
            return Builtins::Textout(a);
        case kTextoutClear:
            return Builtins::TextoutClear();
        case kWait:
            return Builtins::Wait();
        case kSleep:
            CheckArgument(a, 1, {N});
            return Builtins::Sleep(a);
        case kRandom:
            CheckArgument(a, 1, {N});
            CheckArgument(a, 2, {N});
            return Builtins::Random(a);
        case kFolderCreate:
            CheckArgument(a, 1, {S});
            return Builtins::FolderCreate(a);
        case kFolderDelete:
            CheckArgument(a, 1, {S});
            return Builtins::FolderDelete(a);
        case kFolderMove:
            CheckArgument(a, 1, {S});
            CheckArgument(a, 2, {S});
            return Builtins::FolderMove(a);
        case kFolderList:
            CheckArgument(a, 1, {S});
            return Builtins::FolderList(a);
        case kFileList:
            CheckArgument(a, 1, {S});
            CheckArgument(a, 2, {S});
            return Builtins::FileList(a);
        case kFileExist:
            CheckArgument(a, 1, {S});
            return Builtins::FileExist(a);
        case kFileCopy:
            CheckArgument(a, 1, {S});
            CheckArgument(a, 2, {S});
            return Builtins::FileCopy(a);
        case kFileDelete:
            CheckArgument(a, 1, {S});
            return Builtins::FileDelete(a);
        case kFileMove:
            CheckArgument(a, 1, {S});
            CheckArgument(a, 2, {S});
            return Builtins::FileMove(a);
        case kFileSize:
            CheckArgument(a, 1, {S});
            return Builtins::FileSize(a);
        case kFile:
            CheckArgument(a, 1, {S});
            return Builtins::File(a);
        case kGetCurrentDir:
            return Builtins::GetCurrentDir();
        case kCat:
            // Both operands have to be strings already, for ".." as well: a number that reaches
            // this check is error 1, not converted.
            CheckArgument(a, 1, {S});
            CheckArgument(a, 2, {S});
            return Builtins::Cat(a);
        case kCut:
            CheckArgument(a, 1, {S});
            CheckArgument(a, 2, {N});
            CheckArgument(a, 3, {N});
            return Builtins::Cut(a);
        case kCutFront:
            CheckArgument(a, 1, {S});
            CheckArgument(a, 2, {N});
            return Builtins::CutFront(a);
        case kCutEnd:
            CheckArgument(a, 1, {S});
            CheckArgument(a, 2, {N});
            return Builtins::CutEnd(a);
        case kFind:
            CheckArgument(a, 1, {S});
            CheckArgument(a, 2, {S});
            return Builtins::Find(a);
        case kLen:
            CheckArgument(a, 1, {S});
            return Builtins::Len(a);
        case kExecute:
            CheckArgument(a, 1, {S});
            // The parameters are optional, but unlike the second argument of Inspect the accepted
            // kinds do not include nil.
            if (HasArgument(a, 2)) CheckArgument(a, 2, {S});
            return Builtins::Execute(a);
        case kDebug:
            CheckArgument(a, 1, {S});
            // The tool's work gives the script no result, so an empty token is returned, as for
            // Specification and Resume.
            Tools::Debug(a);
            return Token();
        case kSpecification:
            CheckArgument(a, 1, {S});
            Tools::Specification(a);
            return Token();
        case kResume:
            Tools::Resume();
            return Token();
        case kClipCopy:
            CheckArgument(a, 1, {S});
            return Builtins::ClipCopy(a);
        case kClipPaste:
            return Builtins::ClipPaste();
        case kGetDate:
            return Builtins::GetDate();
        case kGetTime:
            return Builtins::GetTime();
        case kTableSize:
            CheckArgument(a, 1, {T});
            return Builtins::TableSize(a);
        case kTableDelete:
            CheckArgument(a, 1, {T});
            // A key may be a string or a number because TableDelete passes on only its text: 3 and
            // "3" name the same entry.
            CheckArgument(a, 2, {S, N});
            return Builtins::TableDelete(a);
        case kGetType:
            // These are all the kinds named in the short forms above, so the check mainly demands
            // that an argument is present. A new kind has to be added here, or GetType will answer
            // it with error 1.
            CheckArgument(a, 1, {N, S, B, L, T, F, Fi, X});
            return Builtins::GetType(a);
        case kToNumber:
            // Only a string is accepted, so converting a value that is already a number is error
            // 1; ToString is equally strict the other way round.
            CheckArgument(a, 1, {S});
            return Builtins::ToNumber(a);
        case kToString:
            CheckArgument(a, 1, {N});
            return Builtins::ToString(a);
        case kList:
            // The flag is optional: true asks for a table, while false or no argument prints the
            // list.
            if (HasArgument(a, 1)) CheckArgument(a, 1, {B});
            return Builtins::List(a);
        case kHelp:
            // Nil is let through on purpose of the list form: Builtins::Help treats it like a
            // missing name.
            if (HasArgument(a, 1)) CheckArgument(a, 1, {S, L});
            return Builtins::Help(a);
        // Callable by name like the others, though the catalogue has no entry for it, so Help does
        // not list it.
        case kCheckPremiseOut:
            CheckArgument(a, 1, {N});
            CheckArgument(a, 2, {S});
            CheckArgument(a, 3, {S});
            Tools::CheckPremiseOut(a);
            return Token();
        case kOutInspectSetting:
            CheckArgument(a, 1, {S});
            // Passes run mode 4, and the specification case below passes 5; the mode is all that
            // separates the two. OutTemplate does not return, so no break is needed between them.
            Builtins::OutTemplate(a, 4);
        case kOutSpecification:
            CheckArgument(a, 1, {S});
            Builtins::OutTemplate(a, 5);
    }
    // Reached when an id has no case above, for example one added to the enum and to Names but not
    // to the switch.
    Assert(4);
}

}  // namespace Internals
