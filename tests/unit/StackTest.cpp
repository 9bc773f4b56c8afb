// The evaluation stack: frame operations of StackComponent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Stack.h"

namespace {

// The tests drive a stack of frames, each a list of entries, through pushes, pops, merges and
// removals. Raising opens a new frame, registering adds to the top one, and the first entry of a
// frame, its head, decides how the frame is treated. After each step the whole stack is usually
// turned into one line of text and compared, so a change in a lower frame shows as well. Each test
// builds its own stack, and its steps build on each other in order.
StackEntry E(int kind, const wchar_t* text, int tokenKind = Kind::TOKEN) {
    return StackEntry(kind, Token(tokenKind, text));
}

// The frames as "KIND:text,KIND:text / ..." from the bottom up.
std::wstring Frames(StackComponent& s) {
    // Only the entry kind and the token text are written out; token kinds and rows do not show
    // here, so tests that care about them check them separately.
    std::wstring out;
    for (int f = 0; f < s.FrameCount(); ++f) {
        if (f) out += L" / ";
        const StackArray& frame = s.FrameAt(f);
        for (int i = 0; i < frame.Count(); ++i) {
            if (i) out += L",";
            out += std::wstring(StackKindName(frame[i].kind)) + L":" + frame[i].token.text;
        }
    }
    return out;
}

TEST(StackTest, RaiseLastStacks2MovesTheLastOperand) {
    StackComponent s;
    s.RaiseLastStacks(E(STK_ASSIGN, L"x"));
    s.RegistStack(STK_VALUE, Token(Kind::NUMBER, L"1"));
    // The last entry of the top frame, the value 1, moves into the new frame behind the operator,
    // so an operand already pushed becomes the operator's left side. The frame below keeps only x.
    s.RaiseLastStacks2(E(STK_OPERATOR, L"+", Kind::OPERATOR));
    EXPECT_EQ(Frames(s), L"STK_ASSIGN:x / STK_OPERATOR:+,STK_VALUE:1");
    EXPECT_EQ(s.HeadKind(), STK_OPERATOR);
    // The moved operand keeps its token kind, which the dump does not show.
    EXPECT_EQ(s.Top()[1].token.kind, Kind::NUMBER);
}

TEST(StackTest, DeleteLastStack) {
    StackComponent s;
    s.RaiseLastStacks(E(STK_ASSIGN, L"x"));
    s.RaiseLastStacks(E(STK_PAREN, L"("));
    s.RegistStack(STK_VALUE, Token(Kind::NUMBER, L"2"));
    s.DeleteLastStack();  // two entries: only the last goes
    EXPECT_EQ(Frames(s), L"STK_ASSIGN:x / STK_PAREN:(");
    s.DeleteLastStack();  // one entry: the frame goes
    EXPECT_EQ(Frames(s), L"STK_ASSIGN:x");
    s.DeleteLastStack();
    EXPECT_EQ(s.FrameCount(), 0);
    // With no frames left, the queries answer -1 or false, so these may be called on an empty
    // stack.
    EXPECT_EQ(s.TopIndex(), -1);
    EXPECT_EQ(s.HeadKind(), -1);
    EXPECT_FALSE(s.AcceptsValues());
    s.DeleteLastStack();  // nothing left: no change
    EXPECT_EQ(s.FrameCount(), 0);
}

TEST(StackTest, RegistStackListOpensOrExtendsTheTopFrame) {
    StackComponent s;
    // The stack has no frame yet, so the list opens one and its first entry, the call, becomes the
    // head. The second list finds a frame and is appended to it.
    s.RegistStack(std::vector<StackEntry>{E(STK_CALL, L"f"), E(STK_VALUE, L"1")});
    EXPECT_EQ(Frames(s), L"STK_CALL:f,STK_VALUE:1");
    s.RegistStack(std::vector<StackEntry>{E(STK_VALUE, L"2"), E(STK_VALUE, L"3")});
    EXPECT_EQ(Frames(s), L"STK_CALL:f,STK_VALUE:1,STK_VALUE:2,STK_VALUE:3");
}

TEST(StackTest, DecreaseLastStacks) {
    struct Case {
        const char* name;
        std::vector<StackEntry> below;  // empty: no frame below
        const wchar_t* after;
    };
    const std::vector<StackEntry> top = {E(STK_TABLE_NEW, L"{"), E(STK_VALUE, L"7")};
    // What happens to the top frame's entries depends on what lies below: an ordinary frame takes
    // them over at its end, a frame headed by STK_FRAME does not, and with no frame below they are
    // lost.
    const Case cases[] = {
        {"merges into the frame below", {E(STK_ASSIGN, L"t")},
         L"STK_ASSIGN:t,STK_TABLE_NEW:{,STK_VALUE:7"},
        {"base frame below keeps its entries", {E(STK_FRAME, L"f"), E(STK_POSITION, L"3")},
         L"STK_FRAME:f,STK_POSITION:3"},
        {"nothing below drops the entries", {}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StackComponent s;
        // Skipped for the empty case, so that the stack starts with no frame at all.
        if (!c.below.empty()) s.RegistStack(c.below);
        s.RaiseLastStacks(top[0]);
        s.RegistStack(top[1].kind, top[1].token);
        s.DecreaseLastStacks();
        EXPECT_EQ(Frames(s), c.after);
    }
}

TEST(StackTest, RemoveAndDeleteEntries) {
    StackComponent s;
    s.RegistStack(std::vector<StackEntry>{E(STK_CALL, L"f"), E(STK_PARAMS, L"p"), E(STK_RETURN, L"r"),
                                          E(STK_POSITION, L"9")});
    // The argument is a number of entries taken from the front, not a position: f and p go, and r
    // becomes the new head.
    s.RemoveStack(2);
    EXPECT_EQ(Frames(s), L"STK_RETURN:r,STK_POSITION:9");
    // Asking for five of two entries removes none, rather than as many as there are.
    s.RemoveStack(5);  // beyond the end: nothing removed
    EXPECT_EQ(Frames(s), L"STK_RETURN:r,STK_POSITION:9");
    // The arguments are start and count, so this takes the second entry. The same call repeated
    // below finds start 1 past the end of a one-entry frame.
    s.DeleteStacks(1, 1, s.Top());
    EXPECT_EQ(Frames(s), L"STK_RETURN:r");
    s.DeleteStacks(1, 1, s.Top());  // bad start: nothing removed
    EXPECT_EQ(Frames(s), L"STK_RETURN:r");
}

TEST(StackTest, HeadQueries) {
    StackComponent s;
    s.RaiseLastStacks(E(STK_FRAME, L"f"));
    EXPECT_TRUE(s.HeadIs(STK_FRAME));
    // A frame headed by STK_FRAME takes no values, while a table constructor does.
    EXPECT_FALSE(s.AcceptsValues());
    s.RaiseLastStacks(E(STK_TABLE_NEW, L"{"));
    EXPECT_TRUE(s.AcceptsValues());
    s.RegistStack(STK_TABLE_NEW_KEY, Token(Kind::TOKEN, L"k"));
    // A key alone is not yet an element; it becomes pending once its value follows.
    EXPECT_FALSE(s.ConstructorHasPendingElement());
    s.RegistStack(STK_VALUE, Token(Kind::NUMBER, L"1"));
    EXPECT_TRUE(s.ConstructorHasPendingElement());
}

TEST(StackTest, CopiesAreIndependent) {
    StackComponent a;
    a.RaiseLastStacks(E(STK_ASSIGN, L"x"));
    StackComponent b = a;
    b.RegistStack(STK_VALUE, Token(Kind::NUMBER, L"1"));
    b.RaiseLastStacks(E(STK_PAREN, L"("));
    // Both the entry added to the shared-looking first frame and the new frame must stay in the
    // copy.
    EXPECT_EQ(Frames(a), L"STK_ASSIGN:x");
    EXPECT_EQ(Frames(b), L"STK_ASSIGN:x,STK_VALUE:1 / STK_PAREN:(");
}

// A frame popped and pushed again writes over the entries it had: every
// new entry must read exactly as written, whatever text (longer, shorter,
// kind, row) stood in its place before, and copies and removals see only
// the entries in use.
TEST(StackTest, ReusedEntriesReadAsWritten) {
    struct Case {
        const char* name;
        std::vector<const wchar_t*> before;  // texts of the frame popped first
        std::vector<const wchar_t*> after;   // texts pushed in its place
    };
    const Case cases[] = {
        {"long over short", {L"+", L"1"}, {L"1234567", L"-2147483648"}},
        {"short over long", {L"1234567", L"-2147483648", L"99999"}, {L"7", L""}},
        {"same length", {L"12345", L"abcde"}, {L"54321", L"edcba"}},
        {"fewer entries", {L"100000", L"200000", L"300000"}, {L"x"}},
        {"more entries", {L"1"}, {L"1000", L"20000", L"300000", L"4000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StackComponent s;
        s.RaiseLastStacks(E(STK_ASSIGN, L"base"));
        // The frame to be popped uses other token kinds and rows (3 and 5) than its replacement (8
        // and 9), so anything left over in a reused entry can be recognised.
        s.RaiseLastStacks(STK_OPERATOR, Token(Kind::OPERATOR, L"+", 3));
        for (const wchar_t* t : c.before) s.RegistStack(STK_VALUE, Token(Kind::STRING, t, 5));
        // This drops the whole top frame at once, where DeleteLastStack would take one entry; the
        // base frame stays.
        s.DeleteLastStacks();
        s.RaiseLastStacks(STK_PAREN, Token(Kind::KEYWORD, L"(", 8));
        std::wstring expect = L"STK_ASSIGN:base / STK_PAREN:(";
        for (const wchar_t* t : c.after) {
            // PushValue adds an entry of kind STK_VALUE to the top frame, as the expected text
            // shows.
            s.PushValue(Token(Kind::NUMBER, t, 9));
            expect += std::wstring(L",STK_VALUE:") + t;
        }
        EXPECT_EQ(Frames(s), expect);
        const StackArray& top = s.Top();
        EXPECT_EQ(top.Head().token.kind, Kind::KEYWORD);
        EXPECT_EQ(top.Head().token.row, 8);
        // Starts at 1 because entry 0 is the parenthesis, checked just above.
        for (int i = 1; i < top.Count(); ++i) {
            EXPECT_EQ(top[i].token.kind, Kind::NUMBER);
            EXPECT_EQ(top[i].token.row, 9);
        }
        // A copy and a removal see only the entries in use.
        StackComponent copy = s;
        EXPECT_EQ(Frames(copy), expect);
        // Removing the head moves the values down one place, so the first of them now has no comma
        // before it.
        s.DeleteStacks(0, 1, s.Top());
        std::wstring rest = L"STK_ASSIGN:base / ";
        for (size_t i = 0; i < c.after.size(); ++i)
            rest += std::wstring(i ? L"," : L"") + L"STK_VALUE:" + c.after[i];
        EXPECT_EQ(Frames(s), rest);
        // In the case with fewer entries the popped frame held four and one value is left now, so
        // a count of leftovers would show here.
        EXPECT_EQ(s.Top().Items().ToVector().size(), c.after.size());
    }
}

}  // namespace
