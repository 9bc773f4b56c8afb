// The decoded form: statement kinds, block jumps against the plain block
// scans, call sites, names, and its renewal whenever records change.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "engine/Code.h"
#include "engine/Operators.h"
#include "frontend/BlockScan.h"
#include "frontend/Tokenizer.h"
#include "support/Errors.h"

namespace {

const char* KindName(int k) {
    static const char* const names[] = {"-",      "empty",    "local",  "global", "localfn", "globalfn",
                                        "assign", "tablewr",  "call",   "builtin", "if",     "elseif",
                                        "else",   "end",      "while",  "for",    "foreach", "break",
                                        "continue", "return", "group",  "other"};
    return k >= 0 && k <= Code::S_OTHER ? names[k] : "?";
}

class CodeTest : public WithContainer {
protected:
    static SrcArray Loaded(const wchar_t* text) {
        loadBuffer.Clear();
        loadRow = 0;
        Load(text);
        SrcArray records = std::move(loadBuffer);
        loadBuffer.Clear();
        return records;
    }
    void Script(const wchar_t* text) {
        ReplaceRecords(Loaded(text));
        SetPosition(0);
    }
    // The statement kinds of the current component, each as "row:kind".
    static std::string Kinds() {
        const Code::Decoded& d = Code::Current();
        const auto& records = Components::CurrentComponent().records;
        std::string out;
        for (int i = 0; i < d.Count(); ++i) {
            const int k = d.statement[static_cast<size_t>(i)];
            if (k == Code::S_NONE) continue;
            if (!out.empty()) out += ' ';
            out += std::to_string(records[i].row) + ":" + KindName(k);
        }
        return out;
    }
    static std::wstring TextAt(int i) { return Components::CurrentComponent().records[i].text; }
    // Position of the n-th (from 0) record spelled w.
    static int Find(const wchar_t* w, int n = 0) {
        const auto& records = Components::CurrentComponent().records;
        for (int i = 0; i < records.Count(); ++i)
            if (records[i].text == w && n-- == 0) return i;
        return -1;
    }
};

TEST_F(CodeTest, StatementKindsOfEveryForm) {
    struct Case {
        const wchar_t* text;
        const char* kinds;
    };
    const Case cases[] = {
        {L"local a = 1\nlocal b\nglobal c = 2\nglobal d", "1:local 2:local 3:global 4:global"},
        {L"local function f(x)\nreturn x, 1\nend\nglobal function g()\nend",
         "1:localfn 2:return 3:end 4:globalfn 5:end"},
        {L"a = 1\nG::b = 2\nt[1] = 3\nt.x.y = 4\nt[1]\nf(1)\nPrint(a)\n\n",
         "1:assign 2:assign 3:tablewr 4:tablewr 5:other 6:call 7:builtin 8:empty"},
        {L"if a then\nelseif b then\nelse\nend", "1:if 2:elseif 3:else 4:end"},
        {L"while a do\nbreak\nend\nfor i = 1, 2 do\ncontinue\nend\nforeach k, v in t do\nend",
         "1:while 2:break 3:end 4:for 5:continue 6:end 7:foreach 8:end"},
        {L"[G]\n[G]+\n[G]-", "1:group 2:group 3:group"},
        // Statements after then, do and else on one line.
        {L"if a then b = 1 else f() end\nwhile x do break end", "1:if 1:assign 1:call 2:while 2:break"},
        // A constructor left open continues the statement on the next lines.
        {L"t = {1,\n2,\n3}\nthen", "1:assign 4:other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kinds);
        Script(c.text);
        EXPECT_EQ(Kinds(), c.kinds);
    }
}

// Every start record of every script: the decoded landing, answer and
// error line are those of the plain scan over the records.
TEST_F(CodeTest, JumpsLandWhereTheScansStop) {
    const wchar_t* scripts[] = {
        L"if x then\nwhile y do\nend\nelse\nend",
        L"if a then\nif b then\nelseif c then\nend\nelseif d then\nend",
        L"if x then\niff = 1\nending = 2\nend",
        L"while a do\nfor i = 1, 2 do\nend\nforeach k, v in t do\nend\nfunction f()\nend\nif b then\nend\nend",
        L"else\nx = 1\nend\nend",
        L"x = 1\nfunction f()\nif a then\nend\ny = 2",
        L"end\nend\nif a then\nelse\nelseif b then\nend\nend",
    };
    for (const wchar_t* text : scripts) {
        Script(text);
        const int count = Components::CurrentComponent().records.Count();
        for (int start = 0; start < count; ++start) {
            for (bool branch : {false, true}) {
                SCOPED_TRACE(testing::Message() << "start " << start << (branch ? " branch" : " end"));
                int answer = 0, expectedAnswer = 0;
                std::string out, expectedOut;
                bool threw = false, expectedThrew = false;
                SetPosition(start);
                {
                    CapturedOutput o;
                    try {
                        if (branch) expectedAnswer = SkipToBranch();
                        else SkipToEnd();
                    } catch (const InterpreterSyntaxError&) {
                        expectedThrew = true;
                    }
                    expectedOut = o.Text();
                }
                const int expectedPosition = GetPosition();
                SetPosition(start);
                EXPECT_EQ(Code::Landing(branch) == Code::kRunsOff, expectedThrew);
                {
                    CapturedOutput o;
                    try {
                        if (branch) answer = Code::SkipToBranch();
                        else Code::SkipToEnd();
                    } catch (const InterpreterSyntaxError&) {
                        threw = true;
                    }
                    out = o.Text();
                }
                EXPECT_EQ(threw, expectedThrew);
                EXPECT_EQ(out, expectedOut);
                EXPECT_EQ(answer, expectedAnswer);
                EXPECT_EQ(GetPosition(), expectedPosition);
            }
        }
    }
}

TEST_F(CodeTest, PartnersAndCallSites) {
    Script(L"local function f(n)\nwhile n do\nif n then\nbreak\nend\nend\nreturn g(n, (1))\nend\nPrint(f(1))");
    const Code::Decoded& d = Code::Current();
    const std::vector<int32_t>& names = Code::Names(d);
    const auto partner = [&](int i) { return d.partner[static_cast<size_t>(i)]; };
    const int function = Find(L"function"), loop = Find(L"while"), branch = Find(L"if");
    const int brk = Find(L"break");
    EXPECT_EQ(partner(function), Find(L"end", 2));
    EXPECT_EQ(partner(Find(L"end", 2)), function);
    EXPECT_EQ(partner(loop), Find(L"end", 1));
    EXPECT_EQ(partner(branch), Find(L"end", 0));
    EXPECT_EQ(partner(brk), loop);  // the loop, not the if around it
    ASSERT_EQ(d.sites.size(), 4u);  // f(, g(, Print(, f(
    const Code::Site& g = d.sites[static_cast<size_t>(d.siteAt[static_cast<size_t>(Find(L"g"))])];
    EXPECT_EQ(Code::NameText(g.callee), L"g");
    EXPECT_FALSE(g.builtin);
    EXPECT_EQ(TextAt(g.close), L")");
    EXPECT_EQ(g.close, Find(L")", 2));  // past the inner "(1)"
    const Code::Site& print = d.sites[static_cast<size_t>(d.siteAt[static_cast<size_t>(Find(L"Print"))])];
    EXPECT_TRUE(print.builtin);
    EXPECT_EQ(print.close, Find(L")", 4));
    // One code per name, wherever it stands.
    EXPECT_EQ(names[static_cast<size_t>(Find(L"n", 0))], names[static_cast<size_t>(Find(L"n", 3))]);
    EXPECT_NE(names[static_cast<size_t>(Find(L"n"))], names[static_cast<size_t>(Find(L"f"))]);
    EXPECT_EQ(Code::NameText(names[static_cast<size_t>(Find(L"Print"))]), L"Print");
}

// Every statement word, separator and operator has its own code; names,
// values and a TOKEN spelled like a word have none.
TEST_F(CodeTest, WordCodes) {
    Script(L"local global function foreach in for do elseif else if then while end return break continue\n"
           L"a :: b , ( ) { } [ ] .. . = + - * / % < > <= >= == ~= and or xor not\n"
           L"iff 1 \"end\"");
    const Code::Decoded& d = Code::Current();
    const auto& records = Components::CurrentComponent().records;
    std::vector<int> codes;
    for (int i = 0; i < d.Count(); ++i)
        if (records[i].kind != Kind::EOL) codes.push_back(d.word[static_cast<size_t>(i)]);
    std::vector<int> expected;
    for (int w = Code::W_LOCAL; w <= Code::W_CONTINUE; ++w) expected.push_back(w);
    expected.push_back(Code::W_NONE);  // a
    for (int w = Code::K_GROUP; w <= Code::O_ASSIGN; ++w) {
        expected.push_back(w);
        if (w == Code::K_GROUP) expected.push_back(Code::W_NONE);  // b
    }
    const int ops[] = {Engine::OP_ADD, Engine::OP_SUB, Engine::OP_MUL, Engine::OP_DIV, Engine::OP_MOD,
                       Engine::OP_LT,  Engine::OP_GT,  Engine::OP_LE,  Engine::OP_GE,  Engine::OP_EQ,
                       Engine::OP_NE,  Engine::OP_AND, Engine::OP_OR,  Engine::OP_XOR, Engine::OP_NOT};
    for (int op : ops) expected.push_back(Code::OP_FIRST + op);
    for (int k = 0; k < 3; ++k) expected.push_back(Code::W_NONE);
    EXPECT_EQ(codes, expected);
}

// The decoded form follows every change of records: replaced, appended
// (injected text), truncated, another component pushed, restored.
TEST_F(CodeTest, RenewedWhenRecordsChange) {
    Script(L"a = 1");
    EXPECT_EQ(Kinds(), "1:assign");
    Script(L"if a then\nend");
    EXPECT_EQ(Kinds(), "1:if 2:end");
    const int before = Components::CurrentComponent().records.Count();
    EXPECT_GE(Code::Landing(false), 0);
    AppendRecords(Loaded(L"f()"));
    EXPECT_EQ(Kinds(), "1:if 2:end 1:call");
    TruncateRecords(before);
    EXPECT_EQ(Kinds(), "1:if 2:end");
    // Dropping the "end": a scan from the if runs off the end now.
    TruncateRecords(Find(L"end"));
    SetPosition(0);
    EXPECT_EQ(Code::Landing(false), Code::kRunsOff);

    SaveComponents();
    const int first = currentComponent;
    PushComponent(0, L"other");
    ReplaceRecords(Loaded(L"while x do\nend"));
    EXPECT_EQ(Kinds(), "1:while 2:end");
    currentComponent = first;
    EXPECT_EQ(Kinds(), "1:if");
    RestoreComponents();
    EXPECT_EQ(Kinds(), "1:if");
}

// A component whose records did not change keeps its decoded form when
// others change; what the fast paths remember at its call sites goes with
// any change of records, and restored copies of records are decoded afresh.
TEST_F(CodeTest, OnlyTheChangedComponentIsDecodedAgain) {
    Script(L"f(1)\ng(2)");
    const int first = currentComponent;
    const Code::Decoded* kept = &Code::Current();
    ASSERT_EQ(kept->sites.size(), 2u);
    kept->sites[0].memo = std::make_shared<int>(7);

    PushComponent(0, L"other");
    ReplaceRecords(Loaded(L"while x do\nend"));
    EXPECT_EQ(Kinds(), "1:while 2:end");
    currentComponent = first;
    EXPECT_EQ(&Code::Current(), kept);
    EXPECT_EQ(Kinds(), "1:call 2:call");
    EXPECT_EQ(Code::Current().sites[0].memo, nullptr);

    // Within one epoch, switching components keeps the memos.
    Code::Current().sites[1].memo = std::make_shared<int>(8);
    currentComponent = first + 1;
    EXPECT_EQ(Kinds(), "1:while 2:end");
    currentComponent = first;
    EXPECT_NE(Code::Current().sites[1].memo, nullptr);

    const unsigned long long version = Code::Current().version;
    SaveComponents();
    RestoreComponents();
    currentComponent = first;
    EXPECT_NE(Code::Current().version, version);
    EXPECT_EQ(Code::Current().sites[1].memo, nullptr);
    EXPECT_EQ(Kinds(), "1:call 2:call");
}

}  // namespace
