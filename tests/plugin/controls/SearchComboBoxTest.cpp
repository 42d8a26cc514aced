// The searching combo box: typing, Backspace, quotes, paste and cut searching through the owner
// or through its own rows, the row limit, looking a value up, Enter on a chosen row, the reload
// of an empty list, and errors of its data set.
#include "ComboFixture.h"

#include "data/DataErrors.h"
#include "vcl/Clipbrd.h"

using namespace combotest;
using namespace vcltest;

namespace {

using Queries = std::vector<std::pair<std::string, int>>;

TEST_F(SearchTest, TypingAsksTheOwnerAndListsTheMatchingRowsWithTheFirstChosen) {
    Type("a0");
    EXPECT_EQ(queries, (Queries{{"a", 0}, {"a0", 0}}));
    EXPECT_EQ(Items(), (std::vector<std::string>{"A01 甲方", "A02 乙方"}));
    EXPECT_EQ(Values(), (std::vector<std::string>{"A01", "A02"}));
    EXPECT_TRUE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), 0);
    // The edit keeps what was typed, the caret after it; nothing is chosen by value yet.
    EXPECT_EQ(box->Text(), "a0");
    EXPECT_EQ(box->SelStart(), 2);
    EXPECT_EQ(box->SelLength(), 0);
    EXPECT_EQ(box->Value(), "");
    // Typing in the middle keeps the caret after the new character.
    box->SetSelStart(1);
    Type("b");
    EXPECT_EQ(box->Text(), "ab0");
    EXPECT_EQ(box->SelStart(), 2);
    EXPECT_EQ(queries.back(), (std::pair<std::string, int>{"ab0", 0}));
}

TEST_F(SearchTest, AtMostViewRecordCountRowsAreListed) {
    server.clear();
    for (int i = 0; i < 250; ++i)
        server.push_back({"K" + std::to_string(1000 + i), "行" + std::to_string(i)});
    const struct { int limit, listed; } cases[] = {{100, 100}, {0, 1}, {-3, 1}, {249, 249}, {300, 250}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.limit);
        box->SetViewRecordCount(k.limit);
        box->SetText("");
        Type("k");
        ASSERT_EQ(box->Items().Count(), k.listed);
        EXPECT_EQ(box->Values().Count(), k.listed);
        EXPECT_EQ(box->Items().Get(k.listed - 1),
                  "K" + std::to_string(999 + k.listed) + " 行" + std::to_string(k.listed - 1));
    }
}

TEST_F(SearchTest, LocalSearchingFiltersItsOwnRowsOnTheListFields) {
    UseLocalRows();
    Type("ab");
    EXPECT_TRUE(queries.empty());
    EXPECT_EQ(box->SearchData()->Filter(), "(CODE like '%ab%') or (NAME like '%ab%')");
    EXPECT_TRUE(box->SearchData()->Filtered());
    EXPECT_EQ(Items(), std::vector<std::string>{"AB1 甲乙"});
    box->ListFields = {"", "NAME"};
    Type("乙"); // "ab乙" matches nothing
    EXPECT_EQ(box->SearchData()->Filter(), "(NAME like '%ab乙%')");
    EXPECT_TRUE(Items().empty());
    // Deleting everything clears the filter and lists the first rows again.
    box->ListFields = {"CODE", "NAME"};
    for (int i = 0; i < 3; ++i)
        PressKey(VK_BACK);
    EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(box->SearchData()->Filter(), "");
    EXPECT_EQ(Items().size(), server.size());
    EXPECT_EQ(box->ItemIndex(), -1); // an empty text chooses nothing
}

TEST_F(SearchTest, PastingSearchesAndAQuoteInThePastedTextIsDoubledInTheFilter) {
    UseLocalRows();
    server.push_back({"Q1", "O'Neil"});
    box->SearchData()->SetRecordset(RowsRecordset(server));
    Clipboard()->SetAsText("o'n");
    PressKey('V', ssCtrl);
    EXPECT_EQ(box->Text(), "o'n");
    EXPECT_EQ(box->SearchData()->Filter(), "(CODE like '%o''n%') or (NAME like '%o''n%')");
    EXPECT_EQ(Items(), std::vector<std::string>{"Q1 O'Neil"});
    EXPECT_EQ(box->ItemIndex(), 0);
    EXPECT_TRUE(box->DroppedDown());
    EXPECT_EQ(box->SelStart(), 3);
}

TEST_F(SearchTest, PasteAsksTheOwnerAndCutOnlyListsAgain) {
    Type("c");
    Clipboard()->SetAsText("01");
    queries.clear();
    PressKey('V', ssCtrl);
    EXPECT_EQ(box->Text(), "c01");
    // The open list follows the new text to the row it begins, whose value is looked up; then the
    // pasted text is searched.
    EXPECT_EQ(queries, (Queries{{"C01", 1}, {"c01", 0}}));
    EXPECT_EQ(Items(), std::vector<std::string>{"C01 其他"});
    EXPECT_EQ(box->SelStart(), 3);
    // Cutting the first two characters: the list is rebuilt from the rows the box holds, without
    // a query; with the selection at the start the whole text stays selected.
    box->SetSelStart(0);
    box->SetSelLength(2);
    queries.clear();
    PressKey('X', ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "c0");
    EXPECT_EQ(box->Text(), "1");
    EXPECT_TRUE(queries.empty());
    EXPECT_EQ(Items(), std::vector<std::string>{"C01 其他"});
    EXPECT_EQ(box->SelLength(), 1);
}

TEST_F(SearchTest, QuotesAreNeverTypedTheyOnlyRemoveTheSelection) {
    const struct {
        const char* key;
        int selStart, selLength;
        const char* text;
        int caret;
    } cases[] = {
        {"'", 1, 1, "ac", 1},
        {"\"", 1, 2, "a", 1},
        {"'", 3, 0, "abc", 3},
        {"\"", 0, 0, "abc", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.key) + " at " + std::to_string(k.selStart));
        box->SetText("abc");
        box->SetSelStart(k.selStart);
        box->SetSelLength(k.selLength);
        queries.clear();
        Type(k.key);
        EXPECT_EQ(box->Text(), k.text);
        EXPECT_EQ(box->SelStart(), k.caret);
        EXPECT_EQ(box->SelLength(), 0);
        EXPECT_EQ(queries, (Queries{{k.text, 0}}));
    }
}

TEST_F(SearchTest, BackspaceDeletesTheSelectionOrTheCharacterBeforeTheCaretAndSearches) {
    const struct {
        int selStart, selLength;
        const char* text;
        int caret;
    } cases[] = {
        {3, 0, "ab", 2},
        {1, 2, "a", 1},
        {0, 0, "abc", 0}, // at the start nothing goes, but the search still runs
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        box->SetText("abc");
        box->SetSelStart(k.selStart);
        box->SetSelLength(k.selLength);
        queries.clear();
        log.clear();
        PressKey(VK_BACK);
        EXPECT_EQ(box->Text(), k.text);
        EXPECT_EQ(box->SelStart(), k.caret);
        EXPECT_EQ(queries, (Queries{{k.text, 0}}));
        EXPECT_EQ(log.front(), "change");
    }
}

TEST_F(SearchTest, ChineseTextIsTypedAndDeletedWholeCharacterByCharacter) {
    server.push_back({"Z01", "账套一"});
    Type("账套");
    EXPECT_EQ(box->Text(), "账套");
    EXPECT_EQ(box->SelStart(), 2);
    EXPECT_EQ(Items(), std::vector<std::string>{"Z01 账套一"});
    PressKey(VK_BACK);
    EXPECT_EQ(box->Text(), "账");
    EXPECT_EQ(box->SelStart(), 1);
    PressKey(VK_BACK);
    EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(queries, (Queries{{"账", 0}, {"账套", 0}, {"账", 0}, {"", 0}}));
    // A continuation byte on its own never reaches the text.
    Type("\xA6");
    EXPECT_EQ(box->Text(), "");
}

TEST_F(SearchTest, EnterCopiesTheChosenRowsTextAndValue) {
    const struct {
        const char* how;
        int downs;
        const char* text;
        const char* value;
    } cases[] = {{"the search's first row", 0, "A01 甲方", "A01"},
                 {"a row chosen with Down", 2, "AB1 甲乙", "AB1"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.how);
        box->SetText("");
        Type("a");
        for (int i = 0; i < k.downs; ++i)
            PressKey(VK_DOWN);
        log.clear();
        PressKey(VK_RETURN);
        EXPECT_EQ(box->Text(), k.text);
        EXPECT_EQ(box->Value(), k.value);
        EXPECT_FALSE(box->DroppedDown());
        EXPECT_EQ(queries.back(), (std::pair<std::string, int>{k.value, 1}));
    }
}

TEST_F(SearchTest, AssigningAValueLooksItUpAndPutsAnUnlistedRowOnTop) {
    Type("b");
    ASSERT_EQ(Items(), (std::vector<std::string>{"B01 丙方", "AB1 甲乙"}));
    queries.clear();
    log.clear();
    box->SetValue("C01");
    EXPECT_EQ(queries, (Queries{{"C01", 1}}));
    EXPECT_EQ(Items(), (std::vector<std::string>{"C01 其他", "B01 丙方", "AB1 甲乙"}));
    EXPECT_EQ(Values(), (std::vector<std::string>{"C01", "B01", "AB1"}));
    EXPECT_EQ(box->ItemIndex(), 0);
    EXPECT_EQ(box->Text(), "C01 其他");
    EXPECT_EQ(box->Value(), "C01");
    EXPECT_EQ(log, Log{"change"});
    // A listed value is chosen where it stands; an empty one keeps the choice; an unknown one too.
    box->SetValue("ab1");
    EXPECT_EQ(box->ItemIndex(), 0); // key values compare exactly: no row has "ab1"
    box->SetValue("AB1");
    EXPECT_EQ(box->ItemIndex(), 2);
    EXPECT_EQ(box->Items().Count(), 3);
    box->SetValue("");
    box->SetValue("ZZZ");
    EXPECT_EQ(box->Value(), "AB1");
}

TEST_F(SearchTest, LocalValueAssignmentsWaitForTheSourceToBeReady) {
    UseLocalRows();
    const struct {
        int ready;
        bool rows;
        int index;
    } cases[] = {{0, true, -1}, {1, false, -1}, {1, true, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.ready);
        box->Clear();
        box->SearchData()->SetRecordset(RowsRecordset(k.rows ? server : std::vector<Row>{}));
        box->SourceReady = k.ready;
        box->SetValue("B01");
        EXPECT_EQ(box->ItemIndex(), k.index);
        EXPECT_EQ(box->Value(), k.index < 0 ? "" : "B01");
    }
    EXPECT_TRUE(queries.empty());
}

TEST_F(SearchTest, TypingAWholeCaptionChoosesItsValueWhenTheListIsRebuilt) {
    server.push_back({"X9", "Other"});
    box->ListFields = {"NAME"};
    Type("othe");
    EXPECT_EQ(box->Value(), "");
    Type("r"); // the caption, but for letter case
    EXPECT_EQ(queries.back(), (std::pair<std::string, int>{"X9", 1}));
    EXPECT_EQ(box->Value(), "X9");
    EXPECT_EQ(box->Text(), "other");
}

TEST_F(SearchTest, OpeningAnEmptyListAfterASearchListsTheFirstRowsAgain) {
    UseLocalRows();
    Type("zz");
    EXPECT_TRUE(Items().empty());
    // The search's own opening kept the empty result.
    EXPECT_TRUE(box->DroppedDown());
    PressKey(VK_ESCAPE);
    ASSERT_FALSE(box->DroppedDown());
    Type("z"); // the list opens again for a text that matches nothing: it stays empty
    EXPECT_TRUE(box->DroppedDown());
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(box->ItemIndex(), -1);
    PressKey(VK_ESCAPE);
    PressKey(VK_F4);
    EXPECT_TRUE(box->DroppedDown());
    EXPECT_EQ(box->SearchData()->Filter(), "");
    EXPECT_EQ(Items().size(), server.size());
    EXPECT_EQ(box->Text(), "zzz");
}

TEST_F(SearchTest, ErrorsOfTheRowsReachTheCallerAndLeaveTheBoxUsable) {
    UseLocalRows();
    box->ListFields = {"CODE", "MISSING"};
    EXPECT_THROW(box->LoadItems("a"), ERecordsetError);
    box->ListFields = {"CODE"};
    box->KeyField = "MISSING";
    EXPECT_THROW(box->LoadItems("a"), EDatabaseError);
    EXPECT_TRUE(Items().empty());
    // Typed, the error goes to the application's handler; the box still searches and notifies.
    Type("a");
    EXPECT_FALSE(app.Messages().empty());
    box->KeyField = "CODE";
    log.clear();
    PressKey(VK_BACK);
    EXPECT_EQ(log.front(), "change");
    EXPECT_EQ(Items().size(), server.size());
    box->SetValue("C01");
    EXPECT_EQ(box->Value(), "C01");
}

TEST_F(SearchTest, OtherStylesLeaveTypingToTheFramework) {
    box->SetStyle(csDropDownList);
    box->SetValue("B01");
    ASSERT_EQ(box->Value(), "B01");
    queries.clear();
    Type("x");
    EXPECT_TRUE(queries.empty());
    EXPECT_EQ(box->Value(), "B01");
}

} // namespace
