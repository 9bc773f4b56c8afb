// Loaded scripts: the component list and moving through a component's records.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "frontend/Tokenizer.h"

namespace {

// Checks the component list and the cursor over the current component's records. Pushing a
// component makes it current, and the record calls then work on that one. Reads outside the
// records give an empty NIL token, and cuts outside them change nothing. Row numbers carry on
// across appended text only because the caller passes the last row to Records.
class ComponentsTest : public FreshState {
protected:
    static SrcArray Records(const wchar_t* text, int startRow = 0) {
        loadBuffer.Clear();
        loadRow = startRow;
        Load(text);
        // Copied before the shared buffer is cleared, so the caller's records don't depend on the
        // next load.
        SrcArray out = loadBuffer;
        loadBuffer.Clear();
        return out;
    }
};

TEST_F(ComponentsTest, PushFindAndSelect) {
    PushComponent(0, L"a.txt");
    PushComponent(6, L"b.txt");
    PushComponent(1, L"a.txt");
    EXPECT_EQ(currentComponent, 2);
    EXPECT_EQ(Components::List()[0].parent, -1);
    // The parent is the component that was current at the push: index 1 here, and -1 for the first
    // one.
    EXPECT_EQ(Components::List()[2].parent, 1);
    EXPECT_EQ(FindComponent(L"a.txt"), 2);  // the latest of equal paths
    EXPECT_EQ(FindComponent(L"A.txt"), -1);
    SelectComponent(L"b.txt");
    EXPECT_EQ(currentComponent, 1);
    // The run mode belongs to the component, so selecting b.txt brings back the 6 it was pushed
    // with.
    EXPECT_EQ(GetRunMode(), 6);
    EXPECT_EQ(GetPathAt(0), L"a.txt");
    EXPECT_EQ(GetPathAt(3), L"");

    SaveComponents();
    ResetComponents();
    EXPECT_EQ(currentComponent, -1);
    EXPECT_TRUE(AtEnd());
    RestoreComponents();
    EXPECT_EQ(Components::List().size(), 3u);
    EXPECT_EQ(currentComponent, 1);
    RestoreComponents();  // the kept copy was emptied by the first restore
    EXPECT_EQ(Components::List().size(), 0u);
    EXPECT_EQ(currentComponent, -1);
}

TEST_F(ComponentsTest, PositionAndRecords) {
    PushComponent(0, L"t.txt");
    ReplaceRecords(Records(L"x = 1\ny"));  // x = 1 EOL y EOL
    EXPECT_EQ(LastRow(), 2);
    Advance(2);
    EXPECT_EQ(CurrentRecord().text, L"1");
    EXPECT_EQ(Peek(2).text, L"y");
    // Position 2 plus 4 is index 6, one past the last of the six records.
    const Token& beyond = Peek(4);
    EXPECT_EQ(beyond.kind, Kind::NIL);
    EXPECT_EQ(beyond.text, L"");
    EXPECT_EQ(beyond.row, 0);
    StepBack();
    EXPECT_EQ(GetPosition(), 1);
    EXPECT_EQ(RecordAt(4).text, L"y");
    EXPECT_EQ(RecordAt(6).kind, Kind::NIL);
    SetPosition(6);
    EXPECT_TRUE(AtEnd());

    // Appended records continue the rows; truncating removes them again.
    AppendRecords(Records(L"z", LastRow()));
    EXPECT_EQ(Components::CurrentComponent().records.Count(), 8);
    EXPECT_EQ(RecordAt(6).row, 3);
    // A length above the count of 8 must not grow the array.
    TruncateRecords(9);
    EXPECT_EQ(Components::CurrentComponent().records.Count(), 8);
    TruncateRecords(6);
    EXPECT_EQ(Components::CurrentComponent().records.Count(), 6);
    EXPECT_EQ(LastRow(), 2);
}

TEST_F(ComponentsTest, SrcArrayRemoveAt) {
    SrcArray a = Records(L"a b c");  // a b c EOL
    // With four records the valid indexes are 0 to 3, so both of these calls are ignored.
    a.RemoveAt(4, 1);
    a.RemoveAt(-1, 1);
    EXPECT_EQ(a.Count(), 4);
    a.RemoveAt(1, 2);
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a[0].text, L"a");
    EXPECT_EQ(a[1].kind, Kind::EOL);
}

}  // namespace
