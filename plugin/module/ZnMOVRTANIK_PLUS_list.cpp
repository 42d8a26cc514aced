// The period list frame: its components and actions, refresh and add through the parameter
// callback, single and batch deletion with a wait window, and the Excel export's file name.
#include "module/ZnMOVRTANIK_PLUS_list.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "data/ADODB.h"
#include "host/znPubUtils.h"
#include "module/ZnMOVRTANIK_PLUS_Edit.h"
#include "zn/Business.h"
#include "zn/MsgBox.h"
#include "zn/psADOData.h"
#include "zn/RepExport.h"
#include "zn/Utils.h"
#include "zn/WaitForm.h"
#include "zn/XMLOperator.h"

namespace {

constexpr const char* kListMethod = "MOVRTANIK_MOVRTANIK_LIST";
constexpr const char* kDeleteMethod = "MOVRTANIK_MOVRTANIK_DEL";
constexpr const char* kBookNameMethod = "GetZTMC_List_Trade";
constexpr const char* kTitle = "短期理财运作期";
// A batch deletion tells how far it is after every so many records.
constexpr int kProgressStep = 100;

// The root attribute's text, empty when the document lacks it.
std::string RootText(const TXMLDocument& doc, const std::string& name) {
    return doc.RootAttribute(name).value_or(std::string());
}

// A date text of the parameter XML as "yyyy-mm-dd" (day 0 for a text that is no date).
std::string ExportDateText(const std::string& text) {
    return DateToStr(znStrToDateTime(text, 0));
}

} // namespace

void TFramMOVRTANIK_PLUS_List::Publish(TClassMeta& meta) {
    meta.AddObjectProp<TFramMOVRTANIK_PLUS_List, TAction>("acExcel", &TFramMOVRTANIK_PLUS_List::acExcel,
                                                          nullptr);
}

TFramMOVRTANIK_PLUS_List::TFramMOVRTANIK_PLUS_List(TComponent* AOwner) : TBaseListFrame(AOwner) {
    // The components and settings of the list's resource.
    ADODataSet1 = new TADODataSet(this);
    ADODataSet1->SetName("ADODataSet1");
    dsData->SetDataSet(ADODataSet1);
    // The platform's menus assign no accelerators by themselves; hot keys stay as given.
    NacEdit->SetVisible(false);
    acUndo->SetCaption("撤回");
    // Without its handler the frame's idle update keeps find disabled once rows exist.
    SetFindEnabled(false);
    acFind->SetEnabled(false);
    acFind->SetVisible(false);
    acFind->SetShortCut(0);

    auto action = [&](TAction*& field, const char* name, const char* caption) {
        field = new TAction(this);
        field->SetName(name);
        field->SetCaption(caption);
        field->SetHint(caption);
        field->SetActionList(ActionList1);
    };
    action(actExcel, "actExcel", "导出");
    actExcel->OnExecute = TNotifyEvent(this, &TFramMOVRTANIK_PLUS_List::actExcelExecute);
    action(actCopy, "actCopy", "复制");
    action(actCopyTo, "actCopyTo", "复制到");
    action(actImport, "actImport", "导入");
    action(actPrint, "actPrint", "打印");
    action(actFZCF, "actFZCF", "分组拆分");

    // What the constructor adds, in this order.
    ADODataSet1->SetEnableBCD(false);
    SetupColumns();
    SetLookField("l_ztbh;d_ksrq");
    using F = TFramMOVRTANIK_PLUS_List;
    SetOnRefresh(TRefreshEvent(this, &F::RefreshList));
    SetOnOpenNode(TEditNodeEvent(this, &F::OpenPeriod));
    SetOnAddNode(TAddNodeEvent(this, &F::AddPeriod));
    SetOnDelNode(TEditNodeEvent(this, &F::DeletePeriods));
    SetSortEnabled(true);
    SetMultiSelect(true);
}

TFramMOVRTANIK_PLUS_List::~TFramMOVRTANIK_PLUS_List() = default;

void TFramMOVRTANIK_PLUS_List::SetupColumns() {
    TColumnEh* book = FindColumn("L_ZTBH", true);
    ApplyColumnSpec(book, "width=200;title=账套;align=left");
    // Fills the column's key and pick lists from the dictionary, so the grid can show an account
    // set by its text while the data keeps the code.
    FillDictionary("用户账套", book->KeyList(), book->PickList(), true);
    ApplyColumnSpec(FindColumn("D_KSRQ", true), "width=80;title=开始日期;align=center");
    ApplyColumnSpec(FindColumn("D_JSRQ", true), "width=80;title=结束日期;align=center");
}

bool TFramMOVRTANIK_PLUS_List::AskParams(std::string& paramXml) const {
    // Cleared first, so the callback starts from an empty text whatever the caller's string held.
    paramXml.clear();
    return m_paramCallback && m_paramCallback(m_callbackData, paramXml);
}

void TFramMOVRTANIK_PLUS_List::RefreshList(TDataSet*& ADataSet) {
    std::string params;
    if (!AskParams(params)) return;
    Variant result;
    std::string error;
    if (BussinessMethod(kListMethod, params, result, error) < 0) {
        znMsgBox(error, "获取短期理财运作期数据错误", znmb::OK | znmb::IconStop);
    } else {
        // The answer is read from the call's own text, not a copy, and dropped as soon as it is read;
        // the rows shown stay until the new ones are read (a refused answer keeps them).
        RecordsetPtr rows;
        XmlToRecordSet(std::move(result).ToString(), rows);
        if (rows) ADODataSet1->SetRecordset(rows);
    }
    ADataSet = ADODataSet1;
}

bool TFramMOVRTANIK_PLUS_List::OpenPeriod(const Variant& NodeID) {
    return ViewPeriod(NodeID);
}

bool TFramMOVRTANIK_PLUS_List::AddPeriod(Variant& NodeID) {
    std::string params;
    if (!AskParams(params)) return false;
    TXMLOperator xml(params);
    // FundID may hold a list such as "12,34". The comma is found at position 2, and cutting the
    // text there leaves "12"; a text without a comma is used whole.
    std::string code = xml.GetElementAttr("", "FundID", 0).ToString();
    // Several account sets may be chosen; a period belongs to one, the first.
    if (const size_t comma = code.find(','); comma != std::string::npos) code.resize(comma);
    return NewPeriod(code, NodeID);
}

bool TFramMOVRTANIK_PLUS_List::DeletePeriods(const Variant& /*NodeID*/) {
    if (!MultiSelectAction().IsAssigned()) return false;
    Variant selects = Variant::Null();
    MultiSelectAction()(this, selects, "delete");
    if (!selects.IsArray() || selects.ArrayLength() < 2) return false;
    // The count the handler wrote, bounded by the entries it really made.
    const int n = std::min(selects[selects.ArrayLowBound()].ToInt(), selects.ArrayHighBound());
    if (n < 1) return false;

    const bool batch = MultiSelect() && n != 1;
    const std::string question =
        batch ? "当前选择的记录有" + std::to_string(n) + "条可删除，请确认是否批量删除？"
              : std::string("请确认是否删除当前所选的记录？");
    if (znMsgBox(question, batch ? "批量删除" : "确认删除",
                 znmb::OKCancel | znmb::IconQuestion | znmb::DefButton2) != znmb::IdOK)
        return false;

    // A batch takes a while: the wait window shows it, with the count done every so often.
    std::optional<TWaitScope> wait;
    const std::string batchText = "正在删除" + std::to_string(n) + "条记录";
    if (batch) wait.emplace(batchText + "，请稍候...");
    // One document for the batch: each record's values replace the previous record's.
    TXMLOperator xml("<Params/>");
    bool deleted = false;
    for (int i = 1; i <= n; ++i) {
        if (wait && i > 1 && (i - 1) % kProgressStep == 0)
            wait->SetText(batchText + "，已删除" + std::to_string(i - 1) + "条，请稍候...");
        const Variant& id = selects[i];
        xml.SetElement("", {"ztbh"}, {Variant(id[0].ToString())}, "", 0);
        xml.SetElement("", {"BeginDate"}, {Variant(znDateToStr(id[1].ToDate()))}, "", 0);
        Variant result;
        std::string error;
        if (BussinessMethod(kDeleteMethod, xml.XMLDoc.xml(), result, error) < 0) {
            if (wait) wait->Close(); // before the box
            if (!error.empty()) znMsgBox(error, "删除数据", znmb::OK | znmb::IconWarning);
            break;
        }
        deleted = true;
    }
    return deleted;
}

void TFramMOVRTANIK_PLUS_List::actExcelExecute(TObject* /*Sender*/) {
    std::string params;
    if (!AskParams(params)) return;
    TXMLDocument doc;
    std::string code, begin, end;
    if (doc.LoadXML(params)) {
        code = RootText(doc, "FundID");
        begin = RootText(doc, "BeginDate");
        end = RootText(doc, "EndDate");
    }

    std::string name;
    TXMLOperator lookup("<param/>");
    lookup.SetElement("", {"ZTBH"}, {Variant(code)}, "", 0);
    Variant result;
    std::string error;
    if (BussinessMethod(kBookNameMethod, lookup.XMLDoc.xml(), result, error) < 0) {
        znMsgBox(error, "获取指定账套的账套名称", znmb::OK | znmb::IconStop);
    } else {
        RecordsetPtr rows;
        XmlToRecordSet(result.ToString(), rows);
        if (rows && rows->RecordCount() > 0) {
            rows->MoveFirst();
            name = TpsADOData::GetFieldValue(*rows, "vc_name").ToString();
        }
    }

    const std::string range = ExportDateText(begin) + "_" + ExportDateText(end);
    auto exporter = std::make_unique<TRepExportExcel>(this);
    exporter->SetExportSource(DBGridEh1);
    // A name too long for a file name is cut in the account set's name: the range tells files apart.
    exporter->SetExportName(name.empty() ? std::string(kTitle) + "[" + range + "]"
                                         : SafeFileNameCutting(std::string(kTitle) + "_" + code + "_", name,
                                                               "_[" + range + "]", "导出数据"));
    exporter->SetReportTitle(kTitle);
    exporter->SetOptions(roTitle | roColumnTitles);
    exporter->Execute();
}
