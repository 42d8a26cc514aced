#pragma once
// TSelectForm: the filter-condition dialog "筛选条件设置". Up to ten rows, each a field chooser, an
// operator chooser and a value editor that suits the chosen field's data type (text, number or
// date). The last set of conditions is remembered in the host's settings file (section
// "LastSelect") and offered again for any list that still offers those fields.
#include <string>
#include <vector>

#include "dialogs/Base_DlgForm.h"

class TButton;
class TCurrencyEdit;
class TEdit;
class TPanel;
class TznComboBoxValue;
class TznpDateTimePicker;

class TSelectForm : public TBaseDialogForm {
    ZN_CLASS(TSelectForm, TBaseDialogForm)
protected:
    static void Publish(TClassMeta& meta);

public:
    static constexpr int kMaxRows = 10;

    explicit TSelectForm(TComponent* AOwner);

    // ---- components (the rows' controls are found by their names: zdN, tjN, EditN, cEditN, dEditN)
    TPanel* PanelMiddle{nullptr};
    TButton* ToolButton1{nullptr};

    // The rows in use, 1 ... 10; rows are only ever added.
    int RowCount{1};
    // The data-type tag ("string", "number" or "date") of each item of the field choosers, at the
    // same position; the list frame sizes and fills it before the dialog is shown.
    std::vector<std::string> FieldTypes;

    // The controls of row N (1 ... 10) by their names; null for any other N.
    TznComboBoxValue* FieldChooser(int N) const;
    TznComboBoxValue* OperatorChooser(int N) const;
    TEdit* TextEditor(int N) const;
    TCurrencyEdit* NumberEditor(int N) const;
    TznpDateTimePicker* DateEditor(int N) const;
    // The tag of row N's chosen field; "" when it has none (no item chosen, or no tag for it).
    std::string RowFieldType(int N) const;

    // ---- handlers wired to the components
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    // Adds a row; the form grows about its middle, and the button is disabled at ten rows.
    void ToolButton1Click(TObject* Sender);
    void zd1Change(TObject* Sender);
    void zd2Change(TObject* Sender);
    void zd3Change(TObject* Sender);
    void zd4Change(TObject* Sender);
    void zd5Change(TObject* Sender);
    void zd6Change(TObject* Sender);
    void zd7Change(TObject* Sender);
    void zd8Change(TObject* Sender);
    void zd9Change(TObject* Sender);
    void zd10Change(TObject* Sender);
    // Stores the selection; the dialog then closes with OK through the button's modal result.
    void BBtnOKClick(TObject* Sender);

    // Rebuilds row N's operator list and editor for its chosen field's data type. N is the row
    // number as text ("1" ... "10"); any other text changes nothing. Typed text and a number stay
    // in their (possibly hidden) editors; the date editor is reset to the working date, ticked.
    void SetupRow(const std::string& N);

private:
    template <class T> T* RowControl(const char* prefix, int N) const;
    void ShowRow(int N);
    // The form grows by one row about its middle.
    void GrowByRow();
};
