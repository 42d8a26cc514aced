// The base dialog's head and foot strips with their buttons, the table of control kinds with how
// each is checked and loaded from a record, the tab order by screen place, and the view mode.
#include "dialogs/Base_DlgForm.h"

#include <algorithm>

#include "controls/znComboBoxValueEn.h"
#include "host/znPubUtils.h"
#include "rtl/SysUtils.h"
#include "vcl/ComCtrls.h"
#include "vcl/CurrEdit.h"
#include "vcl/FormFile.h"
#include "vcl/ImgList.h"
#include "vcl/Resources.h"
#include "vcl/StdCtrls.h"
#include "zn/Calendar.h"
#include "zn/ComboBook.h"
#include "zn/ComboBoxValue.h"
#include "zn/MsgBox.h"
#include "zn/psADOData.h"
#include "zn/Utils.h"

// The head picture and the form file are built into the same object as the dialog, so that
// whatever binary holds the dialog (the plug-in, or a test linking the module) holds them too.
#include "Base_DlgForm.zfm_resource.inc"
#include "MAP_TOOLS_resource.inc"

namespace {

constexpr const char* kRequiredMark = "＊";
// All three bytes are equal, so the byte order of the colour does not matter.
constexpr TColor kReadOnlyColor = 0xF0F0F0;

// A stock picture as the two side-by-side images a bitmap button shows: normal, then disabled
// (greyed). The bottom-left pixel, the colour left out, stays transparent in both.
TBitmap TwoImageGlyph(TStockGlyph kind) {
    const int size = 16;
    const TBitmap normal = StockGlyph(kind, size, size);
    TBitmap glyph(2 * size, size, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The result is 32 by 16: stock pixel (3, 5) goes to (3, 5), and its grey counterpart
            // to (19, 5).
            const uint32_t p = normal.Pixel(x, y);
            glyph.SetPixel(x, y, p);
            // The grey below is written with full alpha, so without this test the transparent
            // background would turn into an opaque block.
            if ((p >> 24) == 0) continue;
            const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // The weights add up to 100, so halving the brightness and adding 128 keeps the grey
            // within 128 to 255. Pure red gives 7650 / 100 = 76, halved 38, hence 166.
            const uint32_t grey = 128 + (r * 30 + g * 59 + b * 11) / 100 / 2;
            glyph.SetPixel(size + x, y, 0xFF000000u | grey << 16 | grey << 8 | grey);
        }
    return glyph;
}

// Visible and enabled, with every parent: the control can take the focus.
bool CanTakeFocus(const TWinControl& control) {
    // Starts with the control itself, so a visible, enabled edit on a hidden panel is still
    // refused.
    for (const TControl* c = &control; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return control.CanFocus();
}

// Asks by property name, which spares the controls a common base class. The value is read only
// once the property is known to exist; a control without it counts as editable.
bool IsReadOnlyByProperty(TControl& control) {
    return IsPublishedProp(&control, "ReadOnly") && GetPropValue(&control, "ReadOnly").ToBool();
}

// The label nearest to the left of `control` and beside it, or null.
const TLabel* NearestLeftLabel(const TControl& control) {
    const TWinControl* parent = control.Parent();
    if (!parent) return nullptr;
    const TLabel* best = nullptr;
    // Only labels with the same parent are considered; a label on another panel is not found.
    for (int i = 0; i < parent->ControlCount(); ++i) {
        const auto* label = dynamic_cast<const TLabel*>(parent->Controls(i));
        if (!label || label->Left() >= control.Left()) continue;
        // For a control at top 40 and height 20, a label 12 high qualifies with a top from 28 to
        // 59. Touching the control's upper edge is enough, touching its lower edge is not.
        if (label->Top() + label->Height() < control.Top()) continue;
        if (label->Top() >= control.Top() + control.Height()) continue;
        // Of two at the same left the first in child order stays.
        if (!best || label->Left() > best->Left()) best = label;
    }
    return best;
}

// The name the required-field message gives a control: its label's caption, else its hint,
// trimmed and without the required marks.
std::string RequiredName(const TControl& control) {
    // A label that is found replaces the hint even if its caption is blank. The caption "＊名称"
    // gives "名称".
    std::string name = control.Hint();
    if (const TLabel* label = NearestLeftLabel(control)) name = label->Caption();
    return StringReplace(Trim(name), kRequiredMark, "");
}

// ---- the control kinds

template <class C> C& As(TControl& control) {
    // Unchecked cast: valid only when FindDialogControlKind has matched the control to the row
    // that holds the calling function.
    return static_cast<C&>(control);
}

bool NeverEmpty(TControl&) {
    return false;
}

void LoadValueCombo(TBaseDialogForm&, TControl& c, const Variant& v) {
    As<TznComboBoxValue>(c).SetValue(v.ToString());
}

void LoadCodeCombo(TBaseDialogForm&, TControl& c, const Variant& v) {
    As<TznCustomComboBox>(c).SetCurrentCode(v.ToString());
}

void LoadSearchCombo(TBaseDialogForm&, TControl& c, const Variant& v) {
    As<TznComboBoxValueEn>(c).SetValue(v.ToString());
}

void LoadNumEdit(TBaseDialogForm&, TControl& c, const Variant& v) {
    // Null and text become 0, which this kind counts as empty, so a null field in a required
    // control is reported.
    As<TCurrencyEdit>(c).SetValue(VariantToFloat(v));
}

void LoadEdit(TBaseDialogForm&, TControl& c, const Variant& v) {
    As<TCustomEdit>(c).SetText(v.ToString());
}

void LoadHostPicker(TBaseDialogForm&, TControl& c, const Variant& v) {
    // The variant is passed on whole, null included, since this kind is judged empty by a null
    // date.
    As<TznpCommonCalendar>(c).SetDateValue(v);
}

void LoadHostCalendar(TBaseDialogForm&, TControl& c, const Variant& v) {
    As<TznpMonthCalendar>(c).SetDateValue(v);
}

// A null keeps the previous date-time and shows no date text (the lone apostrophe format).
void LoadStandardPicker(TBaseDialogForm& dialog, TControl& c, const Variant& v) {
    auto& picker = As<TDateTimePicker>(c);
    if (!v.IsNull()) picker.SetDateTime(v.ToDate());
    // For a picker with a check box the tick, not the date, carries whether there is a value; the
    // row's emptiness test reads it back.
    if (picker.ShowCheckbox()) picker.SetChecked(!v.IsNull());
    picker.SetFormat(v.IsNull() ? "'" : "");
    // A handler already assigned is left in place; that dialog then has to update the format
    // itself when the tick changes.
    if (!picker.OnChange.IsAssigned())
        picker.OnChange = TNotifyEvent(&dialog, &TBaseDialogForm::DateTimePickerChange);
}

void LoadStandardCalendar(TBaseDialogForm&, TControl& c, const Variant& v) {
    // A null leaves the date shown before, and the required check does not report this kind.
    if (!v.IsNull()) As<TMonthCalendar>(c).SetDate(v.ToDate());
}

} // namespace

// Tried in this order. The numeric edit is an edit too and comes first. The host's pickers and
// calendar derive from the standard ones here, so they come before them: each class still meets
// exactly the row meant for it.
const std::vector<TDialogControlKind>& DialogControlKinds() {
    static const std::vector<TDialogControlKind> kinds = {
        {&TznComboBoxValue::StaticClass, [](TControl& c) { return As<TznComboBoxValue>(c).Value().empty(); },
         &LoadValueCombo},
        {&TznCustomComboBox::StaticClass,
         [](TControl& c) { return As<TznCustomComboBox>(c).CurrentCode().empty(); }, &LoadCodeCombo},
        {&TznComboBoxValueEn::StaticClass,
         [](TControl& c) { return As<TznComboBoxValueEn>(c).Value().empty(); }, &LoadSearchCombo},
        {&TCurrencyEdit::StaticClass, [](TControl& c) { return As<TCurrencyEdit>(c).Value() == 0; },
         &LoadNumEdit},
        {&TCustomEdit::StaticClass, [](TControl& c) { return As<TCustomEdit>(c).Text().empty(); }, &LoadEdit},
        {&TznpCommonCalendar::StaticClass,
         [](TControl& c) { return As<TznpCommonCalendar>(c).DateValue().IsNull(); }, &LoadHostPicker},
        {&TznpMonthCalendar::StaticClass, &NeverEmpty, &LoadHostCalendar},
        {&TDateTimePicker::StaticClass,
         [](TControl& c) {
             const auto& picker = As<TDateTimePicker>(c);
             return picker.ShowCheckbox() && !picker.Checked();
         },
         &LoadStandardPicker},
        {&TMonthCalendar::StaticClass, &NeverEmpty, &LoadStandardCalendar},
    };
    return kinds;
}

const TDialogControlKind* FindDialogControlKind(const TControl& control) {
    // Descendants match too, so a control derived from a listed class needs no row of its own
    // unless it must be treated differently.
    for (const TDialogControlKind& kind : DialogControlKinds())
        if (control.InheritsFrom(kind.Class())) return &kind;
    return nullptr;
}

int CompareControlPos(const TControl* A, const TControl* B) {
    if (!A || !B || A == B) return 0;
    // Only the sign matters. Top 10, left 200 against top 12, left 5 gives -2: two pixels of
    // height outrank any left, so controls meant as one row need equal tops.
    if (A->Top() != B->Top()) return A->Top() - B->Top();
    return A->Left() - B->Left();
}

double VariantToFloat(const Variant& V) {
    // Exact decimals (variant type 14, ADO's decimal and numeric columns) count as numbers.
    if (V.IsNumeric()) return V.ToDouble();
    return 0;
}

TBaseDialogForm::TBaseDialogForm(TComponent* AOwner) : TForm(AOwner) {
    ReadFormResource(*this, ModuleHandleOf(reinterpret_cast<const void*>(&CompareControlPos)),
                     "Base_DlgForm.zfm");
    BBtnOK->SetGlyph(TwoImageGlyph(TStockGlyph::Ok));
    BBtnOK->SetNumGlyphs(2);
    BBtnCancel->SetGlyph(TwoImageGlyph(TStockGlyph::Cancel));
    BBtnCancel->SetNumGlyphs(2);
}

void TBaseDialogForm::Publish(TClassMeta& meta) {
    meta.AddField("PanelHead", &TBaseDialogForm::PanelHead);
    meta.AddField("imgbg", &TBaseDialogForm::imgbg);
    meta.AddField("ImageTool", &TBaseDialogForm::ImageTool);
    meta.AddField("LabelTitle", &TBaseDialogForm::LabelTitle);
    meta.AddField("LabelDesc", &TBaseDialogForm::LabelDesc);
    meta.AddField("lblSubTitleBottomLine", &TBaseDialogForm::lblSubTitleBottomLine);
    meta.AddField("PanelFoot", &TBaseDialogForm::PanelFoot);
    meta.AddField("BBtnOK", &TBaseDialogForm::BBtnOK);
    meta.AddField("BBtnCancel", &TBaseDialogForm::BBtnCancel);
    meta.AddField("Bevel1", &TBaseDialogForm::Bevel1);
    meta.AddField("Bevel2", &TBaseDialogForm::Bevel2);
    meta.AddMethod("FormCreate", &TBaseDialogForm::FormCreate);
    meta.AddMethod("FormShow", &TBaseDialogForm::FormShow);
    meta.AddMethod("FormKeyPress", &TBaseDialogForm::FormKeyPress);
    meta.AddMethod("DateTimePickerChange", &TBaseDialogForm::DateTimePickerChange);
}

// The form owns its components and frees them, so no deletes are needed.
TBaseDialogForm::~TBaseDialogForm() = default;

void TBaseDialogForm::FormCreate(TObject*) {
    // A picture set before this call is kept, and a repeated call loads nothing.
    if (!ImageTool->Picture().Graphic()) {
        ImageTool->SetBounds(10, 3, 32, 40);
        // The function's address serves only to find the binary this code lives in. The main
        // program's handle would name the host, which need not contain the picture.
        ImageTool->Picture().Bitmap().LoadFromResourceName(
            ModuleHandleOf(reinterpret_cast<const void*>(&CompareControlPos)), "MAP_TOOLS");
        // The bitmap was filled in place through a reference, so the image has to be told.
        ImageTool->PictureChanged();
        ImageTool->SetStretch(true);
        ImageTool->SetTransparent(true);
    }
    // Numbers the controls present now; any added later need another call.
    ArrangeTabOrder();
    // Has no effect unless the host's skin function is found and the shared block is mapped.
    SkinDialog(this, 0);
}

void TBaseDialogForm::FormShow(TObject*) {
    // Runs at each showing, so a derived dialog that wants any of these visible has to turn them
    // on after this call.
    LabelTitle->SetVisible(false);
    ImageTool->SetVisible(false);
    Bevel1->SetVisible(false);
    Bevel2->SetVisible(false);
    SetWindowPos(Handle(), 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void TBaseDialogForm::ArrangeTabOrder() {
    std::vector<TWinControl*> children;
    // Labels, images and bevels have no window and drop out. The strips take part: PanelHead at
    // top 0 comes first and PanelFoot at 281 after the fields above it, so OK follows the last
    // field.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(Controls(i))) children.push_back(w);
    if (children.size() > 1)
        doListSort(children, [](TWinControl* a, TWinControl* b) { return CompareControlPos(a, b); });
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->SetTabOrder(static_cast<int>(i));
}

void TBaseDialogForm::SetFormReadOnly() {
    // Depth first from the form; the strips lose their tab stop but keep their contents as they are.
    auto walk = [this](auto& self, TWinControl& container) -> void {
        for (int i = 0; i < container.ControlCount(); ++i) {
            auto* child = dynamic_cast<TWinControl*>(container.Controls(i));
            // Controls without a window are passed over, so a TSpeedButton stays enabled unless
            // SetControlReadOnly is called for it directly.
            if (!child) continue;
            if (!child->InheritsFrom(TCustomGroupBox::StaticClass())) SetControlReadOnly(child, true);
            // Not entering PanelFoot keeps Cancel enabled, so a dialog in view mode can still be
            // closed with it.
            if (child != PanelHead && child != PanelFoot) self(self, *child);
        }
    };
    walk(walk, *this);
}

// Earlier settings are not remembered: switching back to editable turns the tab stop on and sets
// clWindow, whatever the control had before.
void TBaseDialogForm::SetControlReadOnly(TControl* Control, bool ReadOnly) {
    if (!Control) return;
    if (auto* w = dynamic_cast<TWinControl*>(Control)) w->SetTabStop(!ReadOnly);
    if (IsPublishedProp(Control, "ReadOnly")) SetPropValue(Control, "ReadOnly", Variant(ReadOnly));
    if (!Control->InheritsFrom(TCustomPanel::StaticClass()) && IsPublishedProp(Control, "Color"))
        SetPropValue(Control, "Color", Variant(static_cast<int>(ReadOnly ? kReadOnlyColor : clWindow)));
    // TSpeedButton does not descend from TButton, hence the two tests.
    if (Control->InheritsFrom(TSpeedButton::StaticClass()) || Control->InheritsFrom(TButton::StaticClass()))
        Control->SetEnabled(!ReadOnly);
}

bool TBaseDialogForm::CheckRequired(const std::vector<TControl*>& Controls) {
    for (TControl* control : Controls) {
        auto* w = dynamic_cast<TWinControl*>(control);
        // Fields the user could not fill in at the moment are skipped, so a hidden or disabled one
        // never blocks the dialog.
        if (!w || !CanTakeFocus(*w) || IsReadOnlyByProperty(*w)) continue;
        const TDialogControlKind* kind = FindDialogControlKind(*w);
        if (!kind || !kind->IsEmpty(*w)) continue;
        // The focus moves before the box opens, so the user returns to the field when it closes.
        // Further empty fields come up one at a time on later calls.
        w->SetFocus();
        znMsgBox("请输入『" + RequiredName(*w) + "』", "提示", znmb::IconWarning);
        return false;
    }
    return true;
}

void TBaseDialogForm::LoadFromRecordset(const RecordsetPtr& Recordset, const std::vector<TControl*>& Controls,
                                        const std::vector<std::string>& FieldNames) {
    const size_t n = std::min(Controls.size(), FieldNames.size());
    for (size_t i = 0; i < n; ++i) {
        TControl* control = Controls[i];
        if (!dynamic_cast<TWinControl*>(control)) continue;
        const std::string& name = FieldNames[i];
        const int field = Recordset ? Recordset->FieldIndex(name) : -1;
        if (field < 0) {
            znMsgBox("未找到字段『" + name + "』", "错误", znmb::IconStop);
            continue;
        }
        const Variant value = TpsADOData::GetFieldValue(*Recordset, field);
        if (const TDialogControlKind* kind = FindDialogControlKind(*control))
            kind->Load(*this, *control, value);
    }
}

void TBaseDialogForm::DateTimePickerChange(TObject* Sender) {
    auto* picker = dynamic_cast<TDateTimePicker*>(Sender);
    if (!picker) return;
    // The same two formats as in LoadStandardPicker; change both together.
    picker->SetFormat(picker->Checked() ? "" : "'");
}

void TBaseDialogForm::FormKeyPress(TObject*, char& Key) {
    TWinControl* active = ActiveControl();
    if (Key == '\r') {
        // In other kinds of window Enter passes through unchanged.
        if (FormStyle() != fsNormal || BorderStyle() != bsDialog) return;
        if (auto* memo = dynamic_cast<TCustomMemo*>(active); memo && memo->WantReturns()) return;
        // Clearing the key stops the active control from handling Enter as well.
        Key = 0;
        // With both parameters zero, the message moves the focus to the next tab stop, thus in the
        // order ArrangeTabOrder set.
        Perform(WM_NEXTDLGCTL, 0, 0);
        return;
    }
    switch (Key) {
    case '"':
    case '&':
    case '\'':
    case '<':
    case '>':
        // Memos are not TEdit descendants and still accept these characters.
        if (active && active->InheritsFrom(TEdit::StaticClass())) Key = 0;
        break;
    default:
        break;
    }
}
