// The period dialog's fields built in code, its view and add modes, the add call's parameters and
// its saving, and NewPeriod and ViewPeriod that run it modally.
#include "module/ZnMOVRTANIK_PLUS_Edit.h"

#include <memory>

// The form file is built into the same object as the dialog (see Base_DlgForm.cpp).
#include "ZnMOVRTANIK_PLUS_Edit.zfm_resource.inc"

#include "host/znPubUtils.h"
#include "vcl/FormFile.h"
#include "zn/Business.h"
#include "zn/Calendar.h"
#include "zn/ComboBook.h"
#include "zn/ComboBoxValue.h"
#include "zn/MsgBox.h"
#include "zn/Utils.h"
#include "zn/XMLOperator.h"

namespace {

// A dialog is made by CreateDialog, put in a mode by SetMode, loaded by LoadRecord and shown
// modally. LoadRecord sends the view call, SaveRecord the add call from the OK button. Both take a
// negative result as failure and leave the record key FZtbh, FKsrq as it was. That key links the
// steps: ViewPeriod sets it before loading, SaveRecord after a successful add, and NewPeriod then
// reads it to build the node ID.
constexpr const char* kViewMethod = "MOVRTANIK_MOVRTANIK_VIEW";
constexpr const char* kAddMethod = "MOVRTANIK_MOVRTANIK_ADD";

using TDialogPtr = TFormPtr<TFrmMOVRTANIK_PLUS_Edit>;

TDialogPtr CreateDialog() {
    return MakeForm<TFrmMOVRTANIK_PLUS_Edit>(Application);
}

} // namespace

TFrmMOVRTANIK_PLUS_Edit::TFrmMOVRTANIK_PLUS_Edit(TComponent* AOwner) : TBaseDialogForm(AOwner) {
    // The form is read before anything else here, since the combo boxes filled below are null
    // members until then. The address of NewPeriod, a function of this file, picks the module that
    // holds the resource.
    ReadFormResource(*this, ModuleHandleOf(reinterpret_cast<const void*>(&NewPeriod)),
                     "ZnMOVRTANIK_PLUS_Edit.zfm");
    cbPl->AddItemValue("1: 按月", "1");
    cbPl->AddItemValue("2: 按周", "2");
    cbPl->SetItemIndex(0);
    cbJsrqms->AddItemValue("1: 遇节假日顺延至下一交易日", "1");
    cbJsrqms->SetItemIndex(0);
}

// The texts are the names the form file uses for its components and handlers, so a rename has to
// be made in both places.
void TFrmMOVRTANIK_PLUS_Edit::Publish(TClassMeta& meta) {
    meta.AddField("Label3", &TFrmMOVRTANIK_PLUS_Edit::Label3);
    meta.AddField("cbbZtbh", &TFrmMOVRTANIK_PLUS_Edit::cbbZtbh);
    meta.AddField("Label4", &TFrmMOVRTANIK_PLUS_Edit::Label4);
    meta.AddField("dtpBegin", &TFrmMOVRTANIK_PLUS_Edit::dtpBegin);
    meta.AddField("Label5", &TFrmMOVRTANIK_PLUS_Edit::Label5);
    meta.AddField("dtpEnd", &TFrmMOVRTANIK_PLUS_Edit::dtpEnd);
    meta.AddField("Label6", &TFrmMOVRTANIK_PLUS_Edit::Label6);
    meta.AddField("cbPl", &TFrmMOVRTANIK_PLUS_Edit::cbPl);
    meta.AddField("Label7", &TFrmMOVRTANIK_PLUS_Edit::Label7);
    meta.AddField("cbJsrqms", &TFrmMOVRTANIK_PLUS_Edit::cbJsrqms);
    meta.AddField("VerifyPanel", &TFrmMOVRTANIK_PLUS_Edit::VerifyPanel);
    meta.AddMethod("FormCreate", &TFrmMOVRTANIK_PLUS_Edit::FormCreate);
    meta.AddMethod("FormShow", &TFrmMOVRTANIK_PLUS_Edit::FormShow);
    meta.AddMethod("BBtnOKClick", &TFrmMOVRTANIK_PLUS_Edit::BBtnOKClick);
}

TFrmMOVRTANIK_PLUS_Edit::~TFrmMOVRTANIK_PLUS_Edit() = default;

void TFrmMOVRTANIK_PLUS_Edit::FormCreate(TObject* Sender) {
    TBaseDialogForm::FormCreate(Sender);
}

void TFrmMOVRTANIK_PLUS_Edit::FormShow(TObject* Sender) {
    TBaseDialogForm::FormShow(Sender);
    Bevel2->SetVisible(true);
}

// A mode other than 0 or 1 is stored but sets no title, button or chooser entry; SaveRecord then
// refuses it.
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
    // Comes after the branches so that the window's caption takes the title just set.
    SetCaption(LabelTitle->Caption());
}

// In new mode FZtbh is still empty, so the call NewPeriod makes returns here without asking the
// server and the defaults it set stay.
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
    // An answer without rows still counts as loaded: the fields keep what they held and the result
    // is true.
    if (recordset->RecordCount() > 0)
        LoadFromRecordset(recordset, {cbbZtbh, dtpBegin, dtpEnd}, {"L_ZTBH", "D_KSRQ", "D_JSRQ"});
    return true;
}

// The text goes in and out: attributes already on its root are kept unless they have one of the
// four names set here. SaveRecord passes an empty text and so starts from a bare root.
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
        // Kept only after success, because NewPeriod reads both through Ztbh and Ksrq once the
        // dialog has closed.
        FZtbh = cbbZtbh->SelectedCode();
        FKsrq = dtpBegin->DateValue().ToDate();
    }
    return code;
}

void TFrmMOVRTANIK_PLUS_Edit::BBtnOKClick(TObject*) {
    if (!CheckRequired({cbbZtbh, dtpBegin, dtpEnd, cbPl, cbJsrqms})) return;
    // Trunc drops the time of day, so 40878.75 to 40878.25 compares 40878 with 40878 and passes as
    // a period of one day.
    if (Trunc(dtpBegin->DateValue().ToDate()) > Trunc(dtpEnd->DateValue().ToDate())) {
        znMsgBox("开始日期不能大于结束日期", "提示", znmb::IconWarning);
        dtpBegin->SetFocus();
        return;
    }
    // After a failed save no modal result is set, so the dialog stays open with the input as
    // typed. Zero counts as success, as in SaveRecord.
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
    // Account set first, start date second: ViewPeriod reads the array by these positions, and the
    // list's look fields have the same order.
    NodeID = Variant::ArrayOf({Variant(dialog->Ztbh()), Variant::FromDate(dialog->Ksrq())});
    return true;
}

bool ViewPeriod(const Variant& NodeID) {
    TDialogPtr dialog = CreateDialog();
    dialog->FZtbh = NodeID[0].ToString();
    dialog->FKsrq = NodeID[1].ToDate();
    dialog->SetMode(0);
    dialog->LoadRecord();
    // LoadRecord fills only the account set and the two dates. The blank entry keeps the
    // constructor's preselected choices from being shown as if they belonged to the record. Items
    // and Values both get it at index 0 so that the two lists stay paired.
    for (TznComboBoxValue* combo : {dialog->cbPl, dialog->cbJsrqms}) {
        combo->Items().Insert(0, "");
        combo->Values().Insert(0, "-1");
        combo->SetValue("-1");
    }
    dialog->Label6->SetCaption("频        率");
    dialog->Label7->SetCaption("结束日期模式");
    return dialog->ShowModal() == mrOk;
}
