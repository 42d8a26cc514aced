// Edit boxes and memos driven by simulated keys, characters and mouse: multi-byte text,
// selection, length limit, read-only state, clipboard, key events and painting.
#include <gtest/gtest.h>

#include "vcl/BasicCtrls.h"
#include "vcl/Clipbrd.h"
#include "vcl/ComCtrls.h"
#include "vcl/CurrEdit.h"
#include "vcl/Mask.h"
#include "vcl/RecordingCanvas.h"
#include "vcl/StdCtrls.h"
#include "vcl/TestDriver.h"

using namespace vcltest;

namespace {

// "账" and "套" are three bytes each in UTF-8.
const std::string kZhang = "\xE8\xB4\xA6";
const std::string kTao = "\xE5\xA5\x97";

// Shared setup for the single-line edit tests. Members are initialised in declaration order, so
// app exists before the form is created with Application as its owner. SetUp gives the edit the
// focus, so Type and PressKey reach it without further steps.
struct EditTest : ::testing::Test {
    TTestApplication app;
    TForm* form = new TForm(Application);
    TEdit* edit = nullptr;
    int changes = 0;

    void SetUp() override {
        form->SetBounds(0, 0, 300, 200);
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(10, 10, 121, 21);
        // Setting text by program raises OnChange as well, so tests that call SetText first reset
        // the counter before counting.
        edit->OnChange = TNotifyEvent::FromCallable([this](TObject*) { ++changes; });
        form->Show();
        edit->SetFocus();
        // The clipboard is reached through a global function and is not part of the fixture;
        // clearing it keeps text copied elsewhere out of the paste checks.
        Clipboard()->Clear();
    }
};

TEST_F(EditTest, TypedMultiByteCharactersArriveWholeAndCountAsOne) {
    Type("a" + kZhang + "b");
    EXPECT_EQ(edit->Text(), "a" + kZhang + "b");
    EXPECT_EQ(changes, 3); // one change per character, not per byte
    // Positions count characters: the text is five bytes long, but the caret stands at 3.
    EXPECT_EQ(edit->SelStart(), 3);
    PressKey(VK_LEFT);
    EXPECT_EQ(edit->SelStart(), 2);
    PressKey(VK_BACK); // the whole character before the caret goes
    EXPECT_EQ(edit->Text(), "ab");
    EXPECT_EQ(edit->SelStart(), 1);
    PressKey(VK_DELETE);
    EXPECT_EQ(edit->Text(), "a");
}

TEST_F(EditTest, ACharacterWhoseBytesArriveSeparatelyIsInsertedWhenComplete) {
    // Bytes handed over one by one, without the rest waiting in the queue.
    edit->Perform(WM_CHAR, static_cast<unsigned char>(kZhang[0]));
    // The first byte announces a three-byte character, so it is held back and the text stays empty
    // until the other two have come.
    EXPECT_EQ(edit->Text(), "");
    // The cast matters where char is signed: the byte would otherwise be negative and widen to a
    // huge WPARAM instead of staying within 0 to 255.
    edit->Perform(WM_CHAR, static_cast<unsigned char>(kZhang[1]));
    edit->Perform(WM_CHAR, static_cast<unsigned char>(kZhang[2]));
    EXPECT_EQ(edit->Text(), kZhang);
    // A stray continuation byte and a cut-off character followed by ASCII insert nothing broken.
    edit->Perform(WM_CHAR, 0xA6);
    edit->Perform(WM_CHAR, static_cast<unsigned char>(kTao[0]));
    // An ASCII byte cannot continue the character begun just before, so the held byte is dropped
    // and "x" goes in by itself.
    edit->Perform(WM_CHAR, 'x');
    EXPECT_EQ(edit->Text(), kZhang + "x");
}

TEST_F(EditTest, SelectionByKeysIsReplacedByTyping) {
    Type("hello " + kZhang + kTao);
    PressKey(VK_HOME);
    PressKey(VK_RIGHT, ssShift);
    PressKey(VK_RIGHT, ssShift);
    EXPECT_EQ(edit->SelStart(), 0);
    EXPECT_EQ(edit->SelLength(), 2);
    EXPECT_EQ(edit->SelText(), "he");
    Type("J");
    EXPECT_EQ(edit->Text(), "Jllo " + kZhang + kTao);
    PressKey(VK_END);
    PressKey(VK_LEFT, ssShift | ssCtrl); // the last word, the two Chinese characters
    EXPECT_EQ(edit->SelText(), kZhang + kTao);
    EXPECT_EQ(edit->SelLength(), 2);
    edit->SetSelStart(1);
    edit->SetSelLength(3);
    EXPECT_EQ(edit->SelText(), "llo");
    // Both start at -1, which no valid selection gives, so a message that wrote nothing would fail
    // the checks. The end is exclusive: start 1 and length 3 give 1 and 4.
    int s = -1, e = -1;
    edit->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 4);
    // An end of -1 means the end of the text. "Jllo " takes positions 0 to 4, so the selection
    // from 5 holds just the two Chinese characters.
    edit->Perform(EM_SETSEL, 5, -1);
    EXPECT_EQ(edit->SelText(), kZhang + kTao);
}

TEST_F(EditTest, MaxLengthCountsCharactersAndRefusesWholeCharacters) {
    edit->SetMaxLength(3);
    // "a", "b" and the first Chinese character fill the three places although they take five
    // bytes; the two characters after them are refused.
    Type("ab" + kZhang + "c" + kTao);
    EXPECT_EQ(edit->Text(), "ab" + kZhang);
    // Replacing a selection frees its room.
    PressKey(VK_LEFT, ssShift);
    Type(kTao);
    EXPECT_EQ(edit->Text(), "ab" + kTao);
    // Pasted text is cut to fit, never inside a character.
    edit->SetText("a");
    // SetText leaves the caret at 0, so it is moved behind "a" before pasting. One of three places
    // is taken, which leaves room for two characters, and the "z" is cut.
    edit->SetSelStart(1);
    Clipboard()->SetAsText(kZhang + kTao + "z");
    PressKey('V', ssCtrl);
    EXPECT_EQ(edit->Text(), "a" + kZhang + kTao);
    // Text set by program is not cut.
    edit->SetText("abcdef");
    EXPECT_EQ(edit->Text(), "abcdef");
}

TEST_F(EditTest, ReadOnlyRefusesEveryEditButAllowsSelectionAndCopy) {
    edit->SetText("abc");
    changes = 0;
    edit->SetReadOnly(true);
    edit->SelectAll();
    // The clipboard text differs from the edit's, so a refused cut that still copied "abc" would
    // show in the check below.
    Clipboard()->SetAsText("pasted");
    Type("x");
    PressKey(VK_BACK);
    PressKey(VK_DELETE);
    PressKey('V', ssCtrl);
    PressKey('X', ssCtrl);
    PressKey(VK_INSERT, ssShift);
    EXPECT_EQ(edit->Text(), "abc");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Clipboard()->AsText(), "pasted");
    PressKey('C', ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "abc");
    // The refused keys left the whole text selected with the caret at its end; one step left with
    // Shift shrinks the selection from three to two.
    PressKey(VK_LEFT, ssShift);
    EXPECT_EQ(edit->SelLength(), 2);
    // EM_SETREADONLY switches it off again.
    edit->Perform(EM_SETREADONLY, 0);
    EXPECT_FALSE(edit->ReadOnly());
    PressKey(VK_END);
    Type("z");
    EXPECT_EQ(edit->Text(), "abcz");
}

TEST_F(EditTest, ClipboardKeysCutCopyAndPaste) {
    Type("one two");
    PressKey(VK_LEFT, ssShift | ssCtrl);
    PressKey('X', ssCtrl);
    EXPECT_EQ(edit->Text(), "one ");
    EXPECT_EQ(Clipboard()->AsText(), "two");
    PressKey(VK_HOME);
    PressKey(VK_INSERT, ssShift);
    // The paste went in at the start and left the caret behind it at 3, which is where the next
    // paste lands.
    EXPECT_EQ(edit->Text(), "twoone ");
    // A single-line edit pastes up to the first line break.
    Clipboard()->SetAsText("x\r\ny");
    PressKey('V', ssCtrl);
    EXPECT_EQ(edit->Text(), "twoxone ");
    PressKey('Z', ssCtrl); // one step of undo
    EXPECT_EQ(edit->Text(), "twoone ");
}

// Records the clipboard messages that reach its window procedure and swallows WM_PASTE, so a test
// can tell whether keys and method calls really go through WndProc or bypass it.
struct TLoggingEdit : public TEdit {
    explicit TLoggingEdit(TComponent* owner) : TEdit(owner) {}
    std::vector<uint32_t> seen;
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_PASTE || m.Msg == WM_CUT || m.Msg == WM_COPY) seen.push_back(m.Msg);
        if (m.Msg == WM_PASTE) return; // dropped before the standard handling
        TEdit::WndProc(m);
    }
};

TEST_F(EditTest, ClipboardOperationsReachTheWindowProcedureAsMessages) {
    auto* e = new TLoggingEdit(form);
    e->SetParent(form);
    e->SetBounds(10, 50, 100, 21);
    e->SetFocus();
    Type("ab");
    e->SelectAll();
    Clipboard()->SetAsText("zz");
    PressKey('C', ssCtrl);
    PressKey('V', ssCtrl);
    // Shift+Delete is a cut. The dropped paste left "ab" in place and selected, so the cut takes
    // all of it and empties the edit.
    PressKey(VK_DELETE, ssShift);
    e->PasteFromClipboard();
    EXPECT_EQ(e->seen, (std::vector<uint32_t>{WM_COPY, WM_PASTE, WM_CUT, WM_PASTE}));
    EXPECT_EQ(e->Text(), "");
    EXPECT_EQ(Clipboard()->AsText(), "ab");
}

TEST_F(EditTest, KeyEventsSeeKeysFirstAndMayChangeOrSwallowThem) {
    Type("abc");
    std::vector<std::string> log;
    // The key is passed by reference: the handler runs before the edit acts, and setting the key
    // to 0 stops it there.
    edit->OnKeyDown = TKeyEvent::FromCallable([&](TObject*, Word& key, TShiftState) {
        log.push_back("down " + std::to_string(key));
        if (key == VK_DELETE) key = 0;
    });
    edit->OnKeyPress = TKeyPressEvent::FromCallable([&](TObject*, char& key) {
        log.push_back(std::string("press ") + key);
        if (key == 'x') key = 0;
        if (key == 'a') key = 'A';
    });
    PressKey(VK_HOME);
    PressKey(VK_DELETE); // swallowed by the handler
    Type("xa");
    EXPECT_EQ(edit->Text(), "Aabc");
    // 36 is VK_HOME and 46 is VK_DELETE. Type sends characters without key-down events, so "x" and
    // "a" add only press entries, logged before the handler alters them. The first "abc" was typed
    // before the handlers were attached.
    EXPECT_EQ(log, (std::vector<std::string>{"down 36", "down 46", "press x", "press a"}));
}

TEST_F(EditTest, SettingTextByProgramRaisesOnChangeAndClearsModified) {
    Type("a");
    EXPECT_TRUE(edit->Modified());
    changes = 0;
    edit->SetText("new");
    // The same text again is no change and raises nothing, hence a count of one.
    edit->SetText("new");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(edit->Modified());
    EXPECT_EQ(edit->SelStart(), 0);
}

TEST_F(EditTest, FocusByTabSelectsAllAndAClickPlacesTheCaret) {
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(10, 50, 121, 21);
    other->SetText("abcdef");
    PressKey(VK_TAB);
    ASSERT_TRUE(other->Focused());
    EXPECT_EQ(other->SelLength(), 6);
    // ASCII characters are 6 pixels wide on the recording metrics; the text starts at 3.
    Click(other, 3 + 6 * 2 + 1, 10);
    // The click was at x = 16, one pixel into the third character, so the caret goes to the nearer
    // edge, before "c".
    EXPECT_EQ(other->SelLength(), 0);
    EXPECT_EQ(other->SelStart(), 2);
    // x = 31 is four pixels into the six-pixel "e", past its middle, so the caret goes behind it
    // to 5. Shift keeps the other end at 2, which selects "cde".
    MouseDown(other, 3 + 6 * 4 + 4, 10, mbLeft, ssShift);
    MouseUp(other, 3 + 6 * 4 + 4, 10);
    EXPECT_EQ(other->SelText(), "cde");
}

TEST_F(EditTest, PaintsAWhiteSunkenFieldWithTheSelectionHighlighted) {
    edit->SetText("abcd");
    edit->SetSel(1, 3);
    TRecordingCanvas canvas;
    edit->PaintTo(canvas);
    const auto fills = canvas.Of(TCanvasOp::FillRect);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.front().brushColor, clWindow);
    // The edit measures 121 by 21, so two pixels off each side leave 2 to 119 and 2 to 19.
    EXPECT_EQ(fills.front().rect, Rect(2, 2, 119, 19)); // inside the two-pixel sunken edge
    const TCanvasRecord* selected = canvas.FindText("bc");
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->brushColor, clHighlight);
    EXPECT_EQ(selected->font.Color, clHighlightText);
    EXPECT_EQ(selected->rect.Left, 3 + 6);
    ASSERT_NE(canvas.FindText("a"), nullptr);
    ASSERT_NE(canvas.FindText("d"), nullptr);
    // Unselected text is drawn with a clear brush over the field already filled; only the selected
    // run brings its own background.
    EXPECT_EQ(canvas.FindText("d")->brushStyle, TBrushStyle::bsClear);
}

// The dialog code gives any control a read-only look through its published "ReadOnly" and
// "Color"; which kinds publish them follows the framework (combo boxes and pickers have no
// "ReadOnly" of their own).
TEST(PublishedPropertiesTest, InputControlsPublishReadOnlyAndColorByName) {
    TTestApplication app;
    TForm* form = new TForm(Application);
    const struct {
        TControl* control;
        bool readOnly;
    } cases[] = {
        {new TEdit(form), true},           {new TMemo(form), true},
        {new TMaskEdit(form), true},       {new TCurrencyEdit(form), true},
        {new TTreeView(form), true},       {new TComboBox(form), false},
        {new TListBox(form), false},       {new TDateTimePicker(form), false},
        {new TMonthCalendar(form), false}, {new TToolBar(form), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control->ClassName());
        EXPECT_EQ(IsPublishedProp(c.control, "ReadOnly"), c.readOnly);
        ASSERT_TRUE(IsPublishedProp(c.control, "Color"));
        // The three colour bytes are equal, so the value reads the same whichever end holds red.
        SetPropValue(c.control, "Color", Variant(0xF0F0F0));
        EXPECT_EQ(c.control->Color(), 0xF0F0F0);
        if (c.readOnly) {
            SetPropValue(c.control, "ReadOnly", Variant(true));
            EXPECT_TRUE(GetPropValue(c.control, "ReadOnly").ToBool());
        }
    }
    auto* e = new TEdit(form);
    SetPropValue(e, "Text", Variant("by name"));
    EXPECT_EQ(e->Text(), "by name");
}

// ---- memo ----

struct MemoTest : ::testing::Test {
    TTestApplication app;
    TForm* form = new TForm(Application);
    TMemo* memo = nullptr;
    void SetUp() override {
        form->SetBounds(0, 0, 400, 300);
        memo = new TMemo(form);
        memo->SetParent(form);
        // The wrapping test depends on this width; changing it moves the line breaks expected
        // there.
        memo->SetBounds(10, 10, 200, 100);
        form->Show();
        memo->SetFocus();
    }
};

TEST_F(MemoTest, EnterStartsALineAndLinesFollowTheText) {
    Type("first");
    PressKey(VK_RETURN);
    Type("second " + kZhang);
    EXPECT_EQ(memo->Text(), "first\nsecond " + kZhang);
    ASSERT_EQ(memo->Lines().Count(), 2);
    EXPECT_EQ(memo->Lines()[1], "second " + kZhang);
    // Column and line both count from 0, the column in characters: "second " is seven, and the
    // Chinese character makes eight.
    EXPECT_EQ(memo->CaretXY(), (TPoint{8, 1}));
    PressKey(VK_UP);
    EXPECT_EQ(memo->CaretXY().y, 0);
    memo->Lines().Add("third");
    memo->Lines().Delete(0);
    EXPECT_EQ(memo->Text(), "second " + kZhang + "\nthird");
    memo->SetText("a\r\nb\r\n");
    // The break at the end of the text does not count as a third, empty line, though the text
    // keeps it. Each "\r\n" is stored as "\n".
    EXPECT_EQ(memo->Lines().Count(), 2);
    EXPECT_EQ(memo->Text(), "a\nb\n");
}

TEST_F(MemoTest, WithoutWantReturnsEnterGoesToTheDefaultButton) {
    int clicks = 0;
    auto* ok = new TButton(form);
    ok->SetParent(form);
    ok->SetBounds(10, 150, 75, 25);
    ok->SetDefault(true);
    ok->OnClick = TNotifyEvent::FromCallable([&](TObject*) { ++clicks; });
    memo->SetFocus();
    PressKey(VK_RETURN);
    EXPECT_EQ(memo->Text(), "\n");
    EXPECT_EQ(clicks, 0);
    memo->SetWantReturns(false);
    PressKey(VK_RETURN);
    EXPECT_EQ(memo->Text(), "\n");
    EXPECT_EQ(clicks, 1);
}

TEST_F(MemoTest, LongLinesWrapAtBlanksAndTheCaretMovesByDisplayLine) {
    // 200 wide less borders leaves 194 pixels: 32 ASCII characters of 6 pixels.
    const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh";
    memo->SetText(words);
    TRecordingCanvas canvas;
    memo->PaintTo(canvas);
    const auto texts = canvas.Texts();
    ASSERT_EQ(texts.size(), 2u);
    // Six words with their blanks take 30 characters; a seventh would need 34, more than the 32
    // that fit. The blank at the break stays on the first line.
    EXPECT_EQ(texts[0], "aaaa bbbb cccc dddd eeee ffff ");
    EXPECT_EQ(texts[1], "gggg hhhh");
    memo->SetSelStart(2);
    PressKey(VK_DOWN);
    // The second display line starts at position 30, so moving down from column 2 gives 32,
    // although the text holds no line break.
    EXPECT_EQ(memo->SelStart(), 32);
    PressKey(VK_END);
    EXPECT_EQ(memo->SelStart(), static_cast<int>(words.size()));
}

} // namespace
