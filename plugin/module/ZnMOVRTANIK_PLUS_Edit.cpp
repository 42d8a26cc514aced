// The period dialog's fields built in code, its view and add modes, the add call's parameters and
// its saving, and NewPeriod and ViewPeriod that run it modally.
#include "module/ZnMOVRTANIK_PLUS_Edit.h"

#include <memory>

#include "host/znPubUtils.h"
#include "zn/Business.h"
#include "zn/Calendar.h"
#include "zn/ComboBook.h"
#include "zn/ComboBoxValue.h"
#include "zn/MsgBox.h"
#include "zn/Utils.h"
#include "zn/XMLOperator.h"

namespace {

constexpr const char* kViewMethod = "MOVRTANIK_MOVRTANIK_VIEW";
constexpr const char* kAddMethod = "MOVRTANIK_MOVRTANIK_ADD";

// Places of the fields: labels at the left, their controls in one column, a row every 32 pixels.
constexpr int kLabelLeft = 20, kFieldLeft = 130, kFirstRowTop = 48, kRowStep = 32;

TLabel* MakeLabel(TForm* form, const char* name, const char* caption, int left, int top) {
    auto* label = new TLabel(form);
    label->SetName(name);
    label->SetParent(form);
    label->SetLeft(left);
    label->SetTop(top);
    label->SetCaption(caption);
    return label;
}

TznpDateTimePicker* MakeDatePicker(TForm* form, const char* name, int left, int top) {
    auto* picker = new TznpDateTimePicker(form);
    picker->SetName(name);
    picker->SetParent(form);
    picker->SetKind(dtkDate);
    picker->SetDateFormat(dfShort);
    picker->SetDateMode(dmComboBox);
    picker->SetBounds(left, top, 86, 20);
    picker->SetTabStop(true);
    return picker;
}

TznComboBoxValue* MakeValueCombo(TForm* form, const char* name, int top) {
    auto* combo = new TznComboBoxValue(form);
    combo->SetName(name);
    combo->SetParent(form);
    combo->SetBounds(kFieldLeft, top, 200, 20);
    combo->SetTabStop(true);
    return combo;
}

using TDialogPtr = TFormPtr<TFrmMOVRTANIK_PLUS_Edit>;

TDialogPtr CreateDialog() {
    return MakeForm<TFrmMOVRTANIK_PLUS_Edit>(Application);
}

} // namespace

TFrmMOVRTANIK_PLUS_Edit::TFrmMOVRTANIK_PLUS_Edit(TComponent* AOwner) : TBaseDialogForm(AOwner) {
    SetCaption("短期理财运作期设置");
    SetClientWidth(392);
    SetClientHeight(237);
    // The hidden bevel is not aligned with the rest: it is placed over the foot strip for the
    // dialog's own height, so that it stacks there once shown.
    Bevel2->SetBounds(0, PanelFoot->Top() - 1, ClientWidth(), 1);

    const int row0 = kFirstRowTop, row1 = row0 + kRowStep, row2 = row1 + kRowStep, row3 = row2 + kRowStep;
    // Labels stand 4 pixels lower than their fields, so that the texts line up.
    Label3 = MakeLabel(this, "Label3", "＊账        套    ", kLabelLeft, row0 + 4);
    cbbZtbh = new TznComboBook(this);
    cbbZtbh->SetName("cbbZtbh");
    cbbZtbh->SetParent(this);
    cbbZtbh->SetBounds(kFieldLeft, row0, 200, 20);
    cbbZtbh->SetTabStop(true);
    cbbZtbh->SetBookType("货币基金");
    cbbZtbh->SetMultiSelect(false);
    cbbZtbh->SetEntryID(1);

    Label4 = MakeLabel(this, "Label4", "＊开始日期范围    ", kLabelLeft, row1 + 4);
    dtpBegin = MakeDatePicker(this, "dtpBegin", kFieldLeft, row1);
    Label5 = MakeLabel(this, "Label5", "~ ", kFieldLeft + 86 + 4, row1 + 4);
    dtpEnd = MakeDatePicker(this, "dtpEnd", kFieldLeft + 86 + 18, row1);

    Label6 = MakeLabel(this, "Label6", "＊频        率    ", kLabelLeft, row2 + 4);
    cbPl = MakeValueCombo(this, "cbPl", row2);
    cbPl->AddItemValue("1: 按月", "1");
    cbPl->AddItemValue("2: 按周", "2");
    cbPl->SetItemIndex(0);

    Label7 = MakeLabel(this, "Label7", "＊结束日期模式   ", kLabelLeft, row3 + 4);
    cbJsrqms = MakeValueCombo(this, "cbJsrqms", row3);
    cbJsrqms->AddItemValue("1: 遇节假日顺延至下一交易日", "1");
    cbJsrqms->SetItemIndex(0);

    VerifyPanel = new TPanel(this);
    VerifyPanel->SetName("VerifyPanel");
    VerifyPanel->SetParent(PanelFoot);
    VerifyPanel->SetBevelOuter(bvNone);
    VerifyPanel->SetCaption("");
    VerifyPanel->SetBounds(8, 8, 120, 25);
    VerifyPanel->SetVisible(false);

    BBtnOK->OnClick = TNotifyEvent(this, &TFrmMOVRTANIK_PLUS_Edit::BBtnOKClick);
    OnCreate = TNotifyEvent(this, &TFrmMOVRTANIK_PLUS_Edit::FormCreate);
    OnShow = TNotifyEvent(this, &TFrmMOVRTANIK_PLUS_Edit::FormShow);
}

TFrmMOVRTANIK_PLUS_Edit::~TFrmMOVRTANIK_PLUS_Edit() = default;

void TFrmMOVRTANIK_PLUS_Edit::FormCreate(TObject* Sender) {
    TBaseDialogForm::FormCreate(Sender);
}

void TFrmMOVRTANIK_PLUS_Edit::FormShow(TObject* Sender) {
    TBaseDialogForm::FormShow(Sender);
    Bevel2->SetVisible(true);
}

void TFrmMOVRTANIK_PLUS_Edit::SetMode(uint8_t mode) {
    Mode = mode;
    if (mode == 0) {
        LabelTitle->SetCaption("短期理财运作期－查看");
        BBtnOK->SetVisible(false);
        BBtnCancel->SetCaption("关闭");
        SetFormReadOnly();
        cbbZtbh->SetEntryID(0);
        LabelDesc->SetCaption("查看短期理财运作期");
    } else if (mode == 1) {
        LabelTitle->SetCaption("短期理财运作期－新建");
        cbbZtbh->SetEntryID(1);
        LabelDesc->SetCaption("维护短期理财运作期记录");
    }
    SetCaption(LabelTitle->Caption());
}

bool TFrmMOVRTANIK_PLUS_Edit::LoadRecord() {
    if (FZtbh.empty()) return false;
    TXMLOperator params("<Params/>");
    params.SetElement("", {"FundID"}, {Variant(FZtbh)}, "", 0);
    params.SetElement("", {"BeginDate"}, {Variant(znDateToStr(FKsrq))}, "", 0);
    Variant result;
    std::string error;
    if (BussinessMethod(kViewMethod, params.XMLDoc.xml(), result, error) < 0) {
        if (!error.empty()) znMsgBox(error, "获取记录", znmb::IconWarning);
        return false;
    }
    RecordsetPtr recordset;
    XmlToRecordSet(result.ToString(), recordset);
    if (!recordset) return false;
    if (recordset->RecordCount() > 0)
        LoadFromRecordset(recordset, {cbbZtbh, dtpBegin, dtpEnd}, {"L_ZTBH", "D_KSRQ", "D_JSRQ"});
    return true;
}

bool TFrmMOVRTANIK_PLUS_Edit::BuildAddParams(std::string& text) {
    TXMLOperator params(text.empty() ? std::string("<param/>") : text);
    params.SetElement("", {"ztbh"}, {Variant(cbbZtbh->SelectedCode())}, "", 0);
    params.SetElement("", {"BeginDate"}, {dtpBegin->DateValue()}, "", 0);
    params.SetElement("", {"EndDate"}, {dtpEnd->DateValue()}, "", 0);
    params.SetElement("", {"pl"}, {Variant(cbPl->Value())}, "", 0);
    text = params.XMLDoc.xml();
    return true;
}

int TFrmMOVRTANIK_PLUS_Edit::SaveRecord() {
    if (Mode != 1) return -1;
    std::string params;
    BuildAddParams(params);
    Variant result;
    std::string error;
    const int code = BussinessMethod(kAddMethod, params, result, error);
    if (code < 0) {
        if (!error.empty()) znMsgBox(error, "新增数据", znmb::IconWarning);
    } else {
        FZtbh = cbbZtbh->SelectedCode();
        FKsrq = dtpBegin->DateValue().ToDate();
    }
    return code;
}

void TFrmMOVRTANIK_PLUS_Edit::BBtnOKClick(TObject*) {
    if (!CheckRequired({cbbZtbh, dtpBegin, dtpEnd, cbPl, cbJsrqms})) return;
    if (Trunc(dtpBegin->DateValue().ToDate()) > Trunc(dtpEnd->DateValue().ToDate())) {
        znMsgBox("开始日期不能大于结束日期", "提示", znmb::IconWarning);
        dtpBegin->SetFocus();
        return;
    }
    if (SaveRecord() >= 0) SetModalResult(mrOk);
}

bool NewPeriod(const std::string& code, Variant& NodeID) {
    TDialogPtr dialog = CreateDialog();
    dialog->SetMode(1);
    dialog->cbbZtbh->SetSelectedCode(code);
    dialog->dtpBegin->SetDateTime(WorkingDate());
    dialog->dtpEnd->SetDateTime(WorkingDate());
    dialog->LoadRecord();
    if (dialog->ShowModal() != mrOk) return false;
    NodeID = Variant::ArrayOf({Variant(dialog->Ztbh()), Variant::FromDate(dialog->Ksrq())});
    return true;
}

bool ViewPeriod(const Variant& NodeID) {
    TDialogPtr dialog = CreateDialog();
    dialog->FZtbh = NodeID[0].ToString();
    dialog->FKsrq = NodeID[1].ToDate();
    dialog->SetMode(0);
    dialog->LoadRecord();
    for (TznComboBoxValue* combo : {dialog->cbPl, dialog->cbJsrqms}) {
        combo->Items().Insert(0, "");
        combo->Values().Insert(0, "-1");
        combo->SetValue("-1");
    }
    dialog->Label6->SetCaption("频        率");
    dialog->Label7->SetCaption("结束日期模式");
    return dialog->ShowModal() == mrOk;
}
