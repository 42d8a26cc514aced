// Delimited and plain text splitting and joining, and string lists: editing, objects, names and
// values, assigning, sorting, nested update notifications and owned objects.
#include <gtest/gtest.h>

#include "rtl/Classes.h"

namespace {

using Items = std::vector<std::string>;

TEST(DelimitedText, SplitsAsTheFrameworkDoes) {
    const struct {
        const char* text;
        // One byte is enough even for Chinese text: the bytes of a multi-byte UTF-8 character are
        // all 0x80 or above, so an ASCII delimiter cannot match inside one.
        char delimiter;
        Items items;
    } cases[] = {
        {"width=200;title=账套;align=left", ';', {"width=200", "title=账套", "align=left"}},
        {"a,b;c", ';', {"a,b", "c"}}, // "," inside a ";" list
        {"a,b;c", ',', {"a", "b;c"}},
        {"  \t a;b", ';', {"a", "b"}}, // leading blanks and controls skipped
        {"title=开始 日期;width=80", ';', {"title=开始", "日期", "width=80"}}, // a blank ends an item
        {"a ;  b", ';', {"a", "b"}},                                           // blanks around the separator
        {"a;;b", ';', {"a", "", "b"}},
        {";a", ';', {"", "a"}},
        {"a;", ';', {"a", ""}}, // a trailing separator adds an empty item
        {"a; ", ';', {"a"}},    // ... only when it is the very last character
        {";", ';', {"", ""}},
        {"", ';', {}},
        {"   ", ';', {}},
        {"\"a b\";c", ';', {"a b", "c"}},                   // quotes keep blanks
        {"\"say \"\"hi\"\"\",x", ',', {"say \"hi\"", "x"}}, // doubled quotes
        {"\"\"", ',', {""}},
        {"\"a\"b,c", ',', {"a", "b", "c"}},              // text after the closing quote is a new item
        {"\"open", ',', {"open"}},                       // missing closing quote: to the end
        {"x=\"账;套\";y", ';', {"x=\"账", "套\"", "y"}}, // a quote inside an item is plain text
        {"\"账;套\";y", ';', {"账;套", "y"}},
        {"账套|基金|管理", '|', {"账套", "基金", "管理"}}, // multi-byte characters stay whole
        {"a\x01"
         "b",
         ';',
         {"a", "b"}}, // a control character ends an item
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitDelimitedText(c.text, c.delimiter), c.items);
    }
    // The view is built with its length because a plain C string would already stop at the NUL.
    // All four bytes reach the function, which must still ignore ";b".
    EXPECT_EQ(SplitDelimitedText(std::string_view("a\0;b", 4), ';'), (Items{"a"})); // NUL ends the text
}

TEST(DelimitedText, StrictDelimiterEndsItemsOnlyAtTheDelimiter) {
    // In strict mode blanks belong to the item, inside it as well as around it.
    EXPECT_EQ(SplitDelimitedText(" a b ;c", ';', '"', true), (Items{" a b ", "c"}));
    // The default mode gives just "a" for this text; here the last blank is an item of its own.
    EXPECT_EQ(SplitDelimitedText("a; ", ';', '"', true), (Items{"a", " "}));
    // No quotes are needed, since a blank does not end an item when the text is read back in
    // strict mode.
    EXPECT_EQ(JoinDelimitedText({"a b", "c"}, ';', '"', true), "a b;c");
}

// Joining is the inverse of splitting, also with a blank as the delimiter, where an empty item
// would otherwise be skipped on reading like any blank.
TEST(DelimitedText, EmptyItemsSurviveABlankDelimiter) {
    // For an empty item followed by "a" with a blank as delimiter, the plain form would be " a",
    // whose leading blank reads as padding and leaves one item. The pair of quotes holds the empty
    // item's place.
    const struct {
        Items items;
        char delimiter;
        const char* joined;
    } cases[] = {
        {{"a", ""}, '\n', "a\n\"\""},
        {{"", "a"}, ' ', "\"\" a"},
        {{"a", "", "b"}, ',', "a,,b"}, // any other delimiter keeps its plain form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.joined);
        const std::string joined = JoinDelimitedText(c.items, c.delimiter);
        EXPECT_EQ(joined, c.joined);
        EXPECT_EQ(SplitDelimitedText(joined, c.delimiter), c.items);
    }
}

TEST(PlainText, SplitsAtEveryDelimiterWithoutQuoting) {
    const struct {
        const char* text;
        // Each character is a delimiter by itself: with ";," the text is cut at a semicolon and at
        // a comma, not at the two together.
        const char* delimiters;
        // Trimming comes before the test for empty pieces. " a , ,b" followed by a tab and a comma
        // is cut into four pieces; the second and fourth are empty once trimmed and drop out,
        // leaving "a" and "b".
        unsigned flags;
        Items pieces;
    } cases[] = {
        {"显示|账套|名称", "|", 0, {"显示", "账套", "名称"}},
        {"a,,b", ",", 0, {"a", "", "b"}},
        {"", ",", 0, {""}},
        {",", ",", 0, {"", ""}},
        {" a , \"b c\" ", ",", 0, {" a ", " \"b c\" "}}, // quotes and blanks are plain text
        {"l_ztbh;d_ksrq,vc_code", ";,", 0, {"l_ztbh", "d_ksrq", "vc_code"}},
        {" a , ,b\t", ",", sfTrim, {"a", "", "b"}},
        {" a , ,b\t,", ",", sfTrim | sfSkipEmpty, {"a", "b"}},
        {"", ",", sfSkipEmpty, {}},
        {"a|b", "", 0, {"a|b"}}, // no delimiters: one piece
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Unlike SplitDelimitedText, empty text gives one empty piece here, unless sfSkipEmpty is
        // set.
        EXPECT_EQ(SplitText(c.text, c.delimiters, c.flags), c.pieces);
    }
}

TEST(PlainText, JoinPutsTheSeparatorBetweenPieces) {
    EXPECT_EQ(JoinText({"01", "02", "03"}, ","), "01,02,03");
    EXPECT_EQ(JoinText({"a", "", "b"}, ", "), "a, , b");
    EXPECT_EQ(JoinText({"only"}, ","), "only");
    EXPECT_EQ(JoinText({}, ","), "");
    // Joining what was split gives the text back.
    EXPECT_EQ(JoinText(SplitText("显示||账套|", "|"), "|"), "显示||账套|");
}

TEST(DelimitedText, CommaTextQuotesWhatWouldNotReadBack) {
    // Blanks, control characters, commas and quotes call for quoting; a semicolon does not. A
    // single empty item has to be written as a pair of quotes, because empty text means no items,
    // while two empty items are clear from the comma alone.
    const struct {
        Items items;
        const char* text;
    } cases[] = {
        {{"L_ZTBH", "D_KSRQ"}, "L_ZTBH,D_KSRQ"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"a,b"}, "\"a,b\""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"账套", "a;b"}, "账套,a;b"},
        {{""}, "\"\""},
        {{"", ""}, ","},
        {{"a", ""}, "a,"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        list.AddStrings(c.items);
        EXPECT_EQ(list.CommaText(), c.text);
        TStringList back;
        back.SetCommaText(list.CommaText());
        EXPECT_EQ(back.ToVector(), c.items);
    }
}

TEST(StringList, DelimiterAndQuoteProperties) {
    TStringList list;
    list.SetDelimiter(';');
    // The text is cut with the delimiter in force at this moment, so SetDelimiter has to come
    // first.
    list.SetDelimitedText("l_ztbh;d_ksrq");
    EXPECT_EQ(list.ToVector(), (Items{"l_ztbh", "d_ksrq"}));
    list.Add("a;b");
    EXPECT_EQ(list.DelimitedText(), "l_ztbh;d_ksrq;\"a;b\"");
    EXPECT_EQ(list.CommaText(), "l_ztbh,d_ksrq,a;b"); // comma text ignores the delimiter property
    // The quote character affects how the text is built, not the stored items, so the same list
    // now gives another form.
    list.SetQuoteChar('\'');
    EXPECT_EQ(list.DelimitedText(), "l_ztbh;d_ksrq;'a;b'");
}

TEST(StringList, EditingAndIndexErrors) {
    TStringList list{"b", "c"};
    list.Insert(0, "a");
    // Add answers the index of the new item, here 3 after "a", "b" and "c".
    EXPECT_EQ(list.Add("D"), 3);
    EXPECT_EQ(list.IndexOf("d"), 3); // letter case ignored
    EXPECT_EQ(list.IndexOf("账套"), -1);
    list.Delete(1);
    EXPECT_EQ(list.ToVector(), (Items{"a", "c", "D"}));
    list.SetStrings(0, "x");
    EXPECT_EQ(list[0], "x");
    // The target is the index the item has afterwards: "x" leaves position 0, the others close up,
    // and it ends at 2.
    list.Move(0, 2);
    EXPECT_EQ(list.ToVector(), (Items{"c", "D", "x"}));
    list.Exchange(0, 1);
    EXPECT_EQ(list.Strings(0), "D");
    // Caught by hand because EXPECT_THROW checks the type alone, and the message has to name the
    // bad index.
    try {
        list.Strings(3);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    EXPECT_THROW(list.Delete(-1), EListError);
    // With three items the valid insert positions are 0 to 3.
    EXPECT_THROW(list.Insert(5, "z"), EListError);
    EXPECT_NO_THROW(list.Insert(3, "end")); // one past the last is allowed for insertion
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(list.Objects(0), EListError);
}

TEST(StringList, ObjectsNamesAndText) {
    // The list stores the addresses of these locals. It must not own them, since deleting an
    // object on the stack is undefined.
    TObject a, b;
    TStringList list;
    list.AddObject("one", &a);
    list.AddObject("two", &b);
    EXPECT_EQ(list.Objects(1), &b);
    EXPECT_EQ(list.IndexOfObject(&b), 1);
    list.SetStrings(1, "deux");
    EXPECT_EQ(list.Objects(1), &b); // replacing the text keeps the object

    TStringList values;
    values.Add("Width=30");
    // A name that is not found adds a new "name=value" item at the end.
    values.SetValues("title", "序号");
    EXPECT_EQ(values.Values("WIDTH"), "30");
    EXPECT_EQ(values.Names(1), "title");
    // An empty value removes the item, found as "Width" without regard to case, so the title moves
    // up to index 0.
    values.SetValues("width", "");
    EXPECT_EQ(values.ToVector(), (Items{"title=序号"}));

    TStringList lines;
    // CRLF, a lone LF and a lone CR each end a line, so the two CRs after "c" enclose an empty
    // line. The final LF ends "d" and adds no further item.
    lines.SetText("a\r\nb\nc\r\rd\n");
    EXPECT_EQ(lines.ToVector(), (Items{"a", "b", "c", "", "d"}));
    // Whatever line ends came in, the text goes out with LF after each line, the last one
    // included.
    EXPECT_EQ(lines.Text(), "a\nb\nc\n\nd\n");
}

TEST(StringList, AssignCopiesItemsAndSettings) {
    TObject o;
    TStringList src;
    src.SetDelimiter('|');
    src.AddObject("x", &o);
    src.Add("y");
    // The old item must be gone after Assign, which replaces the content and does not append.
    TStringList dst{"old"};
    dst.Assign(src);
    EXPECT_TRUE(dst.Equals(src));
    EXPECT_EQ(dst.Objects(0), &o);
    EXPECT_EQ(dst.DelimitedText(), "x|y");
    // A copy that cleared the target before reading the source would lose both items here.
    dst.Assign(dst); // self-assignment keeps everything
    EXPECT_EQ(dst.Count(), 2);
    TComponent notAList(nullptr);
    EXPECT_THROW(dst.Assign(&notAList), EConvertError);
}

TEST(StringList, SortedListsAndDuplicates) {
    TStringList list;
    list.SetSorted(true);
    list.Add("pear");
    list.Add("Apple");
    list.Add("banana");
    EXPECT_EQ(list.ToVector(), (Items{"Apple", "banana", "pear"}));
    // This is the behaviour before SetDuplicates is called: the list stays as it was, with "Apple"
    // keeping its spelling.
    EXPECT_EQ(list.Add("APPLE"), 0); // ignored duplicate answers the existing index
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOf("PEAR"), 2);
    // A sorted list places items itself; an index chosen by the caller could break the order that
    // its lookups rely on.
    EXPECT_THROW(list.Insert(0, "x"), EListError);
    // The setting can change while the list holds items and governs the additions that follow.
    list.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(list.Add("pear"), EListError);
    list.SetDuplicates(TDuplicates::dupAccept);
    list.Add("pear");
    EXPECT_EQ(list.Count(), 4);
}

struct ChangeCounter : TObject {
    int changes{0};
    int changings{0};
    TObject* lastSender{nullptr};
    void Changed(TObject* sender) {
        ++changes;
        lastSender = sender;
    }
    void Changing(TObject*) { ++changings; }
};

TEST(StringList, ChangeNotificationsRespectNestedUpdates) {
    // Declared before the list, so it is destroyed after it; the two events hold its address.
    ChangeCounter counter;
    TStringList list;
    list.OnChange = TNotifyEvent(&counter, &ChangeCounter::Changed);
    list.OnChanging = TNotifyEvent(&counter, &ChangeCounter::Changing);

    list.Add("a");
    list.Add("b");
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(counter.changings, 2);
    EXPECT_EQ(counter.lastSender, &list);

    list.BeginUpdate();
    // Updates nest by counting. Two calls bring the count to 2, and the change event waits for the
    // EndUpdate that brings it back to 0.
    list.BeginUpdate();
    list.Add("c");
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(counter.changes, 2); // still inside the outer update
    list.EndUpdate();
    EXPECT_EQ(counter.changes, 3); // one notification for the whole update
    // The two edits inside the update also share a single changing event: two from the adds before
    // it, one for the whole update.
    EXPECT_EQ(counter.changings, 3);
    EXPECT_EQ(list.UpdateCount(), 0);

    list.SetCommaText("x,y,z"); // one notification for the whole replacement
    EXPECT_EQ(counter.changes, 4);
    // If the count fell to -1, the next BeginUpdate would bring it to 0 and fail to hold events
    // back.
    list.EndUpdate(); // unbalanced: ignored
    EXPECT_EQ(list.UpdateCount(), 0);
    EXPECT_EQ(counter.changes, 4);

    list.Clear();
    list.Clear(); // nothing to clear, nothing to tell
    EXPECT_EQ(counter.changes, 5);
}

TEST(StringList, OwnsObjectsFreesThem) {
    // Counts living instances through a pointer to the test's variable. The destructor overrides a
    // virtual one, so it also runs when the list deletes the object as a TObject.
    struct Tracked : TObject {
        int* alive;
        explicit Tracked(int* a) : alive(a) { ++*alive; }
        ~Tracked() override { --*alive; }
    };
    int alive = 0;
    {
        TStringList list;
        list.SetOwnsObjects(true);
        list.AddObject("a", new Tracked(&alive));
        list.AddObject("b", new Tracked(&alive));
        list.AddObject("c", new Tracked(&alive));
        // An owned object is freed together with its item, not when the list goes: three become
        // two.
        list.Delete(0);
        EXPECT_EQ(alive, 2);
    }
    // Leaving the block destroyed the list and with it the two remaining objects.
    EXPECT_EQ(alive, 0);
}

// A TStrings of another storage, as a control's items would be, gets every derived operation.
class VectorStrings : public TStrings {
public:
    std::vector<std::string> v;
    int Count() const override { return static_cast<int>(v.size()); }
    std::string Get(int i) const override {
        // The check has to come before the cast, which would turn -1 into a huge index.
        CheckIndex(i, Count());
        return v[static_cast<size_t>(i)];
    }
    void Insert(int i, const std::string& s) override {
        // One more than Count() is allowed here, so that an index equal to the count appends.
        CheckIndex(i, Count() + 1);
        v.insert(v.begin() + i, s);
    }
    void Delete(int i) override {
        CheckIndex(i, Count());
        v.erase(v.begin() + i);
    }
    void Clear() override { v.clear(); }
};

TEST(StringList, AbstractBaseServesOtherStorage) {
    VectorStrings items;
    TStrings& s = items;
    s.SetCommaText("\"a b\",c");
    // VectorStrings has no replace operation of its own, so the base class has to reach the
    // storage through the overridden methods.
    s.SetStrings(1, "C");
    EXPECT_EQ(items.v, (Items{"a b", "C"}));
    EXPECT_EQ(s.IndexOf("c"), 1);
    EXPECT_EQ(s.CommaText(), "\"a b\",C");
    TStringList copy;
    copy.Assign(s);
    EXPECT_EQ(copy.ToVector(), items.v);
    EXPECT_TRUE(copy.InheritsFrom(TStrings::StaticClass()));
    EXPECT_EQ(copy.ClassName(), "TStringList");
}

} // namespace
