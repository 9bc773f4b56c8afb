// Block scans: where SkipToEnd and SkipToBranch stop, and the missing "end".
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "frontend/BlockScan.h"
#include "frontend/Tokenizer.h"
#include "support/Errors.h"

namespace {

// Loads small scripts as records and checks where a forward scan comes to rest. Script puts the
// position on the first record, a scan moves it, and Here reads it back as text and row, so one
// string shows both the record and its line. Nested blocks have to be passed over whole. When the
// records run out first, the scan prints an error and throws.
class BlockScanTest : public WithContainer {
protected:
    // Loads text into the component and stands on the first record.
    void Script(const wchar_t* text) {
        // Rows count on from loadRow, so zero makes the first line of the text row 1.
        loadBuffer.Clear();
        loadRow = 0;
        Load(text);
        ReplaceRecords(std::move(loadBuffer));
        SetPosition(0);
    }
    // The record the position stands on, as "text@row".
    static std::wstring Here() {
        Token t = CurrentRecord();
        return t.text + L"@" + std::to_wstring(t.row);
    }
};

TEST_F(BlockScanTest, WhereTheScansStop) {
    struct Case {
        const char* name;
        const wchar_t* text;
        bool branch;  // SkipToBranch, else SkipToEnd
        int answer;   // of SkipToBranch
        const wchar_t* stop;
    };
    const Case cases[] = {
        {"nested loop before else", L"if x then\nwhile y do\nend\nelse\nend", true, 2, L"else@4"},
        {"nested elseif passed over", L"if a then\nif b then\nelseif c then\nend\nelseif d then\nend", true,
         1, L"elseif@5"},
        {"no branch: the end", L"if a then\nx = 1\nend", true, 3, L"end@3"},
        {"words that begin with keywords", L"if x then\niff = 1\nending = 2\nend", true, 3, L"end@4"},
        {"end skips branches of its level", L"if a then\nelseif b then\nelse\nend", false, 0, L"end@4"},
        {"nested blocks of every kind",
         L"while a do\nfor i = 1, 2 do\nend\nforeach k, v in t do\nend\nfunction f()\nend\nif b then\nend\nend",
         false, 0, L"end@10"},
        {"the starting keyword is not counted", L"else\nx = 1\nend\nend", false, 0, L"end@3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script(c.text);
        if (c.branch) {
            // The answer tells which keyword stopped the scan: 1 for elseif, 2 for else, 3 for
            // end. The 0 in the SkipToEnd cases is never compared.
            EXPECT_EQ(SkipToBranch(), c.answer);
        } else {
            SkipToEnd();
        }
        EXPECT_EQ(Here(), c.stop);
    }
}

TEST_F(BlockScanTest, MissingEndIsReportedAtTheStartRow) {
    for (bool branch : {false, true}) {
        SCOPED_TRACE(branch);
        // Loaded anew in each pass, because the scan before has moved the position.
        Script(L"x = 1\nfunction f()\nif a then\nend\ny = 2");
        // Records 0 to 3 are x, =, 1 and the end of line. The only "end" closes the inner if, so
        // the function has none left.
        SetPosition(4);  // "function"
        ASSERT_EQ(Here(), L"function@2");
        CapturedOutput out;
        if (branch) {
            EXPECT_THROW(SkipToBranch(), InterpreterSyntaxError);
        } else {
            EXPECT_THROW(SkipToEnd(), InterpreterSyntaxError);
        }
        EXPECT_EQ(out.Text(), "エラー [2] endがありません。\n");
    }
}

}  // namespace
