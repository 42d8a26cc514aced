#pragma once
// TBaseDialogForm: the common ancestor of the module's modal dialogs. It gives every dialog its
// frame (a head strip with title, description and picture, a foot strip with OK and Cancel), a tab
// order that follows the controls' places on screen, and the host's skin; and it offers derived
// dialogs a view mode, a required-field check and the loading of controls from a record. The last
// two treat a control by its kind (see TDialogControlKind), so they work on any mix of controls.
#include <string>
#include <vector>

#include "data/Recordset.h"
#include "rtl/Variant.h"
#include "vcl/BasicCtrls.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

class TBaseDialogForm : public TForm {
    ZN_CLASS(TBaseDialogForm, TForm)
protected:
    static void Publish(TClassMeta& meta);

public:
    // Builds the form's components from its form file (Base_DlgForm.zfm), which wires OnCreate to
    // FormCreate and OnShow to FormShow. A derived dialog that has its own handlers rewires them
    // in its own form file and calls these first.
    explicit TBaseDialogForm(TComponent* AOwner);
    ~TBaseDialogForm() override;

    // ---- components of the form
    TPanel* PanelHead{nullptr};
    TImage* imgbg{nullptr};
    TImage* ImageTool{nullptr};
    TLabel* LabelTitle{nullptr};
    TLabel* LabelDesc{nullptr};
    TLabel* lblSubTitleBottomLine{nullptr};
    TPanel* PanelFoot{nullptr};
    TBitBtn* BBtnOK{nullptr};
    TBitBtn* BBtnCancel{nullptr};
    TBevel* Bevel1{nullptr};
    TBevel* Bevel2{nullptr};

    // ---- handlers
    // The head picture ("MAP_TOOLS" of the module's resources), the tab order by position, the
    // host's skin.
    void FormCreate(TObject* Sender);
    // Hides the title, the picture and both bevels, then has the window redraw its frame.
    void FormShow(TObject* Sender);
    // Enter moves to the next control (except in a memo that wants returns); the characters
    // " & ' < > are swallowed in plain edit boxes. Not connected by default.
    void FormKeyPress(TObject* Sender, char& Key);
    // Shows a standard picker's date text exactly while its box is ticked (installed by the loader).
    void DateTimePickerChange(TObject* Sender);

    // ---- services for derived dialogs
    // Gives the tab orders 0, 1, 2 ... to the form's direct windowed children sorted by place (top,
    // then left); controls inside containers keep their containers' own order.
    void ArrangeTabOrder();
    // View mode: every windowed control of the form, depth first, gets the read-only look; the
    // contents of PanelHead and PanelFoot (OK and Cancel among them) and group boxes themselves
    // are left as they are.
    void SetFormReadOnly();
    // The read-only (true) or editable look of one control, through its published "ReadOnly" and
    // "Color" properties, its tab stop and, for buttons, Enabled.
    void SetControlReadOnly(TControl* Control, bool ReadOnly);
    // Examines the controls in order; the first one that can take the focus, is not read-only and
    // is empty by its kind gets the focus and the box "请输入『name』" (the name from its label or
    // hint), and the answer is false. True when none needs attention.
    bool CheckRequired(const std::vector<TControl*>& Controls);
    // Puts the fields of the recordset's current record into the controls, paired by position
    // (the common leading pairs). A field the recordset lacks is reported ("未找到字段『name』")
    // and the next pairs are still loaded.
    void LoadFromRecordset(const RecordsetPtr& Recordset, const std::vector<TControl*>& Controls,
                           const std::vector<std::string>& FieldNames);
};

// Orders two controls by place: top first, then left; 0 when either is missing or both are the same.
int CompareControlPos(const TControl* A, const TControl* B);
// A variant as a number: numbers and exact decimals give their value; Null, texts (even numeric
// ones) and everything else give 0.
double VariantToFloat(const Variant& V);

// One kind of control for CheckRequired and LoadFromRecordset. The kinds are tried in table order
// and the first whose class the control belongs to decides; a control of no kind is never empty
// and never loaded.
struct TDialogControlKind {
    // The class whose instances and descendants are of this kind.
    TClassMeta& (*Class)();
    // Empty for the required-field check.
    bool (*IsEmpty)(TControl& control);
    // Puts the field value into the control; the dialog is the one that loads.
    void (*Load)(TBaseDialogForm& dialog, TControl& control, const Variant& value);
};
// The table, in the order in which kinds are tried.
const std::vector<TDialogControlKind>& DialogControlKinds();
// The first kind `control` belongs to, or null.
const TDialogControlKind* FindDialogControlKind(const TControl& control);
