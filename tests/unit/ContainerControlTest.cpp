// The variable store: the scoping rule of reads, assignment through every
// scope, saved states, script-scope snapshots and the variable listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "frontend/Tokenizer.h"
#include "runtime/TableStore.h"
#include "runtime/TextFile.h"
#include "support/Errors.h"

namespace {

using namespace ContainerControl;

class ContainerControlTest : public WithContainer {
protected:
    void SetUp() override {
        WithContainer::SetUp();
        PushCall(L"main");
    }
    static Field Num(const wchar_t* name, int n) {
        return Field(name, Token(Kind::NUMBER, std::to_wstring(n)));
    }
    static void Local(const wchar_t* name, int n) { DeclareLocal(Num(name, n), 1); }
    // Text of the variable as a read sees it ("" for NIL).
    static std::wstring Read(const wchar_t* name) { return GetVariable(name).value.text; }
    static bool Visible(const wchar_t* name) {
        Field f;
        return LookupLocal(name, f) >= 0;
    }
    static std::wstring Names(const FieldArray& a) {
        std::wstring out;
        for (const Field& f : a.Items()) out += (out.empty() ? L"" : L" ") + f.name + L"=" + f.value.text;
        return out;
    }
    static const ScriptScope* Saved(const std::wstring& path) {
        for (const ScriptScope& s : ScriptScopes())
            if (s.filePath == path) return &s;
        return nullptr;
    }

    // Depth 0: top, f (the function). Depth 1: definedNear, g (a second function).
    // Depth 2: the caller's block, callerBlock. Depth 3: body of a call of f.
    void CallFromNestedBlock(const wchar_t* callee) {
        Local(L"top", 0);
        DeclareLocal(Field(L"f", Token(Kind::FUNCTION, L"5")), 1);
        AddScope();
        Local(L"definedNear", 1);
        DeclareLocal(Field(L"g", Token(Kind::FUNCTION, L"9")), 1);
        AddScope();
        Local(L"callerBlock", 2);
        AddScope();
        PushCall(callee);
        Local(L"param", 3);
    }
};

TEST_F(ContainerControlTest, CalleeSkipsTheCallersBlocks) {
    struct Case {
        const wchar_t* callee;
        std::vector<const wchar_t*> visible;
        std::vector<const wchar_t*> hidden;
    };
    const Case cases[] = {
        // f is defined at depth 0: only the top level is seen below the body.
        {L"f", {L"param", L"top", L"f"}, {L"callerBlock", L"definedNear", L"g"}},
        // g is defined at depth 1: that scope and everything below it are seen.
        {L"g", {L"param", L"definedNear", L"g", L"top", L"f"}, {L"callerBlock"}},
        // A name defined nowhere sees only its own body.
        {L"h", {L"param"}, {L"callerBlock", L"definedNear", L"top"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.callee)));
        ResetProgram();
        PushComponent(0, L"t.txt");
        AddContainer(currentComponent);
        PushCall(L"main");
        CallFromNestedBlock(c.callee);
        // Every way of reading a bare name follows the same rule.
        for (const wchar_t* n : c.visible) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(n)));
            EXPECT_TRUE(Visible(n));
            EXPECT_NE(GetVariable(n).value.kind, Kind::NIL);
            EXPECT_NE(ReadVariable(n).kind, Kind::NIL);
            EXPECT_NE(FindVariable(n), nullptr);
        }
        for (const wchar_t* n : c.hidden) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(n)));
            EXPECT_FALSE(Visible(n));
            Field f = GetVariable(n);
            EXPECT_EQ(f.value.kind, Kind::NIL);
            EXPECT_EQ(f.value.text, L"");
            EXPECT_EQ(f.name, n);
            EXPECT_EQ(ReadVariable(n).kind, Kind::NIL);
            EXPECT_EQ(FindVariable(n), nullptr);
        }
    }
}

TEST_F(ContainerControlTest, AfterTheCallTheCallersBlockIsVisibleAgain) {
    CallFromNestedBlock(L"f");
    PopCall();
    DelScope();
    EXPECT_EQ(Read(L"callerBlock"), L"2");
}

TEST_F(ContainerControlTest, AssignmentReachesEveryScope) {
    CallFromNestedBlock(L"f");
    AssignVariable(Num(L"callerBlock", 20), 7);
    AssignVariable(Num(L"top", 10), 7);
    EXPECT_EQ(Read(L"top"), L"10");
    PopCall();
    DelScope();
    EXPECT_EQ(Read(L"callerBlock"), L"20");
    // The stored field keeps the row of its declaration.
    Field f;
    LookupLocal(L"callerBlock", f);
    EXPECT_EQ(f.value.row, 1);
}

TEST_F(ContainerControlTest, InnermostDeclarationShadows) {
    Local(L"x", 1);
    AddScope();
    Local(L"x", 2);
    EXPECT_EQ(Read(L"x"), L"2");
    AssignVariable(Num(L"x", 3), 2);
    DelScope();
    EXPECT_EQ(Read(L"x"), L"1");
}

TEST_F(ContainerControlTest, LocalsBeforeGlobals) {
    DeclareGlobal(Num(L"g", 1), 1);
    DeclareGlobal(Num(L"shared", 1), 1);
    Local(L"shared", 2);
    EXPECT_EQ(Read(L"g"), L"1");
    EXPECT_EQ(Read(L"shared"), L"2");
    AssignVariable(Num(L"shared", 3), 1);
    AssignVariable(Num(L"g", 4), 1);
    EXPECT_EQ(Globals()[Globals().Find(L"shared")].value.text, L"1");
    EXPECT_EQ(Read(L"shared"), L"3");
    EXPECT_EQ(Read(L"g"), L"4");
}

TEST_F(ContainerControlTest, AssigningToFileVariables) {
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    const std::wstring localPath = dir.WFile("local.txt");
    const std::wstring globalPath = dir.WFile("global.txt");
    WriteTextFile(localPath, L"old", false);
    WriteTextFile(globalPath, L"old", false);
    DeclareLocal(Field(L"lf", Token(Kind::FILE, localPath)), 1);
    DeclareGlobal(Field(L"gf", Token(Kind::FILE, globalPath)), 1);

    // A local FILE variable writes its file and stays bound to it.
    AssignVariable(Field(L"lf", Token(Kind::STRING, L"new\ntext")), 2);
    EXPECT_EQ(GetVariable(L"lf").value.kind, Kind::FILE);
    EXPECT_EQ(ReadTextFile(localPath), L"new\ntext");
    Token read = ReadVariable(L"lf");
    EXPECT_EQ(read.kind, Kind::STRING);
    EXPECT_EQ(read.text, L"new\ntext");

    // A global FILE variable is simply replaced.
    AssignVariable(Field(L"gf", Token(Kind::STRING, L"value")), 2);
    EXPECT_EQ(GetVariable(L"gf").value.kind, Kind::STRING);
    EXPECT_EQ(ReadVariable(L"gf").text, L"value");
    EXPECT_EQ(ReadTextFile(globalPath), L"old");
}

TEST_F(ContainerControlTest, UndefinedNames) {
    Field f = GetVariable(L"nothing");
    EXPECT_EQ(f.value.kind, Kind::NIL);
    EXPECT_EQ(f.value.text, L"");

    // The error names the row of the record being executed.
    Load(L"a = 1\n\nnothing = 2");
    ReplaceRecords(std::move(loadBuffer));
    SetPosition(5);
    ASSERT_EQ(CurrentRecord().row, 3);
    CapturedOutput out;
    EXPECT_THROW(AssignVariable(Num(L"nothing", 2), 3), InterpreterSyntaxError);
    EXPECT_EQ(out.Text(), "エラー [3] 未定義の変数です。\n");
    EXPECT_EQ(GetVariable(L"nothing").value.kind, Kind::NIL);
    EXPECT_EQ(Globals().Count(), 0);
}

TEST_F(ContainerControlTest, RestoreStateBringsLocalsBackNotGlobals) {
    Local(L"x", 1);
    DeclareGlobal(Num(L"g", 1), 1);
    AddScope();
    Local(L"inner", 1);
    SaveState();

    AssignVariable(Num(L"x", 2), 1);
    AssignVariable(Num(L"inner", 2), 1);
    AssignVariable(Num(L"g", 2), 1);
    DeclareGlobal(Num(L"g2", 2), 1);
    AddScope();
    Local(L"later", 2);
    PushCall(L"f");

    RestoreState();
    EXPECT_EQ(CurrentDepth(), 1);
    EXPECT_EQ(CallNames(), std::vector<std::wstring>{L"main"});
    EXPECT_EQ(Read(L"x"), L"1");
    EXPECT_EQ(Read(L"inner"), L"1");
    EXPECT_FALSE(Visible(L"later"));
    EXPECT_EQ(Read(L"g"), L"2");
    EXPECT_EQ(Read(L"g2"), L"2");
}

TEST_F(ContainerControlTest, ScriptScopeIsASnapshot) {
    Local(L"v", 1);
    Tables::CreateTempTable(0);
    Tables::SetEntry(0, Field(L"k", Token(Kind::NUMBER, L"1")));
    DeclareLocal(Field(L"t", Token(Kind::TABLE, L"0")), 1);

    AddScope();  // opening a block at the top level saves the top level
    DelScope();
    AssignVariable(Num(L"v", 2), 4);
    Local(L"w", 3);
    Tables::SetEntry(0, Field(L"k", Token(Kind::NUMBER, L"2")));

    const ScriptScope* saved = Saved(L"t.txt");
    ASSERT_NE(saved, nullptr);
    const FieldArray& vars = saved->scope.vars.get();
    ASSERT_GE(vars.Find(L"v"), 0);
    EXPECT_EQ(vars[vars.Find(L"v")].value.text, L"1");
    EXPECT_EQ(vars.Find(L"w"), -1);
    const TableArray& tables = saved->scope.tables.get();
    ASSERT_EQ(tables.Count(), 1);
    EXPECT_EQ(tables[0].entries[0].value.text, L"1");
    EXPECT_EQ(Read(L"v"), L"2");
    EXPECT_EQ(Tables::GetEntry(0, L"k").text, L"2");

    // An explicit save takes the current values; a new container of the script starts from them.
    SaveScriptScope(currentComponent);
    AddContainer(currentComponent);
    EXPECT_EQ(Read(L"v"), L"2");
    EXPECT_EQ(Read(L"w"), L"3");
    EXPECT_EQ(Tables::GetEntry(0, L"k").text, L"2");
    AssignVariable(Num(L"v", 9), 1);
    RemoveContainer();
    EXPECT_EQ(Read(L"v"), L"2");
}

TEST_F(ContainerControlTest, CollectVariablesListsShadowedNamesInnermostFirst) {
    Local(L"x", 0);
    Local(L"a", 0);
    DeclareGlobal(Num(L"x", 9), 1);
    AddScope();
    Local(L"x", 1);
    Local(L"b", 1);
    // Once a state has been saved the listing is taken from it (see below), so
    // save the state to be listed.
    SaveState();
    EXPECT_EQ(Names(CollectVariables()), L"x=1 b=1 x=0 a=0 x=9");

    // Later changes of the scopes are not seen; the globals are always live.
    DelScope();
    DeclareGlobal(Num(L"h", 2), 1);
    EXPECT_EQ(Names(CollectVariables()), L"x=1 b=1 x=0 a=0 x=9 h=2");
}

TEST_F(ContainerControlTest, PushCallRecordsTheDepth) {
    AddScope();
    AddScope();
    PushCall(L"f");
    EXPECT_EQ(CallNames(), (std::vector<std::wstring>{L"main", L"f"}));
    EXPECT_EQ(CallBaseDepths(), (std::vector<int>{0, 2}));
    PopCall();
    EXPECT_EQ(CallBaseDepths(), std::vector<int>{0});
}

}  // namespace

// A recursion finds its definition level from its caller's, at any depth; the
// remembered level follows the scopes: a name declared later in the callee's
// own scopes, or a definition in a block, gives the scoping rule's answer.
TEST_F(ContainerControlTest, RecursionSeesWhatTheScopingRuleGives) {
    Local(L"top", 0);
    DeclareLocal(Field(L"f", Token(Kind::FUNCTION, L"5")), 1);
    AddScope();
    Local(L"block", 1);
    DeclareLocal(Field(L"g", Token(Kind::FUNCTION, L"9")), 1);
    for (int depth = 0; depth < 50; ++depth) {  // f calls f calls f ...
        AddScope();
        PushCall(L"f");
        Local(L"param", depth);
        EXPECT_EQ(Read(L"top"), L"0");
        EXPECT_FALSE(Visible(L"block"));
        EXPECT_EQ(Read(L"param"), std::to_wstring(depth));
    }
    // g called from deep inside: defined in the block, so it sees the block.
    AddScope();
    PushCall(L"g");
    EXPECT_EQ(Read(L"block"), L"1");
    EXPECT_FALSE(Visible(L"param"));
    // and g calling g again still does.
    AddScope();
    PushCall(L"g");
    EXPECT_EQ(Read(L"block"), L"1");
    PopCall();
    DelScope();
    PopCall();
    DelScope();
    // The body declares a variable named like itself: from then on it sees
    // every scope below (its callers' params included).
    DeclareLocal(Field(L"f", Token(Kind::NUMBER, L"3")), 1);
    EXPECT_TRUE(Visible(L"block"));
    EXPECT_EQ(Read(L"param"), L"49");
    // Back out of every call: each level sees the same as before.
    for (int depth = 49; depth >= 0; --depth) {
        EXPECT_EQ(Read(L"param"), std::to_wstring(depth));
        EXPECT_EQ(Read(L"top"), L"0");
        PopCall();
        DelScope();
    }
    EXPECT_EQ(Read(L"block"), L"1");
}
