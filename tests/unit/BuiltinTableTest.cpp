// The built-in table: one row per name, every row runnable once start-up has
// installed the tools' handlers, and the tokenizer reading as built-in names
// exactly the rows marked as words.
#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>

#include "TestSupport.h"
#include "builtins/Internals.h"
#include "frontend/Tokenizer.h"

namespace {

std::string Narrow(const wchar_t* name) { return std::string(name, name + wcslen(name)); }  // names are ASCII

TEST(BuiltinTable, EveryRowHasAHandlerAndANameOfItsOwn) {
    std::set<std::wstring> names;
    int described = 0;
    for (const BuiltinEntry* e = Internals::begin(); e != Internals::end(); ++e) {
        EXPECT_NE(e->handler, nullptr) << "no handler for " << Narrow(e->name);
        EXPECT_TRUE(names.insert(e->name).second) << "a second row named " << Narrow(e->name);
        if (e->description) {
            ++described;
            EXPECT_NE(e->returnType, nullptr);
            EXPECT_TRUE(e->flags & kWord) << "Help would list a name the tokenizer does not read";
        }
    }
    // The catalogue documents the 53 built-in names of the language.
    EXPECT_EQ(described, 53);
}

class BuiltinWords : public FreshState {};

TEST_F(BuiltinWords, TheTokenizerReadsTheWordRowsAsBuiltins) {
    for (const BuiltinEntry* e = Internals::begin(); e != Internals::end(); ++e) {
        loadBuffer.Clear();
        loadRow = 0;
        Load(e->name);
        ASSERT_GE(loadBuffer.Count(), 1);
        const bool builtin = loadBuffer[0].kind == Kind::INTERNALS && loadBuffer[0].text == e->name;
        EXPECT_EQ(builtin, (e->flags & kWord) != 0) << Narrow(e->name);
    }
}

}  // namespace
