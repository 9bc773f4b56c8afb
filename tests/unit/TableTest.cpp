#include <algorithm>
// Tables: single-table operations and the tree operations (collect, move,
// renumber) over the places tables live.
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "TestSupport.h"
#include "runtime/IntMap.h"
#include "runtime/TableProgram.h"
#include "runtime/TableStore.h"
#include "runtime/TextFile.h"
#include "support/Errors.h"

namespace {

using namespace ContainerControl;

class TableTest : public WithContainer {
protected:
    static Token Ref(int id) { return Token(Kind::TABLE, std::to_wstring(id)); }
    static Token Num(int n) { return Token(Kind::NUMBER, std::to_wstring(n)); }
    static void Put(int id, const wchar_t* key, const Token& value) {
        Tables::SetEntry(id, Field(key, value));
    }
    // Keys of a table in order, joined by ",".
    static std::wstring Keys(int id) {
        TableLoc loc = Tables::FindTable(id);
        if (!loc) return L"<none>";
        std::wstring out;
        for (const Field& f : loc.Get().entries.Items()) out += (out.empty() ? L"" : L",") + f.name;
        return out;
    }
    static std::vector<int> Ids(const TableArray& a) {
        std::vector<int> ids;
        for (int i = 0; i < a.Count(); ++i) ids.push_back(a[i].id);
        return ids;
    }
    static std::wstring EntryText(const TableArray& a, int index, const wchar_t* key) {
        const EntryArray& e = a[index].entries;
        int i = e.Find(key);
        return i < 0 ? L"<none>" : e[i].value.text;
    }
};

// The next number is the largest numeric key plus one, not the entry count plus one, and holes
// left by deletions are not filled.
TEST_F(TableTest, AppendNumbersAfterTheLargestKey) {
    Tables::CreateTempTable(0);
    for (int i = 0; i < 3; ++i) Tables::AppendEntry(0, Num(10 * i));
    EXPECT_EQ(Keys(0), L"1,2,3");
    EXPECT_EQ(Tables::GetEntry(0, L"2").text, L"10");

    // Keys 1 and 3 remain, so the next number is 3 + 1 = 4. Counting entries would give 3 and
    // collide with an existing key.
    Tables::DeleteEntry(0, L"2");
    Tables::AppendEntry(0, Num(99));
    EXPECT_EQ(Keys(0), L"1,3,4");

    Tables::DeleteEntry(0, L"4");  // the largest key goes: its number is free again
    Tables::AppendEntry(0, Num(5));
    EXPECT_EQ(Keys(0), L"1,3,4");
    // The key list is the same as before the deletion, so only the value 5 in place of 99 shows
    // that the entry is a new one.
    EXPECT_EQ(Tables::GetEntry(0, L"4").text, L"5");
}

TEST_F(TableTest, AppendKeyFromExistingKeys) {
    struct Case {
        std::vector<const wchar_t*> keys;
        const wchar_t* next;
    };
    const Case cases[] = {
        {{}, L"1"},
        {{L"name"}, L"1"},
        {{L"3", L"10", L"word", L"2"}, L"11"},
        {{L"010"}, L"11"},
        {{L"-4"}, L"1"},
        {{L"7abc"}, L"8"},
    };
    int id = 0;
    for (const Case& c : cases) {
        Tables::CreateTempTable(id);
        for (const wchar_t* k : c.keys) Put(id, k, Num(0));
        Tables::AppendEntry(id, Num(1));
        const EntryArray& e = Tables::FindTable(id).Get().entries;
        EXPECT_EQ(e[e.Count() - 1].name, c.next) << "case " << id;
        ++id;
    }
}

// The append key after removals of the largest key: the next largest
// reading of the keys that are left (atoi readings, several keys with one
// reading, keys that are no numbers), through many removals and appends.
TEST_F(TableTest, AppendKeyAfterTheLargestKeyGoes) {
    Tables::CreateTempTable(0);
    for (int i = 0; i < 500; ++i) Tables::AppendEntry(0, Num(i));  // 1..500
    Put(0, L"05", Num(0));   // reads 5
    Put(0, L"7abc", Num(0)); // reads 7
    Put(0, L"-9", Num(0));
    Put(0, L"name", Num(0));
    const auto last = [] {
        const EntryArray& e = Tables::FindTable(0).Get().entries;
        return e.NameAt(e.Count() - 1);
    };
    // A stack: each removal of the top key frees it for the next append.
    for (int round = 0; round < 300; ++round) {
        Tables::DeleteEntry(0, L"500");
        Tables::DeleteEntry(0, L"499");
        Tables::AppendEntry(0, Num(round));
        ASSERT_EQ(last(), L"499") << round;
        Tables::AppendEntry(0, Num(round));
        ASSERT_EQ(last(), L"500") << round;
    }
    // Removals below the top, each key put back: the readings are rebuilt.
    for (int i = 0; i < 2000; ++i) {
        Tables::DeleteEntry(0, L"3");
        Put(0, L"3", Num(i));
        if (i % 500 == 0) {
            Tables::DeleteEntry(0, L"500");
            Tables::AppendEntry(0, Num(i));
            ASSERT_EQ(last(), L"500") << i;
        }
    }
    // Down to the keys whose readings repeat or are not plain.
    for (int k = 500; k >= 8; --k) Tables::DeleteEntry(0, IntText(k));
    Tables::AppendEntry(0, Num(1));
    EXPECT_EQ(last(), L"8");  // "7abc" reads 7
    Tables::DeleteEntry(0, L"8");
    Tables::DeleteEntry(0, L"7abc");
    Tables::DeleteEntry(0, L"7");
    Tables::DeleteEntry(0, L"6");
    Tables::DeleteEntry(0, L"5");
    Tables::AppendEntry(0, Num(1));
    EXPECT_EQ(last(), L"6");  // "05" still reads 5
    Tables::DeleteEntry(0, L"6");
    Tables::DeleteEntry(0, L"05");
    Tables::AppendEntry(0, Num(1));
    EXPECT_EQ(last(), L"5");
    for (int k = 5; k >= 1; --k) Tables::DeleteEntry(0, IntText(k));
    Tables::AppendEntry(0, Num(1));
    EXPECT_EQ(last(), L"1");  // "-9" and "name" read as nothing above 0
    EXPECT_EQ(Keys(0), L"-9,name,1");
}

TEST_F(TableTest, SetKeepsPositionOfExistingKey) {
    Tables::CreateTempTable(0);
    Put(0, L"a", Num(1));
    Put(0, L"b", Num(2));
    Put(0, L"c", Num(3));
    // Kind, text and row all differ from the first value of b, so the checks below show that the
    // whole token is replaced and not just its text.
    Put(0, L"b", Token(Kind::STRING, L"x", 8));
    Put(0, L"d", Num(4));
    EXPECT_EQ(Keys(0), L"a,b,c,d");
    Token b = Tables::GetEntry(0, L"b");
    EXPECT_EQ(b.kind, Kind::STRING);
    EXPECT_EQ(b.text, L"x");
    EXPECT_EQ(b.row, 8);
    // Five writes leave four entries, because the second write to b reuses its slot.
    EXPECT_EQ(Tables::TableSize(0), 4);
}

// A missing key is an ordinary result: reading it gives NIL and deleting it does nothing. For a
// missing table, size and delete are equally quiet, but set, get and append raise an internal
// assertion, each with its own code.
TEST_F(TableTest, MissingTablesAndKeys) {
    Tables::CreateTempTable(0);
    EXPECT_EQ(Tables::TableSize(5), 0);
    Token missing = Tables::GetEntry(0, L"nope");
    EXPECT_EQ(missing.kind, Kind::NIL);
    EXPECT_EQ(missing.text, L"");
    Tables::DeleteEntry(0, L"nope");
    Tables::DeleteEntry(5, L"x");
    EXPECT_EQ(Tables::TableSize(0), 0);
    // Each code selects exactly one call. The failure line is reached only if that call returns
    // without throwing.
    for (int code : {27, 28, 54}) {
        try {
            if (code == 27) Tables::SetEntry(5, Field(L"k", Num(1)));
            if (code == 28) Tables::GetEntry(5, L"k");
            if (code == 54) Tables::AppendEntry(5, Num(1));
            ADD_FAILURE() << "no assertion for " << code;
        } catch (const InterpreterAssert& e) {
            EXPECT_EQ(e.code, code);
        }
    }
}

TEST_F(TableTest, FindOrderAndNewIds) {
    Tables::CreateTableIn(GlobalTables(), 0);
    Tables::CreateTableIn(ScopeAt(0).tables.mut(), 1);
    AddScope();
    Tables::CreateTableIn(ScopeAt(1).tables.mut(), 3);
    // A new id is the smallest one unused in every place at once: 0 is in the globals, 1 in scope
    // 0 and 3 in scope 1, which leaves 2.
    EXPECT_EQ(Tables::NewTableId(), 2);
    // The listed ids count as taken although no table has them yet. With 0, 1 and 3 in use and 2
    // and 4 excluded, the first free one is 5.
    EXPECT_EQ(Tables::NewTableIdExcluding({2, 4}), 5);
    Tables::CreateTempTable(2);
    EXPECT_EQ(Tables::NewTableId(), 4);

    // The same identifier in two places: tempTables first, then the scopes, then the globals.
    Tables::CreateTableIn(ScopeAt(1).tables.mut(), 0);
    // The result tells where the table was found: cow points to a scope's tables, plain to the
    // temporary array. Table 0 is now in the globals and in scope 1, and the scope wins.
    EXPECT_NE(Tables::FindTable(0).cow, nullptr);
    Tables::CreateTempTable(0);
    EXPECT_EQ(Tables::FindTable(0).plain, &TempTables());
    EXPECT_EQ(Tables::FindTable(1).cow, &ScopeAt(0).tables);
}

// Identifiers are free exactly when no table bears them; the smallest free
// one comes next, and one handed out is not handed out again before use.
TEST_F(TableTest, IdentifiersFreedByTheLastTableBearingThem) {
    for (int expected : {0, 1, 2, 3}) {
        const int id = Tables::NewTableId();
        EXPECT_EQ(id, expected);
        Tables::CreateTableIn(ScopeAt(0).tables.mut(), id);
    }
    AddScope();
    Tables::CreateTableIn(ScopeAt(1).tables.mut(), Tables::NewTableId());  // 4
    {
        TableArray copy = Tables::CollectTableTree(1, Tables::Source::Scopes);  // a second table bearing 1
        TableArray& top = ScopeAt(0).tables.mut();
        top.Take(top.IndexOf(1));
        EXPECT_EQ(Tables::NewTableId(), 5);  // 1 is still borne by the copy
    }
    EXPECT_EQ(Tables::NewTableId(), 1);
    EXPECT_EQ(Tables::NewTableId(), 6);  // 1 was handed out: not again
    DelScope();                          // 4 goes with its scope
    EXPECT_EQ(Tables::NewTableId(), 4);
}

// Beyond a few tables an array finds them by an index, kept right when
// tables leave from the middle (the last one takes the gap).
TEST_F(TableTest, IndexFollowsTablesLeaving) {
    TableArray a;
    for (int id = 100; id < 120; ++id) Tables::CreateTableIn(a, id);
    for (int id : {105, 119, 100, 110}) {
        const int at = a.IndexOf(id);
        ASSERT_GE(at, 0);
        EXPECT_EQ(static_cast<int>(a.Take(at)->id), id);
        EXPECT_EQ(a.IndexOf(id), -1);
    }
    for (int id = 100; id < 120; ++id) {
        if (id == 105 || id == 119 || id == 100 || id == 110) continue;
        const int at = a.IndexOf(id);
        ASSERT_GE(at, 0) << id;
        EXPECT_EQ(static_cast<int>(a[at].id), id);
    }
    while (a.Count() > 3) a.Take(0);
    for (int i = 0; i < a.Count(); ++i) EXPECT_EQ(a.IndexOf(a[i].id), i);
}

// The links contain a self reference and several cycles, so the walk ends only because an id
// already taken is not visited again.
TEST_F(TableTest, CollectVisitsEachTableOnceRootFirst) {
    // 0 -> {a = 2, b = 1, self = 0}; 2 -> {c = 3, back = 0}; 1 -> {}; 3 -> {d = 0, e = 2, gone = 9}
    for (int id : {0, 1, 2, 3}) Tables::CreateTempTable(id);
    Put(0, L"a", Ref(2));
    Put(0, L"b", Ref(1));
    Put(0, L"self", Ref(0));
    Put(2, L"c", Ref(3));
    Put(2, L"back", Ref(0));
    Put(3, L"d", Ref(0));
    Put(3, L"e", Ref(2));
    // No table 9 exists. The dangling reference is skipped without an error and adds nothing to
    // the tree.
    Put(3, L"gone", Ref(9));
    Put(3, L"n", Num(1));  // a number that looks like an id is not followed

    TableArray tree = Tables::CollectTableTree(0, Tables::Source::Temp);
    // The walk goes level by level: 0 yields 2 and 1 in key order, and only then does 2 yield 3. A
    // depth-first walk would give 0, 2, 3, 1.
    EXPECT_EQ(Ids(tree), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(Ids(Tables::CollectTableTree(2, Tables::Source::Temp)), (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(Ids(Tables::CollectTableTree(1, Tables::Source::Temp)), (std::vector<int>{1}));
    // An unknown root gives an empty tree and raises no assertion.
    EXPECT_EQ(Ids(Tables::CollectTableTree(7, Tables::Source::Temp)), std::vector<int>{});

    // The collected tables are copies.
    Put(1, L"later", Num(1));
    // Position 2 of the tree is table 1, which was empty when it was collected. The entry written
    // to the stored table since then must not show up here.
    EXPECT_EQ(tree[2].entries.Count(), 0);
}

// The two tables refer to each other across scopes, so the walk has to look through both scopes
// and still stop at the cycle.
TEST_F(TableTest, CollectFromTheCurrentScopes) {
    Tables::CreateTableIn(ScopeAt(0).tables.mut(), 4);
    AddScope();
    Tables::CreateTableIn(ScopeAt(1).tables.mut(), 6);
    Put(6, L"up", Ref(4));
    Put(4, L"down", Ref(6));
    EXPECT_EQ(Ids(Tables::CollectTableTree(6, Tables::Source::Scopes)), (std::vector<int>{6, 4}));
    // The source limits the search: table 6 exists in a scope, but a collect from tempTables does
    // not fall back to it.
    EXPECT_EQ(Ids(Tables::CollectTableTree(6, Tables::Source::Temp)), std::vector<int>{});
}

TEST_F(TableTest, MoveTakesTheTempTreeAndEmptiesTemp) {
    // Table 5 is linked from nowhere. It is there to show what happens to temporary tables outside
    // the moved tree.
    for (int id : {0, 1, 5}) Tables::CreateTempTable(id);
    Put(0, L"child", Ref(1));
    Put(1, L"x", Num(1));
    Put(1, L"parent", Ref(0));

    TableArray& dest = ScopeAt(0).tables.mut();
    Tables::MoveTableTree(dest, 0);
    EXPECT_EQ(Ids(dest), (std::vector<int>{0, 1}));
    EXPECT_EQ(TempTables().Count(), 0);
    EXPECT_EQ(Tables::FindTable(1).cow, &ScopeAt(0).tables);
    EXPECT_EQ(Tables::GetEntry(1, L"x").text, L"1");
    EXPECT_EQ(Tables::FindTable(5).index, -1);  // not part of the tree: gone with tempTables

    // A root that is not in tempTables moves nothing and leaves tempTables alone.
    Tables::CreateTempTable(3);
    // Root 0 does exist in dest by now, while 42 exists nowhere. Both calls do nothing, because
    // the root is looked for in tempTables only.
    Tables::MoveTableTree(dest, 0);
    Tables::MoveTableTree(dest, 42);
    EXPECT_EQ(Ids(dest), (std::vector<int>{0, 1}));
    EXPECT_EQ(Ids(TempTables()), std::vector<int>{3});
}

TEST_F(TableTest, RenumberRewritesIdsAndReferences) {
    Tables::CreateTableIn(ScopeAt(0).tables.mut(), 0);  // 0 is taken
    TableArray tree;
    Tables::CreateTableIn(tree, 5);
    Tables::CreateTableIn(tree, 7);
    // This reference points forward to the second table. Its new id must be settled before the
    // entry can be rewritten, so numbering cannot be finished one table at a time.
    tree.Mut(0).entries.Set(Field(L"a", Ref(7)));
    tree.Mut(0).entries.Set(Field(L"self", Ref(5)));
    tree.Mut(1).entries.Set(Field(L"b", Ref(5)));
    tree.Mut(1).entries.Set(Field(L"n", Num(7)));
    // The text equals an old id but the kind is STRING, so it must stay "5", just as the number 7
    // above stays 7. Only TABLE values are translated.
    tree.Mut(1).entries.Set(Field(L"s", Token(Kind::STRING, L"5")));

    IdMap map;
    // The map starts empty, so new ids are drawn in array order. 0 is in use in the scope, so 5
    // becomes 1 and 7 becomes 2, and the map hands both pairs back to the caller.
    Tables::RenumberTableTree(tree, map);
    EXPECT_EQ(Ids(tree), (std::vector<int>{1, 2}));
    EXPECT_EQ(EntryText(tree, 0, L"a"), L"2");
    EXPECT_EQ(EntryText(tree, 0, L"self"), L"1");
    EXPECT_EQ(EntryText(tree, 1, L"b"), L"1");
    EXPECT_EQ(EntryText(tree, 1, L"n"), L"7");
    EXPECT_EQ(EntryText(tree, 1, L"s"), L"5");
    EXPECT_EQ(map, (IdMap{{5, 1}, {7, 2}}));
}

TEST_F(TableTest, RenumberSharesOneTranslationAcrossTrees) {
    TableArray first;
    Tables::CreateTableIn(first, 3);
    first.Mut(0).entries.Set(Field(L"other", Ref(8)));  // 8 is in the second tree
    TableArray second;
    Tables::CreateTableIn(second, 8);
    second.Mut(0).entries.Set(Field(L"back", Ref(3)));

    // The pair for 8 is given in advance, so the first tree can translate its link to a table it
    // does not contain.
    IdMap map{{8, 4}};
    Tables::RenumberTableTree(first, map);
    // The same map must be passed again. The first call gave table 3 the free id 0 and recorded
    // it, which is how "back" becomes 0 here, while table 8 takes the prepared id 4.
    Tables::RenumberTableTree(second, map);
    EXPECT_EQ(Ids(first), std::vector<int>{0});
    EXPECT_EQ(Ids(second), std::vector<int>{4});
    EXPECT_EQ(EntryText(first, 0, L"other"), L"4");
    EXPECT_EQ(EntryText(second, 0, L"back"), L"0");
}

TEST_F(TableTest, RenumberingACopyLeavesTheOriginal) {
    Tables::CreateTempTable(0);
    Tables::CreateTempTable(1);
    Put(0, L"c", Ref(1));
    TableArray copy = Tables::CollectTableTree(0, Tables::Source::Temp);
    // Both ids are already mapped, so 10 and 11 are used as given and no new numbers are drawn.
    IdMap map{{0, 10}, {1, 11}};
    Tables::RenumberTableTree(copy, map);
    EXPECT_EQ(Ids(copy), (std::vector<int>{10, 11}));
    EXPECT_EQ(Ids(TempTables()), (std::vector<int>{0, 1}));
    // The stored table still links to 1. A rewrite that reached shared entries would have left 11
    // here.
    EXPECT_EQ(Tables::GetEntry(0, L"c").text, L"1");
}

TEST_F(TableTest, FileEntryReadsTheFile) {
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    WriteTextFile(dir.WFile("data.txt"), L"file text", false);
    Tables::CreateTempTable(0);
    // The entry holds the file's path, yet reading it gives a STRING with the file's content.
    Put(0, L"f", Token(Kind::FILE, dir.WFile("data.txt")));
    Token v = Tables::GetEntry(0, L"f");
    EXPECT_EQ(v.kind, Kind::STRING);
    EXPECT_EQ(v.text, L"file text");
}

class TableProgramTest : public TableTest {
protected:
    void SetUp() override {
        // The base step must come first: it resets the program and adds the container, so tables
        // and locals made before it would be lost.
        TableTest::SetUp();
        // local t = { a = { x = 1 } }, local n = 5
        Tables::CreateTempTable(0);
        Tables::CreateTempTable(1);
        Put(0, L"a", Ref(1));
        Put(1, L"x", Num(1));
        // The variable holds only a reference to table 0, so both tables are built and linked
        // before it is declared.
        DeclareLocal(Field(L"t", Ref(0)), 1);
        DeclareLocal(Field(L"n", Num(5)), 1);
    }
    // Names and keys use the default token kind; literal values must pass theirs, as with
    // Kind::NUMBER.
    static StackEntry S(int kind, const wchar_t* text, int tokenKind = Kind::TOKEN) {
        return StackEntry(kind, Token(tokenKind, text));
    }
};

TEST_F(TableProgramTest, CompletionCodes) {
    struct Case {
        const char* name;
        std::vector<StackEntry> program;
        int code;
    };
    const Case cases[] = {
        {"empty", {}, 0},
        {"navigation only", {S(STK_TABLE_REF_READY, L"t"), S(STK_TABLE_KEY, L"a")}, 1},
        {"set", {S(STK_TABLE_REF_READY, L"t"), S(STK_ASSIGN, L"y"), S(STK_VALUE, L"2", Kind::NUMBER)}, 2},
        {"get", {S(STK_TABLE_REF_READY, L"t"), S(STK_TABLE_KEY, L"a"), S(STK_TABLE_READ, L"x")}, 3},
        {"append", {S(STK_TABLE_REF_READY, L"t"), S(STK_VALUE, L"9", Kind::NUMBER)}, 4},
    };
    // The cases run in order against the same tables and their writes add up. The final checks
    // therefore see both y from "set" and the entry from "append".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunTableProgram(c.program).code, c.code);
    }
    EXPECT_EQ(Tables::GetEntry(1, L"x").text, L"1");
    EXPECT_EQ(Tables::GetEntry(0, L"y").text, L"2");
    // The appended 9 gets key 1, because neither a nor y is a number.
    EXPECT_EQ(Keys(0), L"a,y,1");
    EXPECT_EQ(RunTableProgram({S(STK_TABLE_REF_READY, L"t"), S(STK_TABLE_KEY, L"a"), S(STK_TABLE_READ, L"x")})
                  .value.text,
              L"1");
}

TEST_F(TableProgramTest, CreateOrEnterMakesTheMissingTable) {
    // This is t.b.c.z = 3 with b and c both missing. Each new-key step creates a table, stores its
    // reference in the parent and enters it, so the assignment lands in the innermost one.
    TableProgramResult r = RunTableProgram({S(STK_TABLE_REF_READY, L"t"), S(STK_TABLE_NEW_KEY, L"b"),
                                            S(STK_TABLE_NEW_KEY, L"c"), S(STK_ASSIGN, L"z"),
                                            S(STK_VALUE, L"3", Kind::NUMBER)});
    EXPECT_EQ(r.code, 2);
    Token b = Tables::GetEntry(0, L"b");
    // The kind check has to stop the test on failure, since the text is used as a table id in the
    // next line.
    ASSERT_EQ(b.kind, Kind::TABLE);
    Token c = Tables::GetEntry(TextToInt(b.text), L"c");
    ASSERT_EQ(c.kind, Kind::TABLE);
    EXPECT_EQ(Tables::GetEntry(TextToInt(c.text), L"z").text, L"3");
    // The new tables live with their parent, in the scope that owns t.
    EXPECT_EQ(Tables::FindTable(TextToInt(c.text)).cow, &ScopeAt(0).tables);
    EXPECT_EQ(TempTables().Count(), 0);
    // An existing key is entered, not replaced.
    RunTableProgram({S(STK_TABLE_REF_READY, L"t"), S(STK_TABLE_NEW_KEY, L"a"), S(STK_ASSIGN, L"w"),
                     S(STK_VALUE, L"4", Kind::NUMBER)});
    // x was there before and is still first, so a was entered as the existing table 1 and not
    // replaced by an empty one.
    EXPECT_EQ(Keys(1), L"x,w");
}

TEST_F(TableProgramTest, Faults) {
    struct Case {
        const char* name;
        std::vector<StackEntry> program;
        const char* message;  // nullptr: an internal assertion
        int code;
    };
    // Script mistakes print a message and throw a syntax error; broken programs raise an assertion
    // with a code. The same kind of mistake can fall on either side: a variable holding a number
    // as the base is a script error, but a number given directly as the base value is assertion
    // 48.
    const Case cases[] = {
        {"enter a missing key", {S(STK_TABLE_REF_READY, L"t"), S(STK_TABLE_KEY, L"nope"), S(STK_TABLE_READ, L"x")},
         "エラー [-] テーブルに指定したフィールドが存在しません。\n", 0},
        {"base is not a table", {S(STK_TABLE_REF_READY, L"n"), S(STK_TABLE_READ, L"x")},
         "エラー [-] テーブルではありません。\n", 0},
        {"base is undefined", {S(STK_TABLE_REF_READY, L"undefined"), S(STK_TABLE_READ, L"x")},
         "エラー [-] テーブルではありません。\n", 0},
        {"value base is not a table", {S(STK_TABLE_NEW_READY, L"0", Kind::NUMBER)}, nullptr, 48},
        {"unknown entry kind", {S(STK_TABLE_REF_READY, L"t"), S(STK_PAREN, L"(")}, nullptr, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own capture, opened before the run, because the message is printed as
        // part of the failing call.
        CapturedOutput out;
        if (c.message) {
            EXPECT_THROW(RunTableProgram(c.program), InterpreterSyntaxError);
            EXPECT_EQ(out.Text(), c.message);
        } else {
            try {
                RunTableProgram(c.program);
                ADD_FAILURE() << "no assertion";
            } catch (const InterpreterAssert& e) {
                EXPECT_EQ(e.code, c.code);
            }
        }
    }
}

}  // namespace

namespace {

// Entries of a table as "name=text" joined by ",".
std::wstring Dump(const Table& t) {
    std::wstring out;
    for (const Field& f : t.entries.Items()) out += (out.empty() ? L"" : L",") + f.name + L"=" + f.value.text;
    return out;
}

// The kind is NUMBER even for texts such as "copy". That does not matter here, since these tests
// compare only names and texts.
Field Entry(const wchar_t* key, const wchar_t* text) { return Field(key, Token(Kind::NUMBER, text)); }

// Keys run from k0 upwards and each value equals its index, so entry k5 holds "5" at position 5.
TableArray OneTable(int entries) {
    Table t;
    t.id = 7;
    for (int i = 0; i < entries; ++i) {
        const std::wstring k = L"k" + std::to_wstring(i);
        t.SetWhole(Entry(k.c_str(), std::to_wstring(i).c_str()));
    }
    TableArray a;
    a.Append(std::move(t));
    return a;
}

}  // namespace

// A copy of a table array keeps what the tables held when it was taken, while
// the other side goes on writing: overwrites, appends, removals and in-place
// changes, with one or several copies alive, read before or after the writes.
TEST(TableVersions, CopiesKeepTheirEntriesWhileTheOriginalChanges) {
    for (int size : {3, 200}) {  // small and indexed tables
        SCOPED_TRACE(size);
        TableArray live = OneTable(size);
        // Taken before any copy exists, so it is an independent record of the starting content.
        const std::wstring before = Dump(live[0]);

        TableArray first = live;  // a saved copy
        live.Mut(0).SetWhole(Entry(L"k1", L"100"));
        live.Mut(0).SetWhole(Entry(L"k1", L"101"));  // the first old value is kept
        live.Mut(0).SetWhole(Entry(L"new", L"5"));
        // This changes the value of k0 through a reference and not through SetWhole, so copies
        // must be protected on this path as well.
        live.Mut(0).EntryAt(0).value.text = L"changed";

        TableArray second = live;  // a second copy, taken after those writes
        const std::wstring middle = Dump(live[0]);
        live.Mut(0).SetWhole(Entry(L"k2", L"200"));
        live.Mut(0).SetWhole(Entry(L"later", L"6"));

        // Neither copy has been read until now. The first must undo both rounds of writes and the
        // second only the later round, so each needs its own view of the same live table.
        EXPECT_EQ(Dump(first[0]), before);
        EXPECT_EQ(Dump(second[0]), middle);
        EXPECT_EQ(first[0].id, 7);
        EXPECT_NE(Dump(live[0]), middle);
        EXPECT_EQ(live[0].entries[live[0].entries.Find(L"k1")].value.text, L"101");

        // A removal shifts entries: the copies are rebuilt before it.
        TableArray third = live;
        const std::wstring beforeRemove = Dump(live[0]);
        // Position 1 is k1. Everything behind it moves up by one, so a position remembered for an
        // older copy would then name the wrong entry.
        live.Mut(0).RemoveEntryAt(1);
        EXPECT_EQ(Dump(third[0]), beforeRemove);
        EXPECT_EQ(live[0].entries.Count(), third[0].entries.Count() - 1);

        // A copy written after it was read is independent of the original.
        first.Mut(0).SetWhole(Entry(L"k0", L"copy"));
        // The live k0 still has its in-place value, and the write to the copy touched only the
        // copy.
        EXPECT_EQ(live[0].entries[0].value.text, L"changed");
        EXPECT_EQ(first[0].entries[0].value.text, L"copy");
        EXPECT_EQ(first[0].entries.Find(L"new"), -1);
        EXPECT_EQ(first[0].entries.Find(L"k1") >= 0, size > 1);
    }
}

// Removals recorded in order with the writes around them: copies taken
// before and between them read back exactly what the table held then.
TEST(TableVersions, CopiesSurviveRemovalsMixedWithWrites) {
    for (int size : {4, 300}) {
        SCOPED_TRACE(size);
        TableArray live = OneTable(size);
        const std::wstring before = Dump(live[0]);
        TableArray first = live;
        live.Mut(0).SetWhole(Entry(L"k1", L"x"));
        live.Mut(0).RemoveEntryAt(0);
        live.Mut(0).SetWhole(Entry(L"k2", L"y"));  // moved by the removal
        live.Mut(0).SetWhole(Entry(L"added", L"1"));
        TableArray second = live;
        const std::wstring middle = Dump(live[0]);
        live.Mut(0).RemoveEntryAt(live[0].entries.Count() - 1);
        live.Mut(0).RemoveEntryAt(1);
        live.Mut(0).SetWhole(Entry(L"k3", L"z"));
        live.Mut(0).SetWhole(Entry(L"k3", L"w"));
        live.Mut(0).SetWhole(Entry(L"k0", L"back"));
        const std::wstring last = Dump(live[0]);
        EXPECT_EQ(Dump(second[0]), middle);
        EXPECT_EQ(Dump(first[0]), before);
        EXPECT_EQ(Dump(live[0]), last);
        EXPECT_EQ(live[0].entries.Find(L"k0"), live[0].entries.Count() - 1);
    }
}

TEST(TableVersions, ACopyDroppedBeforeBeingReadCostsTheOriginalNothing) {
    TableArray live = OneTable(100);
    for (int round = 0; round < 3; ++round) {
        TableArray saved = live;
        const std::wstring was = Dump(live[0]);
        const std::wstring key = L"r" + std::to_wstring(round);
        live.Mut(0).SetWhole(Entry(key.c_str(), L"1"));
        live.Mut(0).SetWhole(Entry(L"k5", std::to_wstring(round).c_str()));
        // Only the second round reads its copy. In the others the copy goes out of scope unread at
        // the end of the loop body, and the next round must work normally after that.
        if (round == 1) EXPECT_EQ(Dump(saved[0]), was);
    }
    // 100 entries plus r0, r1 and r2 make 103. k5 is overwritten each round, so it adds nothing
    // and ends with the last round number, 2.
    EXPECT_EQ(live[0].entries.Count(), 103);
    EXPECT_EQ(live[0].entries[live[0].entries.Find(L"k5")].value.text, L"2");
    // Copies of a copy and of the original stay apart too.
    TableArray a = live;
    // b is taken from a and not from live, which makes a chain of three. Writing to a and then to
    // b must leave the other two unchanged each time.
    TableArray b = a;
    a.Mut(0).SetWhole(Entry(L"k0", L"a"));
    b.Mut(0).SetWhole(Entry(L"k0", L"b"));
    EXPECT_EQ(live[0].entries[0].value.text, L"0");
    EXPECT_EQ(a[0].entries[0].value.text, L"a");
    EXPECT_EQ(b[0].entries[0].value.text, L"b");
    // Copying a single table, rather than the array, must also give the content as b sees it and
    // not that of live or a.
    Table copied(b[0]);
    EXPECT_EQ(Dump(copied), Dump(b[0]));
}

// Every part of every entry (kind, text, row, aux, source).
std::wstring DumpWhole(const Table& t) {
    std::wstring out;
    for (const Field& f : t.entries.Items())
        out += f.name + L"=" + std::to_wstring(f.value.kind) + L":" + f.value.text + L":" +
               std::to_wstring(f.value.row) + L":" + std::to_wstring(f.value.aux) + L":" + f.source + L";";
    return out;
}

// Old versions keep integer entries compactly and any other entry whole: a
// saved copy of a table of both kinds reads back every part of every entry,
// through overwrites of either kind into the other, removals (after which an
// entry written before is kept again) and appends.
TEST(TableVersions, KeptEntriesReadBackEveryPart) {
    for (int size : {5, 3000}) {
        SCOPED_TRACE(size);
        Table t;
        t.id = 3;
        for (int i = 1; i <= size; ++i) {
            Token v(i % 3 == 0 ? Kind::TABLE : Kind::NUMBER, std::to_wstring(i * 7 - 2000));
            v.row = i;
            v.aux = -i;
            if (i % 5 == 0) t.SetWhole(Field(std::to_wstring(i), Token(Kind::STRING, L"text"), L"lib.txt"));
            else t.SetWhole(Field(std::to_wstring(i), v));
        }
        TableArray live;
        live.Append(std::move(t));
        const std::wstring before = DumpWhole(live[0]);
        TableArray first = live;
        for (int i = 1; i <= size; i += 2) {
            Token v(Kind::STRING, i % 4 == 1 ? L"word" : L"12");
            v.row = 99;
            live.Mut(0).SetWhole(Field(std::to_wstring(i), v));
        }
        live.Mut(0).SetWhole(Field(L"1", Token(Kind::NUMBER, L"5")));  // kept once: the first value
        TableArray second = live;
        const std::wstring middle = DumpWhole(live[0]);
        live.Mut(0).SetWhole(Field(L"2", Token(Kind::NUMBER, L"8")));
        live.Mut(0).RemoveEntryAt(0);
        live.Mut(0).SetWhole(Field(L"2", Token(Kind::NUMBER, L"9")));  // now at another position
        live.Mut(0).SetWhole(Field(L"x", Token(Kind::NUMBER, L"1")));
        live.Mut(0).SetWhole(Field(L"4", Token(Kind::NUMBER, L"4")));  // at position 2
        live.Mut(0).RemoveEntryAt(1);
        live.Mut(0).SetWhole(Field(L"2", Token(Kind::STRING, L"ten")));
        live.Mut(0).EntryAt(2).value.text = L"in place";  // "5" is at position 2 now
        EXPECT_EQ(DumpWhole(second[0]), middle);
        EXPECT_EQ(DumpWhole(first[0]), before);
        EXPECT_EQ(live[0].entries[live[0].entries.Find(L"2")].value.text, L"ten");
        EXPECT_EQ(live[0].entries[2].name, L"5");
        EXPECT_EQ(live[0].entries[2].value.text, L"in place");
        EXPECT_EQ(live[0].entries.Count(), size - 1);
    }
}

// Compact entries give back exactly what was stored: keys and values that
// read as integers but are not written as "%i" keep their text.
TEST(EntryArrayTest, EntriesReadBackExactly) {
    struct Case {
        const wchar_t* key;
        int kind;
        const wchar_t* text;
    };
    const Case cases[] = {
        {L"1", Kind::NUMBER, L"5"},          {L"0", Kind::NUMBER, L"-2147483648"},
        {L"-7", Kind::NUMBER, L"2147483647"}, {L"007", Kind::NUMBER, L"1"},
        {L"-0", Kind::NUMBER, L"-0"},         {L"+5", Kind::NUMBER, L"+5"},
        {L" 5", Kind::NUMBER, L"05"},         {L"2147483648", Kind::NUMBER, L"2147483648"},
        {L"k", Kind::STRING, L"12"},          {L"12", Kind::STRING, L"text"},
        {L"13", Kind::TABLE, L"3"},           {L"14", Kind::NIL, L""},
        {L"", Kind::BOOL, L"true"},           {L"15", Kind::FUNCTION, L"40"},
    };
    EntryArray a;
    int row = 1;
    for (const Case& c : cases) {
        Token v(c.kind, c.text, row);
        v.aux = row * 10;
        a.Append(Field(c.key, v));
        ++row;
    }
    ASSERT_EQ(a.Count(), static_cast<int>(sizeof(cases) / sizeof(cases[0])));
    for (int i = 0; i < a.Count(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(a.Find(c.key), i) << i;
        const Field f = a[i];
        EXPECT_EQ(f.name, c.key) << i;
        EXPECT_EQ(f.value.kind, c.kind) << i;
        EXPECT_EQ(f.value.text, c.text) << i;
        EXPECT_EQ(f.value.row, i + 1) << i;
        EXPECT_EQ(f.value.aux, (i + 1) * 10) << i;
    }
    EXPECT_EQ(a.Find(L"5"), -1);
    EXPECT_EQ(a.Find(L"01"), -1);
    // Set keeps row, aux and source; SetWhole replaces row and aux; a write
    // through At and a removal leave every other entry where it was.
    a.Set(Field(L"1", Token(Kind::NUMBER, L"6", 99)));
    EXPECT_EQ(a[0].value.text, L"6");
    EXPECT_EQ(a[0].value.row, 1);
    a.SetWhole(Field(L"1", Token(Kind::STRING, L"x", 77)));
    EXPECT_EQ(a[0].value.kind, Kind::STRING);
    EXPECT_EQ(a[0].value.row, 77);
    a.At(1).value.text = L"changed";
    EXPECT_EQ(a[1].value.text, L"changed");
    a.RemoveAt(2);
    EXPECT_EQ(a.Find(L"-7"), -1);
    EXPECT_EQ(a.Find(L"007"), 2);
    EXPECT_EQ(a.Find(L"15"), a.Count() - 1);
    EXPECT_EQ(a.KeyNumberAt(a.Find(L"13")), 13);
}

// Only a text written exactly as "%i" of a 32-bit integer reads as one.
TEST(EntryArrayTest, PlainIntegerTexts) {
    struct Case {
        const wchar_t* text;
        bool plain;
        int32_t value;
    };
    const Case cases[] = {
        {L"0", true, 0},
        {L"7", true, 7},
        {L"-7", true, -7},
        {L"2147483647", true, INT32_MAX},
        {L"-2147483648", true, INT32_MIN},
        {L"2147483648", false, 0},
        {L"-2147483649", false, 0},
        {L"99999999999", false, 0},
        {L"-0", false, 0},
        {L"00", false, 0},
        {L"01", false, 0},
        {L"+1", false, 0},
        {L" 1", false, 0},
        {L"1 ", false, 0},
        {L"-", false, 0},
        {L"", false, 0},
        {L"1a", false, 0},
        {L"\uff11", false, 0},
        {L"12/", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 12345;
        EXPECT_EQ(PlainInteger(c.text, v), c.plain) << c.text;
        if (c.plain) EXPECT_EQ(v, c.value) << c.text;
    }
}

// Many entries: found by the index, in insertion order, after removals too.
// Removals leave gaps that positions step over: every position, key and
// write stays right through the gaps and after they are closed up.
TEST(EntryArrayTest, RemovalsKeepPositionsAndKeys) {
    EntryArray a;
    std::vector<std::wstring> names;
    for (int i = 0; i < 5000; ++i) {
        const std::wstring n = i % 5 == 0 ? L"s" + std::to_wstring(i) : std::to_wstring(i);
        a.Append(Field(n, Token(Kind::NUMBER, std::to_wstring(i))));
        names.push_back(n);
    }
    unsigned seed = 7;
    for (int round = 0; round < 4000; ++round) {
        seed = seed * 1103515245u + 12345u;
        const size_t at = (seed >> 8) % names.size();
        if (round % 3 == 2) {
            const std::wstring n = L"n" + std::to_wstring(round);
            a.Append(Field(n, Token(Kind::STRING, n)));
            names.push_back(n);
        } else {
            ASSERT_EQ(a.Find(names[at]), static_cast<int>(at));
            a.RemoveAt(static_cast<int>(at));
            names.erase(names.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (round % 500 == 0 || round > 3990) {
            ASSERT_EQ(a.Count(), static_cast<int>(names.size()));
            for (size_t k = 0; k < names.size(); ++k) {
                ASSERT_EQ(a.NameAt(static_cast<int>(k)), names[k]);
                ASSERT_EQ(a.Find(names[k]), static_cast<int>(k));
            }
        }
    }
    a.SetValueAt(3, Token(Kind::STRING, L"three"));
    EXPECT_EQ(a.ValueAt(3).text, L"three");
    EXPECT_EQ(a.Find(L"s0") >= 0, std::find(names.begin(), names.end(), L"s0") != names.end());
    EntryArray copy = a;
    a.Truncate(10);
    EXPECT_EQ(a.Count(), 10);
    EXPECT_EQ(a.NameAt(9), names[9]);
    EXPECT_EQ(a.Find(names[10]), -1);
    EXPECT_EQ(copy.Find(names.back()), static_cast<int>(names.size()) - 1);
}

TEST(EntryArrayTest, ManyEntriesKeepOrderAndIndex) {
    EntryArray a;
    for (int i = 1; i <= 3000; ++i) a.Append(Field(std::to_wstring(i), Token(Kind::NUMBER, std::to_wstring(i * 2))));
    a.Append(Field(L"name", Token(Kind::STRING, L"s")));
    for (int i = 1; i <= 3000; i += 7) a.RemoveAt(a.Find(std::to_wstring(i)));
    int expected = 1;
    for (int i = 0; i + 1 < a.Count(); ++i) {
        while ((expected - 1) % 7 == 0) ++expected;
        EXPECT_EQ(a.NameAt(i), std::to_wstring(expected));
        EXPECT_EQ(a.Find(std::to_wstring(expected)), i);
        EXPECT_EQ(a.ValueAt(i).text, std::to_wstring(expected * 2));
        ++expected;
    }
    EXPECT_EQ(a.Find(L"name"), a.Count() - 1);
    EntryArray copy = a;
    a.Truncate(5);
    EXPECT_EQ(a.Find(L"name"), -1);
    EXPECT_EQ(copy.Find(L"name"), copy.Count() - 1);
}

// Keys removed and added again, over and over, in a table too big for its
// gaps to close: every key present is found at its position, every key
// removed is not (the index keeps no slot of a removed entry).
// An array filled in order, then changed every way an entry can change: a
// text value written over a number (its entry kept whole from then on), a
// key renamed in place, entries removed from the middle and the end, keys
// added again, truncation. Every key, present or not ("1" beside "01", " 1",
// "-0", keys past the end, below the first, negative, beyond 32 bits), is
// found exactly where a plain list of the same entries has it.
TEST(EntryArrayTest, ArrayChangedEveryWayAgreesWithAList) {
    for (int variant = 0; variant < 4; ++variant) {
        EntryArray a;
        std::vector<Field> model;
        const int first = variant == 1 ? -5 : variant == 2 ? 2147483000 : variant;
        const int n = variant == 3 ? 6 : 2500;
        for (int k = 0; k < n; ++k) {
            const long long key = static_cast<long long>(first) + k;
            if (key > INT32_MAX) break;
            Field f(std::to_wstring(key), Token(Kind::NUMBER, std::to_wstring(k * 3)));
            a.Append(f);
            model.push_back(f);
        }
        auto check = [&](int step) {
            ASSERT_EQ(a.Count(), static_cast<int>(model.size())) << variant << " " << step;
            for (size_t k = 0; k < model.size(); ++k) {
                ASSERT_EQ(a.Find(model[k].name), static_cast<int>(k)) << variant << " " << step << " " << k;
                ASSERT_EQ(a.NameAt(static_cast<int>(k)), model[k].name);
                ASSERT_EQ(a.ValueAt(static_cast<int>(k)).text, model[k].value.text);
            }
            auto expect = [&](const std::wstring& key) {
                int at = -1;
                for (size_t k = 0; k < model.size(); ++k)
                    if (model[k].name == key) at = static_cast<int>(k);
                ASSERT_EQ(a.Find(key), at) << variant << " " << step << " key " << key;
            };
            for (long long d = -3; d <= 3; ++d) {
                expect(std::to_wstring(static_cast<long long>(first) + d));
                expect(std::to_wstring(static_cast<long long>(first) + static_cast<long long>(model.size()) + d));
            }
            for (const wchar_t* key : {L"1", L"01", L" 1", L"-0", L"0", L"-1", L"2147483648", L"x", L"3000"}) expect(key);
        };
        check(0);
        unsigned seed = 5u + static_cast<unsigned>(variant);
        for (int step = 1; step <= 400 && !model.empty(); ++step) {
            seed = seed * 1103515245u + 12345u;
            const int at = static_cast<int>((seed >> 8) % model.size());
            switch ((seed >> 20) % 6) {
                case 0: {  // a text over a number
                    a.SetWhole(Field(model[at].name, Token(Kind::STRING, L"t")));
                    model[at].value = Token(Kind::STRING, L"t");
                    break;
                }
                case 1: {  // an integer over whatever was there
                    a.SetWhole(Field(model[at].name, Token(Kind::NUMBER, L"77")));
                    model[at].value = Token(Kind::NUMBER, L"77");
                    break;
                }
                case 2: {  // removed
                    a.RemoveAt(at);
                    model.erase(model.begin() + at);
                    break;
                }
                case 3: {  // a key added again at the end (or a new one)
                    const std::wstring key = std::to_wstring(static_cast<long long>(first) + (seed >> 4) % (n + 4));
                    bool present = false;
                    for (const Field& f : model) present = present || f.name == key;
                    if (present) break;
                    Field f(key, Token(Kind::NUMBER, L"5"));
                    a.Append(f);
                    model.push_back(f);
                    break;
                }
                case 4: {  // renamed in place
                    const std::wstring key = L"r" + std::to_wstring(step);
                    Field f(key, Token(Kind::NUMBER, L"9"));
                    a.Put(at, f);
                    model[at] = f;
                    break;
                }
                default: {  // written through At
                    a.At(at).value.text = L"w";
                    model[at].value.text = L"w";
                    break;
                }
            }
            if (step % 50 == 0) check(step);
            if (step == 200) {
                a.Truncate(static_cast<int>(model.size() / 2));
                model.resize(model.size() / 2);
                check(step);
            }
        }
        check(-1);
    }
}

TEST(EntryArrayTest, KeysRemovedAndAddedAgain) {
    EntryArray a;
    std::vector<std::wstring> names;
    for (int i = 0; i < 3000; ++i) {
        const std::wstring n = i % 4 == 0 ? L"k" + std::to_wstring(i) : std::to_wstring(i);
        a.Append(Field(n, Token(Kind::NUMBER, L"1")));
        names.push_back(n);
    }
    unsigned seed = 11;
    std::vector<std::wstring> gone;
    for (int round = 0; round < 6000; ++round) {
        seed = seed * 1103515245u + 12345u;
        if (round % 2 == 0 || gone.empty()) {
            const size_t at = (seed >> 8) % names.size();
            ASSERT_EQ(a.Find(names[at]), static_cast<int>(at));
            a.RemoveAt(static_cast<int>(at));
            gone.push_back(names[at]);
            names.erase(names.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            const size_t g = (seed >> 8) % gone.size();
            ASSERT_EQ(a.Find(gone[g]), -1) << round;
            a.Append(Field(gone[g], Token(Kind::NUMBER, L"2")));
            names.push_back(gone[g]);
            gone.erase(gone.begin() + static_cast<std::ptrdiff_t>(g));
        }
    }
    ASSERT_EQ(a.Count(), static_cast<int>(names.size()));
    for (size_t k = 0; k < names.size(); ++k) ASSERT_EQ(a.Find(names[k]), static_cast<int>(k));
    for (const std::wstring& n : gone) ASSERT_EQ(a.Find(n), -1);
}

// Word keys with integer values are kept by the number of their name, up to
// a limit of names and of length: past it, and for long names, entries keep
// their whole field. Both kinds read back, are found, written in place and
// give their keys' integer readings alike.
TEST(EntryArrayTest, WordKeysPastTheNameLimit) {
    EntryArray a;
    std::vector<std::wstring> names;
    for (int i = 0; i < 70000; ++i) names.push_back(L"w" + std::to_wstring(i) + L"x");
    names.push_back(L"12abc");
    names.push_back(std::wstring(40, L'q'));
    for (size_t k = 0; k < names.size(); ++k)
        a.Append(Field(names[k], Token(Kind::TABLE, std::to_wstring(k), static_cast<int>(k % 97))));
    ASSERT_EQ(a.Count(), static_cast<int>(names.size()));
    for (size_t k = 0; k < names.size(); k += 997) {
        const int i = static_cast<int>(k);
        ASSERT_EQ(a.Find(names[k]), i);
        ASSERT_EQ(a.NameAt(i), names[k]);
        const Field f = a[i];
        ASSERT_EQ(f.value.text, std::to_wstring(k));
        ASSERT_EQ(f.value.row, static_cast<int>(k % 97));
        int32_t held = -1;
        if (a.IntegerValueAt(i, held)) ASSERT_EQ(held, static_cast<int32_t>(k));
    }
    const int last = a.Count() - 1;
    EXPECT_EQ(a.Find(names.back()), last);
    EXPECT_EQ(a.KeyNumberAt(last - 1), 12);
    EXPECT_EQ(a.Find(L"w5x "), -1);
    // Written in place, then by value: every other entry stays as it was.
    a.At(5).value.text = L"five";
    a.SetValueAt(69999, Token(Kind::NUMBER, L"-4"));
    EntryArray copy = a;
    a.SetValueAt(6, Token(Kind::STRING, L"six"));
    EXPECT_EQ(a.ValueAt(5).text, L"five");
    EXPECT_EQ(a.ValueAt(6).text, L"six");
    EXPECT_EQ(copy.ValueAt(6).text, L"6");
    EXPECT_EQ(a.ValueAt(69999).text, L"-4");
    EXPECT_EQ(a.NameAt(69999), names[69999]);
    a.RemoveAt(0);
    EXPECT_EQ(a.Find(names[1]), 0);
    EXPECT_EQ(a.Find(names[0]), -1);
}

// The map of identifiers against a reference map: inserts that keep the
// first value, finds, and removals (in its few places and its slots).
TEST(IntMapTest, AgreesWithAReferenceMap) {
    for (int range : {6, 50, 5000}) {
        IntMap m;
        std::unordered_map<int, int> ref;
        unsigned seed = 3;
        for (int round = 0; round < 20000; ++round) {
            seed = seed * 1103515245u + 12345u;
            const int key = static_cast<int>((seed >> 8) % static_cast<unsigned>(range)) - 2;
            if ((seed >> 4) % 3 == 0) {
                m.Erase(key);
                ref.erase(key);
            } else {
                ASSERT_EQ(m.Insert(key, round), ref.emplace(key, round).second);
            }
            ASSERT_EQ(m.Size(), ref.size());
            const int probe = static_cast<int>((seed >> 16) % static_cast<unsigned>(range)) - 2;
            const int* found = m.Find(probe);
            auto it = ref.find(probe);
            ASSERT_EQ(found != nullptr, it != ref.end());
            if (found) ASSERT_EQ(*found, it->second);
        }
        IntMap moved = std::move(m);
        for (const auto& kv : ref) ASSERT_EQ(*moved.Find(kv.first), kv.second);
        EXPECT_EQ(m.Size(), 0u);
        EXPECT_EQ(m.Find(ref.empty() ? 0 : ref.begin()->first), nullptr);
    }
}
