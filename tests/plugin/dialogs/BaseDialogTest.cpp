// The base dialog: its strips, picture and foot buttons, Escape and OK, the tab order by place, the
// required-field check and loading per control kind, view mode, and Enter moving on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/znComboBoxValueEn.h"
#include "dialogs/Base_DlgForm.h"
#include "vcl/ComCtrls.h"
#include "vcl/CurrEdit.h"
#include "vcl/StdCtrls.h"
#include "vcl/TestDriver.h"
#include "zn/Calendar.h"
#include "zn/ComboBook.h"
#include "zn/ComboBoxValue.h"
#include "zn/FakeHost.h"

// A control class the dialog knows nothing about, publishing "ReadOnly" and "Color" as the host's
// controls do.
class TSampleStarRating : public TCustomControl {
    ZN_CLASS(TSampleStarRating, TCustomControl)
public:
    // The starting state is the opposite of the read-only look: a tab stop with the clWindow
    // colour. The view-mode test expects both to go under SetFormReadOnly and exactly these two to
    // come back after SetControlReadOnly(rating, false), so a change here must be followed there.
    explicit TSampleStarRating(TComponent* AOwner) : TCustomControl(AOwner) {
        SetTabStop(true);
        SetColor(clWindow);
    }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    // The colour is published as a plain int, so this pair of accessors casts between int and
    // TColor; tests read the result back through Color().
    int GetColor() const { return static_cast<int>(Color()); }
    void PutColor(int c) { SetColor(static_cast<TColor>(c)); }

protected:
    // The property names are the link to a dialog that does not know this class. View mode has to
    // find "ReadOnly" and "Color" under exactly these spellings, or its expectations on the rating
    // control fail.
    static void Publish(TClassMeta& meta) {
        meta.AddProp("ReadOnly", &TSampleStarRating::ReadOnly, &TSampleStarRating::SetReadOnly);
        meta.AddProp("Color", &TSampleStarRating::GetColor, &TSampleStarRating::PutColor);
    }

private:
    bool m_readOnly{false};
};

namespace {

// The owner is the form whatever the parent is, so freeing the dialog frees the control and no
// test deletes one itself. The parent may be the form or a container standing on it; left and top
// then count from that container's corner.
template <class C>
C* Place(TBaseDialogForm* form, TWinControl* parent, int left, int top, int width = 80, int height = 20) {
    auto* c = new C(form);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    // Input controls are tab stops, containers are not.
    if constexpr (std::is_base_of_v<TWinControl, C> && !std::is_base_of_v<TCustomPanel, C> &&
                  !std::is_base_of_v<TCustomGroupBox, C>)
        c->SetTabStop(true);
    return c;
}

// No width or height is passed, because a label sizes itself to its caption and font. Tests that
// need its lower edge therefore have to ask LabelHeight for the height.
TLabel* PlaceLabel(TBaseDialogForm* form, TWinControl* parent, const std::string& caption, int left,
                   int top) {
    auto* label = new TLabel(form);
    label->SetParent(parent);
    label->SetLeft(left);
    label->SetTop(top);
    label->SetCaption(caption);
    return label;
}

// The height of a one-line label of the dialog's font.
int LabelHeight(TBaseDialogForm* form) {
    // The probe lives on the stack, so it has left the form again when the function returns and
    // cannot be picked up as a nearby label by a later required check.
    TLabel probe(form);
    probe.SetParent(form);
    probe.SetCaption("高");
    return probe.Height();
}

// The destructor body runs before the members are destroyed, so the dialog goes while the
// application and the fake host still exist. A test that builds several dialogs in a loop must
// free each one and reset the pointer to null, otherwise the destructor would free the last one a
// second time.
struct BaseDialogTest : ::testing::Test {
    vcltest::TTestApplication app;
    TFakeHostServices host;
    TBaseDialogForm* dialog = nullptr;

    ~BaseDialogTest() override {
        if (dialog) dialog->Free();
    }
    // A dialog whose controls `build` places before the dialog's creation handler runs.
    void Create(const std::function<void(TBaseDialogForm*)>& build = {}) {
        // Construction and AfterConstruction are separate steps here so that `build` can run
        // between them. The creation handler then finds the test's controls in place, which the
        // tab order by position and the picture that is kept both depend on.
        dialog = new TBaseDialogForm(Application);
        if (build) build(dialog);
        dialog->AfterConstruction();
        dialog->Show();
        vcltest::ProcessMessages();
    }
    TWinControl* Focused() const { return Screen->ActiveControl(); }
};

// ---- frame, creation and showing

TEST_F(BaseDialogTest, CreationLoadsTheToolPictureAndShowingHidesTheOptionalParts) {
    Create();
    // An assertion that ends the test, since the next line dereferences the graphic.
    ASSERT_NE(dialog->ImageTool->Picture().Graphic(), nullptr);
    const TBitmap& picture = *dialog->ImageTool->Picture().Graphic();
    EXPECT_EQ(picture.Width(), 48);
    EXPECT_EQ(picture.Height(), 47);
    EXPECT_EQ(picture.BitsPerPixel(), 24);
    // The control is smaller than its picture, 32 by 40 against 48 by 47, so without Stretch a
    // part would be cut off. The bounds hold even though the control is hidden once the dialog is
    // shown.
    EXPECT_EQ(dialog->ImageTool->BoundsRect(), Bounds(10, 3, 32, 40));
    EXPECT_TRUE(dialog->ImageTool->Stretch());
    EXPECT_TRUE(dialog->ImageTool->Transparent());
    for (TControl* part :
         std::vector<TControl*>{dialog->LabelTitle, dialog->ImageTool, dialog->Bevel1, dialog->Bevel2})
        EXPECT_FALSE(part->Visible()) << part->Name();
    EXPECT_TRUE(dialog->LabelDesc->Visible());
}

TEST_F(BaseDialogTest, APictureAlreadyInPlaceIsKept) {
    Create([](TBaseDialogForm* form) {
        // Set in the build step, before the creation handler runs. The handler has to notice the
        // graphic and leave both it and the bounds alone; otherwise the size would come out as 48
        // by 47 and the place as (10, 3).
        form->ImageTool->Picture().Assign(TBitmap(5, 6, 0xFF112233));
        form->ImageTool->SetBounds(1, 1, 5, 6);
    });
    EXPECT_EQ(dialog->ImageTool->Picture().Width(), 5);
    EXPECT_EQ(dialog->ImageTool->BoundsRect(), Bounds(1, 1, 5, 6));
}

TEST_F(BaseDialogTest, FootButtonsKeepTheirDistanceToTheRightEdge) {
    Create();
    EXPECT_EQ(dialog->BBtnOK->BoundsRect(), Bounds(222, 8, 85, 25));
    EXPECT_EQ(dialog->BBtnCancel->BoundsRect(), Bounds(326, 8, 85, 25));
    // Both buttons move right by 100, from 222 to 322 and from 326 to 426, so the client was 429
    // wide before. Cancel's right edge then leaves 429 - 411 = 18 pixels, and afterwards 529 - 511
    // = 18 again.
    dialog->SetClientWidth(529);
    EXPECT_EQ(dialog->BBtnOK->Left(), 322);
    EXPECT_EQ(dialog->BBtnCancel->Left(), 426);
    EXPECT_EQ(dialog->PanelFoot->Top(), 322 - 41);
}

TEST_F(BaseDialogTest, EscapeCancelsAndOkHasNoModalResultOfItsOwn) {
    // Create is not used here because it shows the dialog, and a VCL form that is already visible
    // cannot be shown modally.
    dialog = NewForm<TBaseDialogForm>(Application);
    int clicks = 0;
    dialog->BBtnOK->OnClick = TNotifyEvent::FromCallable([&](TObject*) { ++clicks; });
    // Queued before ShowModal, because that call does not return until the dialog has a modal
    // result; the steps have to run from inside it.
    vcltest::QueueModalHandler([&](TCustomForm& form) {
        vcltest::Click(dialog->BBtnOK);
        // The click reached its handler but left the dialog open. A form built on this one has to
        // set ModalResult in its own OK handler if OK is to close it.
        EXPECT_EQ(form.ModalResult(), mrNone);
        vcltest::PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(clicks, 1);
}

// ---- tab order

TEST_F(BaseDialogTest, TabWalksTheFieldsRowByRowThenThePanelThenTheButtons) {
    std::vector<TWinControl*> expected;
    Create([&](TBaseDialogForm* form) {
        // Created out of order: the place decides, not the creation.
        auto* row2right = Place<TEdit>(form, form, 200, 90);
        auto* row1left = Place<TEdit>(form, form, 20, 40);
        auto* panel = Place<TPanel>(form, form, 20, 130, 300, 60);
        auto* row2left = Place<TEdit>(form, form, 20, 90);
        auto* row1right = Place<TEdit>(form, form, 200, 40);
        // Inside the panel the panel's own order holds: creation order, whatever the places.
        auto* inner1 = Place<TEdit>(form, panel, 150, 5);
        auto* inner2 = Place<TEdit>(form, panel, 10, 30);
        // Top decides first, 40 before 90 before 130, and then left, 20 before 200. The panel
        // itself is missing from the list because Place gives containers no tab stop; its two
        // edits are walked when its turn comes, and the foot buttons follow all the fields.
        expected = {row1left, row1right, row2left, row2right, inner1, inner2, form->BBtnOK, form->BBtnCancel};
    });
    expected.front()->SetFocus();
    // The walk starts with the control that already has the focus, so the loop presses Tab seven
    // times for eight entries. The extra Tab after the comparison checks that the walk wraps round
    // to the first field.
    std::vector<TWinControl*> walked{Focused()};
    for (size_t i = 1; i < expected.size(); ++i) {
        vcltest::PressKey(VK_TAB);
        walked.push_back(Focused());
    }
    EXPECT_EQ(walked, expected);
    vcltest::PressKey(VK_TAB);
    EXPECT_EQ(Focused(), expected.front());
    // The head strip holds the first place in the order, yet the wrap from Cancel went straight to
    // the first field, so nothing in the strip takes the focus.
    EXPECT_EQ(dialog->PanelHead->TabOrder(), 0);
}

TEST(CompareControlPos, OrdersByTopThenLeft) {
    TPanel a(nullptr), b(nullptr);
    // Here a is further right but higher up, 10 against 20, so it must come first: left counts
    // only between controls of the same top.
    a.SetBounds(50, 10, 10, 10);
    b.SetBounds(5, 20, 10, 10);
    EXPECT_LT(CompareControlPos(&a, &b), 0);
    EXPECT_GT(CompareControlPos(&b, &a), 0);
    b.SetBounds(80, 10, 10, 10);
    // With equal tops the result is the difference of the lefts, 50 - 80 = -30, and not merely a
    // sign.
    EXPECT_EQ(CompareControlPos(&a, &b), -30);
    EXPECT_EQ(CompareControlPos(&a, &a), 0);
    // A null on either side compares as equal instead of being dereferenced.
    EXPECT_EQ(CompareControlPos(&a, nullptr), 0);
    EXPECT_EQ(CompareControlPos(nullptr, &b), 0);
}

// ---- required-field check

TEST_F(BaseDialogTest, RequiredCheckPassesOverWhatCannotBeEdited) {
    struct Case {
        const char* what;
        std::function<TControl*(TBaseDialogForm*)> make; // an empty control the check must pass over
    };
    const std::vector<Case> cases = {
        {"hidden",
         [](TBaseDialogForm* f) {
             auto* e = Place<TEdit>(f, f, 10, 40);
             e->Hide();
             return e;
         }},
        {"disabled",
         [](TBaseDialogForm* f) {
             auto* e = Place<TEdit>(f, f, 10, 40);
             e->SetEnabled(false);
             return e;
         }},
        {"in a hidden panel",
         [](TBaseDialogForm* f) {
             // The edit keeps its own visible flag and just its parent is hidden, so looking at
             // the control alone is not enough: the check has to take the parents into account.
             // The disabled group box below asks the same for the enabled state.
             auto* p = Place<TPanel>(f, f, 10, 40, 100, 40);
             p->Hide();
             return Place<TEdit>(f, p, 5, 5);
         }},
        {"in a disabled group box",
         [](TBaseDialogForm* f) {
             auto* g = Place<TGroupBox>(f, f, 10, 40, 100, 60);
             g->SetEnabled(false);
             return Place<TEdit>(f, g, 5, 20);
         }},
        {"read-only",
         [](TBaseDialogForm* f) {
             auto* e = Place<TMemo>(f, f, 10, 40);
             e->SetReadOnly(true);
             return e;
         }},
        {"read-only, of a class the dialog does not know",
         [](TBaseDialogForm* f) {
             auto* r = Place<TSampleStarRating>(f, f, 10, 40);
             r->SetReadOnly(true);
             return r;
         }},
        {"not windowed", [](TBaseDialogForm* f) { return PlaceLabel(f, f, "", 10, 40); }},
        {"of no known kind", [](TBaseDialogForm* f) { return Place<TCheckBox>(f, f, 10, 40); }},
    };
    // Each round pairs one control to be passed over with an empty edit after it. The check must
    // still fail, and with the edit's name: that shows both that the first control was not
    // complained about and that the check went on to the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TControl* skipped = nullptr;
        TEdit* target = nullptr;
        Create([&](TBaseDialogForm* f) {
            skipped = c.make(f);
            target = Place<TEdit>(f, f, 10, 150);
            target->SetHint("目标");
        });
        // Cleared so that the count below covers this check alone.
        host.Boxes.clear();
        EXPECT_FALSE(dialog->CheckRequired({skipped, target}));
        ASSERT_EQ(host.Boxes.size(), 1u);
        EXPECT_EQ(host.Boxes[0].Text, "请输入『目标』");
        EXPECT_EQ(Focused(), target);
        // Freed and reset within the round, since the next Create overwrites the pointer and the
        // fixture's destructor frees whatever it still holds.
        dialog->Free();
        dialog = nullptr;
    }
}

TEST_F(BaseDialogTest, EachKindIsEmptyByItsOwnRule) {
    struct Case {
        const char* what;
        std::function<TWinControl*(TBaseDialogForm*)> make;
        bool empty;
    };
    // The first item has a caption but an empty value. Choosing it still counts as empty, so it is
    // the value that decides and not the visible text; -1 stands for no choice at all.
    auto valueCombo = [](TBaseDialogForm* f, int chosen) {
        auto* c = Place<TznComboBoxValue>(f, f, 10, 40);
        c->AddItemValue("无值", "");
        c->AddItemValue("1: 按月", "1");
        c->SetItemIndex(chosen);
        return c;
    };
    auto codeCombo = [](TBaseDialogForm* f, int chosen) {
        auto* c = Place<TznCustomComboBox>(f, f, 10, 40);
        c->AddItemCode("001_稳盈", "1");
        c->SetItemIndex(chosen);
        return c;
    };
    // Zero is this control's empty state, so a required amount cannot be 0. The 0.5 case guards
    // against a test that cuts the value down to a whole number.
    auto numEdit = [](TBaseDialogForm* f, double v) {
        auto* c = Place<TCurrencyEdit>(f, f, 10, 40);
        c->SetValue(v);
        return c;
    };
    // The text is taken as it is: a single blank counts as filled in, because the check does not
    // trim.
    auto edit = [](TBaseDialogForm* f, const char* text) {
        auto* c = Place<TEdit>(f, f, 10, 40);
        c->SetText(text);
        return c;
    };
    // The tick matters just where the box is shown. With the box, an unticked picker is empty;
    // without it, the same unticked state still counts as holding a date.
    auto picker = [](TBaseDialogForm* f, bool box, bool ticked) {
        auto* c = Place<TDateTimePicker>(f, f, 10, 40);
        c->SetShowCheckbox(box);
        c->SetChecked(ticked);
        return c;
    };
    // This picker can hold no date at all, given as a null Variant, and that is its empty state.
    // The month calendars have no such state in these cases and pass as they are placed.
    auto hostPicker = [](TBaseDialogForm* f, const Variant& v) {
        auto* c = Place<TznpDateTimePicker>(f, f, 10, 40);
        c->SetDateValue(v);
        return c;
    };
    const Variant day = Variant::FromDate(EncodeDate(2011, 12, 9));
    const std::vector<Case> cases = {
        {"value combo, nothing chosen", [&](auto* f) { return valueCombo(f, -1); }, true},
        {"value combo, an item without value", [&](auto* f) { return valueCombo(f, 0); }, true},
        {"value combo, a value", [&](auto* f) { return valueCombo(f, 1); }, false},
        {"code combo, nothing chosen", [&](auto* f) { return codeCombo(f, -1); }, true},
        {"code combo, a code", [&](auto* f) { return codeCombo(f, 0); }, false},
        {"numeric edit holding 0", [&](auto* f) { return numEdit(f, 0); }, true},
        {"numeric edit holding 0.5", [&](auto* f) { return numEdit(f, 0.5); }, false},
        {"edit, no text", [&](auto* f) { return edit(f, ""); }, true},
        {"edit, a blank", [&](auto* f) { return edit(f, " "); }, false},
        {"memo, no text", [&](auto* f) { return Place<TMemo>(f, f, 10, 40); }, true},
        {"picker, box cleared", [&](auto* f) { return picker(f, true, false); }, true},
        {"picker, box ticked", [&](auto* f) { return picker(f, true, true); }, false},
        {"picker without box", [&](auto* f) { return picker(f, false, false); }, false},
        {"month calendar", [&](auto* f) { return Place<TMonthCalendar>(f, f, 10, 40, 200, 160); }, false},
        {"host picker holding no date", [&](auto* f) { return hostPicker(f, Variant::Null()); }, true},
        {"host picker holding a date", [&](auto* f) { return hostPicker(f, day); }, false},
        {"host month calendar", [&](auto* f) { return Place<TznpMonthCalendar>(f, f, 10, 40, 200, 160); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TWinControl* control = nullptr;
        // The control is the sole one handed to the check, so the verdict is its own. A refusal
        // must bring exactly one message box and move the focus to the control, while a pass must
        // bring no box.
        Create([&](TBaseDialogForm* f) { control = c.make(f); });
        host.Boxes.clear();
        EXPECT_EQ(dialog->CheckRequired({control}), !c.empty);
        EXPECT_EQ(host.Boxes.size(), c.empty ? 1u : 0u);
        if (c.empty) {
            EXPECT_EQ(Focused(), control);
        }
        dialog->Free();
        dialog = nullptr;
    }
}

TEST_F(BaseDialogTest, RequiredMessageNamesTheControlByItsNearestLabelOrItsHint) {
    struct Case {
        const char* what;
        // Places labels around a 20-pixel-high control at (130, 60) with the hint "提示名".
        std::function<void(TBaseDialogForm*)> labels;
        std::string name;
    };
    // The control spans 60 to 80 vertically and starts at 130. A label names it if its left is
    // below 130 and it reaches that span: with a label height of h, a top of 60 - h still touches
    // and counts, one pixel higher does not, and neither does a top of 80. The mark in front and
    // the blanks at the end are dropped from the name, blanks inside it stay.
    const std::vector<Case> cases = {
        {"marked label, inner blanks kept", [](auto* f) { PlaceLabel(f, f, "＊账        套    ", 20, 64); },
         "账        套"},
        {"the nearer of two labels",
         [](auto* f) {
             // Both labels are level with the control. The one at left 110 is 20 pixels from the
             // control's left and the one at 20 is 110 away, so the nearer wins although its text
             // is just "~".
             PlaceLabel(f, f, "＊开始日期范围    ", 20, 64);
             PlaceLabel(f, f, "~ ", 110, 64);
         },
         "~"},
        {"of two at one left the first",
         [](auto* f) {
             // Equal lefts leave no nearer label, and the one placed first keeps the name.
             PlaceLabel(f, f, "甲", 40, 60);
             PlaceLabel(f, f, "乙", 40, 66);
         },
         "甲"},
        {"a label ending on the control's top edge",
         [](auto* f) { PlaceLabel(f, f, "上沿", 20, 0)->SetTop(60 - LabelHeight(f)); }, "上沿"},
        {"a label just above the control",
         [](auto* f) { PlaceLabel(f, f, "上方", 20, 0)->SetTop(60 - LabelHeight(f) - 1); }, "提示名"},
        {"a label starting on the control's bottom edge", [](auto* f) { PlaceLabel(f, f, "下方", 20, 80); },
         "提示名"},
        {"a label to the right", [](auto* f) { PlaceLabel(f, f, "右边", 220, 64); }, "提示名"},
        {"a label at the control's own left", [](auto* f) { PlaceLabel(f, f, "同列", 130, 64); }, "提示名"},
        {"no label", [](auto*) {}, "提示名"},
        {"a hint with marks and blanks and no label", [](auto*) {}, "开始 日期"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        TEdit* edit = nullptr;
        Create([&](TBaseDialogForm* f) {
            c.labels(f);
            edit = Place<TEdit>(f, f, 130, 60);
            // The last case is recognised by its index and gets a hint with marks and blanks at
            // both ends, which come off while the inner blank stays. A new case must therefore be
            // added before it, not after.
            edit->SetHint(i + 1 == cases.size() ? " ＊开始 日期＊ " : "提示名");
        });
        host.Boxes.clear();
        EXPECT_FALSE(dialog->CheckRequired({edit}));
        ASSERT_EQ(host.Boxes.size(), 1u);
        EXPECT_EQ(host.Boxes[0].Text, "请输入『" + c.name + "』");
        EXPECT_EQ(host.Boxes[0].Caption, "提示");
        EXPECT_EQ(host.Boxes[0].Flags, 48);
        dialog->Free();
        dialog = nullptr;
    }
}

TEST_F(BaseDialogTest, RequiredCheckStopsAtTheFirstEmptyControlAndNamesNothingWithoutLabelOrHint) {
    TEdit *filled = nullptr, *first = nullptr, *second = nullptr;
    Create([&](TBaseDialogForm* f) {
        filled = Place<TEdit>(f, f, 130, 40);
        // Given neither label nor hint, so the message has no name to show. It still appears, with
        // nothing between the brackets, and the field is still refused.
        first = Place<TEdit>(f, f, 130, 70);
        second = Place<TEdit>(f, f, 130, 100);
        second->SetHint("第二");
    });
    filled->SetText("有");
    // Both `first` and `second` are empty, but one box and the focus on `first` show that the
    // check ends at the first failure in the order of the list.
    EXPECT_FALSE(dialog->CheckRequired({filled, first, second}));
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Text, "请输入『』");
    EXPECT_EQ(Focused(), first);
    first->SetText("也有");
    second->SetText("都有");
    host.Boxes.clear();
    EXPECT_TRUE(dialog->CheckRequired({filled, first, second}));
    EXPECT_TRUE(host.Boxes.empty());
}

// ---- loading from a recordset

RecordsetPtr OneRecord(const std::vector<std::pair<std::string, int>>& fields,
                       std::initializer_list<Variant> values) {
    // The fields and the values are matched by position, so a caller has to pass one value per
    // field in the same order.
    std::vector<RecordsetField> f;
    for (const auto& [name, type] : fields) {
        RecordsetField field;
        field.name = name;
        field.type = type;
        // Decimal fields are given a scale of four places, which matches the amount used below:
        // 12345678 with scale 4, that is 1234.5678.
        if (type == adDecimal) {
            field.precision = 18;
            field.numericScale = 4;
        }
        f.push_back(field);
    }
    RecordsetPtr rs = Recordset::Create(f);
    rs->AppendRow(values);
    // Makes the single row the current one before a test hands the recordset to the dialog.
    rs->MoveFirst();
    return rs;
}

TEST_F(BaseDialogTest, LoadingPutsEachFieldIntoItsControlByKind) {
    TznComboBoxValue* value = nullptr;
    TznCustomComboBox* code = nullptr;
    TCurrencyEdit* amount = nullptr;
    TEdit* text = nullptr;
    TMemo* memo = nullptr;
    TDateTimePicker* picker = nullptr;
    TMonthCalendar* calendar = nullptr;
    TznpDateTimePicker* hostPicker = nullptr;
    TznpMonthCalendar* hostCalendar = nullptr;
    TCheckBox* other = nullptr;
    Create([&](TBaseDialogForm* f) {
        value = Place<TznComboBoxValue>(f, f, 10, 30);
        value->AddItemValue("1: 按月", "1");
        value->AddItemValue("2: 按周", "2");
        code = Place<TznCustomComboBox>(f, f, 10, 60);
        code->AddItemCode("001_稳盈", "1");
        code->AddItemCode("003_安享", "3");
        amount = Place<TCurrencyEdit>(f, f, 10, 90);
        text = Place<TEdit>(f, f, 10, 120);
        memo = Place<TMemo>(f, f, 10, 150);
        picker = Place<TDateTimePicker>(f, f, 10, 180);
        calendar = Place<TMonthCalendar>(f, f, 100, 30, 200, 160);
        hostPicker = Place<TznpDateTimePicker>(f, f, 10, 210);
        hostCalendar = Place<TznpMonthCalendar>(f, f, 100, 200, 200, 160);
        other = Place<TCheckBox>(f, f, 10, 240);
    });
    // Two different dates, so that a value landing in the wrong date control shows up.
    const TDateTime start = EncodeDate(2011, 12, 9), end = EncodeDate(2012, 1, 8);
    RecordsetPtr rs = OneRecord({{"L_PL", adInteger},
                                 {"L_ZTBH", adInteger},
                                 {"N_JE", adDecimal},
                                 {"VC_NAME", adVarWChar},
                                 {"VC_BZ", adVarWChar},
                                 {"D_KSRQ", adDBDate},
                                 {"D_JSRQ", adDBDate},
                                 {"D_LRSJ", adDate},
                                 {"D_FHSJ", adDBDate},
                                 {"L_STATE", adInteger}},
                                {Variant(2), Variant(3), Variant(Decimal{12345678, 4}), Variant("稳盈一期"),
                                 Variant("第一行\n第二行"), Variant::FromDate(start), Variant::FromDate(end),
                                 Variant::FromDate(start + 0.5), Variant::FromDate(end), Variant(1)});
    // Controls and names are paired by position, while the record's columns stand in another
    // order, so each field must be found by name. The lookup ignores case: "l_pl" finds L_PL.
    dialog->LoadFromRecordset(
        rs, {value, code, amount, text, memo, picker, calendar, hostPicker, hostCalendar, other},
        {"l_pl", "L_ZTBH", "N_JE", "VC_NAME", "VC_BZ", "D_LRSJ", "D_KSRQ", "D_JSRQ", "D_FHSJ", "L_STATE"});
    EXPECT_TRUE(host.Boxes.empty());
    // The field holds the integer 2 and the item's value is the text "2", so loading matches them
    // as text; the code combo below does the same with 3.
    EXPECT_EQ(value->Value(), "2");
    EXPECT_EQ(code->CurrentCode(), "3");
    EXPECT_DOUBLE_EQ(amount->Value(), 1234.5678);
    EXPECT_EQ(text->Text(), "稳盈一期");
    EXPECT_EQ(memo->Lines().Count(), 2);
    // Half a day is added to the date, which is noon; the time of day must survive the loading.
    EXPECT_DOUBLE_EQ(picker->DateTime(), start + 0.5);
    EXPECT_EQ(picker->Format(), "");
    EXPECT_DOUBLE_EQ(calendar->Date(), start);
    EXPECT_DOUBLE_EQ(hostPicker->DateValue().ToDate(), end);
    EXPECT_DOUBLE_EQ(hostCalendar->Date(), end);
    // A check box is not among the kinds the dialog loads. Its field exists and holds 1, yet it
    // stays unticked and no message is shown.
    EXPECT_FALSE(other->Checked());
}

// The searching combo box is empty while it has no value, and is loaded through its value: the
// row is fetched from its owner, listed and chosen.
TEST_F(BaseDialogTest, ASearchingComboBoxIsCheckedAndLoadedThroughItsValue) {
    TznComboBoxValueEn* box = nullptr;
    std::vector<std::pair<std::string, int>> queries;
    Create([&](TBaseDialogForm* f) {
        PlaceLabel(f, f, "＊产品", 10, 42);
        box = Place<TznComboBoxValueEn>(f, f, 60, 40, 160, 21);
        box->KeyField = "VC_CODE";
        box->ListFields = {"VC_CODE", "VC_NAME"};
        // The handler records each search and answers with one row whose code is the text searched
        // for, so any value that is asked for is found.
        box->OnQuery = TznQueryEvent::FromCallable([&](const std::string& text, int mode, RecordsetPtr& rs) {
            queries.emplace_back(text, mode);
            rs = OneRecord({{"VC_CODE", adVarWChar}, {"VC_NAME", adVarWChar}},
                           {Variant(text), Variant("稳盈")});
        });
    });
    box->SetFocus();
    vcltest::Type("x"); // typed text alone gives no value
    ASSERT_EQ(box->Text(), "x");
    host.Boxes.clear();
    EXPECT_FALSE(dialog->CheckRequired({box}));
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Text, "请输入『产品』");
    // A null field leaves it as it is.
    RecordsetPtr empty = OneRecord({{"VC_CODE", adVarWChar}}, {Variant::Null()});
    // Typing may have searched already, so the log is emptied to show that a null field starts no
    // search.
    queries.clear();
    dialog->LoadFromRecordset(empty, {box}, {"VC_CODE"});
    EXPECT_TRUE(queries.empty());
    EXPECT_EQ(box->Value(), "");
    RecordsetPtr rs = OneRecord({{"VC_CODE", adVarWChar}}, {Variant("P07")});
    dialog->LoadFromRecordset(rs, {box}, {"VC_CODE"});
    // One query alone, for the field's value and with mode 1. The row it returns supplies the
    // text, its list fields joined by a blank: "P07" and "稳盈" give "P07 稳盈".
    EXPECT_EQ(queries, (std::vector<std::pair<std::string, int>>{{"P07", 1}}));
    EXPECT_EQ(box->Value(), "P07");
    EXPECT_EQ(box->Text(), "P07 稳盈");
    host.Boxes.clear();
    EXPECT_TRUE(dialog->CheckRequired({box}));
    EXPECT_TRUE(host.Boxes.empty());
}

TEST_F(BaseDialogTest, LoadingTakesTheCommonLeadingPairsAndReportsMissingFieldsAndGoesOn) {
    TEdit *a = nullptr, *b = nullptr, *c = nullptr;
    TLabel* label = nullptr;
    Create([&](TBaseDialogForm* f) {
        a = Place<TEdit>(f, f, 10, 30);
        b = Place<TEdit>(f, f, 10, 60);
        c = Place<TEdit>(f, f, 10, 90);
        label = PlaceLabel(f, f, "标签", 100, 30);
    });
    // The record has A and C but no B. Since C exists, `c` staying empty after the first call
    // comes from its having no name in the list, not from a missing field.
    RecordsetPtr rs = OneRecord({{"A", adVarWChar}, {"C", adVarWChar}}, {Variant("甲"), Variant("丙")});
    // Four controls, three names: the last control is not loaded; the label's pair is skipped
    // without looking its field up.
    dialog->LoadFromRecordset(rs, {label, a, b, c}, {"NO_SUCH", "A", "B"});
    // NO_SUCH is missing from the record as well, but it is paired with the label, so the one
    // message is about B.
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Text, "未找到字段『B』");
    EXPECT_EQ(host.Boxes[0].Caption, "错误");
    EXPECT_EQ(host.Boxes[0].Flags, 16);
    EXPECT_EQ(a->Text(), "甲");
    EXPECT_EQ(c->Text(), "");

    // A missing field early on: the later pairs are still loaded.
    host.Boxes.clear();
    dialog->LoadFromRecordset(rs, {b, c}, {"MISSING", "C"});
    ASSERT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Boxes[0].Text, "未找到字段『MISSING』");
    EXPECT_EQ(c->Text(), "丙");
    EXPECT_EQ(label->Caption(), "标签");
}

TEST_F(BaseDialogTest, ANullHidesAStandardPickersDateUntilTheBoxIsTicked) {
    TDateTimePicker *picker = nullptr, *handled = nullptr;
    Create([&](TBaseDialogForm* f) {
        picker = Place<TDateTimePicker>(f, f, 10, 30, 120);
        picker->SetShowCheckbox(true);
        handled = Place<TDateTimePicker>(f, f, 10, 60, 120);
    });
    const TDateTime before = EncodeDate(2011, 12, 9);
    // A date to be kept: the null must blank the display without touching this value, so that a
    // later tick can bring it back.
    picker->SetDateTime(before);
    int ownChanges = 0;
    const TNotifyEvent own = TNotifyEvent::FromCallable([&](TObject*) { ++ownChanges; });
    // This picker already has a change handler of its own, and loading a null must not replace it.
    // The other has none and is given the dialog's DateTimePickerChange, which follows the ticks
    // made further down.
    handled->OnChange = own;
    RecordsetPtr rs =
        OneRecord({{"D_FHSJ", adDBDate}, {"D_JSRQ", adDBDate}}, {Variant::Null(), Variant::Null()});
    dialog->LoadFromRecordset(rs, {picker, handled}, {"D_FHSJ", "D_JSRQ"});

    EXPECT_FALSE(picker->Checked());
    EXPECT_EQ(picker->DisplayText(), "");
    EXPECT_DOUBLE_EQ(picker->DateTime(), before);
    EXPECT_TRUE(picker->OnChange == TNotifyEvent(dialog, &TBaseDialogForm::DateTimePickerChange));
    EXPECT_TRUE(handled->OnChange == own);

    // The user ticks the box: the date that was kept shows again; clearing it hides it.
    picker->SetFocus();
    // Space toggles the tick box of the focused picker, and so goes through the change handler as
    // a user's click would.
    vcltest::PressKey(VK_SPACE);
    EXPECT_TRUE(picker->Checked());
    EXPECT_EQ(picker->DisplayText(), "2011-12-09");
    vcltest::PressKey(VK_SPACE);
    EXPECT_EQ(picker->DisplayText(), "");

    // A date loads into the picker and ticks its box.
    RecordsetPtr dated = OneRecord({{"D_FHSJ", adDBDate}}, {Variant::FromDate(before + 3)});
    // Three days after 9 December gives 2011-12-12. The picker was left unticked and blank by the
    // steps above, so the date has to tick the box as well as show.
    dialog->LoadFromRecordset(dated, {picker}, {"D_FHSJ"});
    EXPECT_TRUE(picker->Checked());
    EXPECT_EQ(picker->DisplayText(), "2011-12-12");
}

TEST(VariantToFloat, NumbersAndExactDecimalsGiveTheirValueEverythingElseZero) {
    // Text and booleans give 0 even where a conversion would be possible: "12.5" is not parsed and
    // true does not become a number. The decimal is -123456 with scale 3, that is -123.456.
    const struct {
        const char* what;
        Variant value;
        double expected;
    } cases[] = {
        {"null", Variant::Null(), 0},
        {"empty", Variant(), 0},
        {"integer", Variant(42), 42},
        {"byte", Variant::FromTypedInt(7, varByte), 7},
        {"double", Variant(-2.25), -2.25},
        {"currency", Variant(Currency::FromDouble(12.5)), 12.5},
        {"decimal", Variant(Decimal{-123456, 3}), -123.456},
        {"numeric text", Variant("12.5"), 0},
        {"boolean", Variant(true), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(VariantToFloat(c.value), c.expected);
    }
    // Makes sure that the decimal case above really passes a varDecimal and not a value already
    // turned into a double.
    EXPECT_EQ(Variant(Decimal{-123456, 3}).VarType(), varDecimal);
}

// ---- view mode

TEST_F(BaseDialogTest, ViewModeGivesInputsTheReadOnlyLookAndLeavesStripsGroupBoxesAndButtonsAlone) {
    TEdit* edit = nullptr;
    TMemo* memo = nullptr;
    TGroupBox* group = nullptr;
    TEdit* inGroup = nullptr;
    TPanel* panel = nullptr;
    TEdit* inPanel = nullptr;
    TSampleStarRating* rating = nullptr;
    TButton* button = nullptr;
    TLabel* label = nullptr;
    Create([&](TBaseDialogForm* f) {
        edit = Place<TEdit>(f, f, 10, 30);
        memo = Place<TMemo>(f, f, 100, 30);
        group = Place<TGroupBox>(f, f, 10, 60, 150, 60);
        inGroup = Place<TEdit>(f, group, 10, 20);
        panel = Place<TPanel>(f, f, 200, 60, 150, 60);
        // Place gives containers no tab stop, so both are set by hand here. That makes the
        // difference visible: the panel must lose its stop and the group box must keep it.
        panel->SetTabStop(true);
        group->SetTabStop(true);
        inPanel = Place<TEdit>(f, panel, 10, 20);
        rating = Place<TSampleStarRating>(f, f, 10, 130);
        button = Place<TButton>(f, f, 100, 130);
        label = PlaceLabel(f, f, "标签", 200, 130);
    });
    // The colours are taken before the switch, so the test compares with whatever the controls
    // started with.
    const TColor groupColor = group->Color(), panelColor = panel->Color(), labelColor = label->Color();
    dialog->SetFormReadOnly();

    for (TWinControl* c : std::vector<TWinControl*>{edit, memo, inGroup, inPanel}) {
        SCOPED_TRACE(c->ClassName());
        // Read by the published name, since the list mixes edits and memos and holds them as plain
        // TWinControl pointers. The two edits inside the group box and the panel show that the
        // switch reaches nested controls.
        EXPECT_TRUE(GetPropValue(c, "ReadOnly").ToBool());
        EXPECT_EQ(c->Color(), 0xF0F0F0u);
        EXPECT_FALSE(c->TabStop());
    }
    EXPECT_TRUE(rating->ReadOnly());
    EXPECT_EQ(rating->Color(), 0xF0F0F0u);
    EXPECT_FALSE(rating->TabStop());
    // A button has no read-only state to take on, so view mode disables it instead.
    EXPECT_FALSE(button->Enabled());
    EXPECT_EQ(group->Color(), groupColor);
    EXPECT_TRUE(group->TabStop());
    EXPECT_EQ(panel->Color(), panelColor);
    EXPECT_FALSE(panel->TabStop());
    EXPECT_EQ(label->Color(), labelColor);
    // The strips lose their tab stop; OK and Cancel in them stay as they were.
    EXPECT_EQ(dialog->PanelHead->Color(), clBtnFace);
    // The foot buttons are also buttons but are left out of the disabling, so a dialog in view
    // mode can still be closed.
    for (TBitBtn* b : {dialog->BBtnOK, dialog->BBtnCancel}) {
        EXPECT_TRUE(b->Enabled());
        EXPECT_TRUE(b->TabStop());
        EXPECT_TRUE(b->Visible());
    }

    // Typing into a read-only edit changes nothing.
    edit->SetFocus();
    vcltest::Type("abc");
    EXPECT_EQ(edit->Text(), "");

    // The way back for a single control: the read-only flag, the colour and the tab stop all
    // return together.
    dialog->SetControlReadOnly(rating, false);
    EXPECT_FALSE(rating->ReadOnly());
    EXPECT_EQ(rating->Color(), clWindow);
    EXPECT_TRUE(rating->TabStop());
}

// ---- keys

TEST_F(BaseDialogTest, EnterMovesOnExceptInAMemoThatWantsReturns) {
    TEdit* first = nullptr;
    TMemo* memo = nullptr;
    TMemo* plainMemo = nullptr;
    TEdit* last = nullptr;
    Create([&](TBaseDialogForm* f) {
        // With key preview the form sees a key before the focused control does. FormKeyPress needs
        // that to act on Enter, and the test connects both by hand.
        f->SetKeyPreview(true);
        f->OnKeyPress = TKeyPressEvent(f, &TBaseDialogForm::FormKeyPress);
        first = Place<TEdit>(f, f, 10, 30);
        memo = Place<TMemo>(f, f, 10, 60, 100, 40);
        plainMemo = Place<TMemo>(f, f, 10, 110, 100, 40);
        plainMemo->SetWantReturns(false);
        last = Place<TEdit>(f, f, 10, 160);
    });
    // The tops of 30, 60, 110 and 160 give the order in which Enter moves on.
    first->SetFocus();
    vcltest::PressKey(VK_RETURN);
    EXPECT_EQ(Focused(), memo);
    vcltest::Type("甲");
    vcltest::PressKey(VK_RETURN);
    vcltest::Type("乙");
    EXPECT_EQ(Focused(), memo);
    // The Enter between the two characters stayed in the memo as a line break, so the form let the
    // key through.
    EXPECT_EQ(memo->Text(), "甲\n乙");
    plainMemo->SetFocus();
    vcltest::PressKey(VK_RETURN);
    EXPECT_EQ(Focused(), last);

    // Only the dialog style takes part.
    dialog->SetBorderStyle(bsSingle);
    first->SetFocus();
    vcltest::PressKey(VK_RETURN);
    EXPECT_EQ(Focused(), first);
}

TEST_F(BaseDialogTest, MarkupCharactersAreSwallowedInPlainEditsOnly) {
    TEdit* edit = nullptr;
    TMemo* memo = nullptr;
    Create([&](TBaseDialogForm* f) {
        f->SetKeyPreview(true);
        f->OnKeyPress = TKeyPressEvent(f, &TBaseDialogForm::FormKeyPress);
        edit = Place<TEdit>(f, f, 10, 30);
        memo = Place<TMemo>(f, f, 10, 60, 100, 40);
    });
    edit->SetFocus();
    // The five characters ", &, ', < and > are dropped one by one as they are typed, and the
    // letters around them arrive, which leaves "abcdef". The memo gets the same input and keeps
    // all of it.
    vcltest::Type("a\"b&c'd<e>f");
    EXPECT_EQ(edit->Text(), "abcdef");
    memo->SetFocus();
    vcltest::Type("a\"b&c'd<e>f");
    EXPECT_EQ(memo->Text(), "a\"b&c'd<e>f");
}

} // namespace
