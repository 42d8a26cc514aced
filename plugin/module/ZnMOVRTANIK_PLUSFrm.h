#pragma once
// The module's main window: the window SHOW_MOVRTANIK_PLUS hands to the host, owned by the host
// application object, implementing the host interface IModuleWindow. A tool bar, the account-set
// chooser and the date range on top; a navigation tree (hidden, but driving the list) whose leaves
// create their list frames through a factory; and the action rules that decide, for the frame of
// the selected leaf, which records may be opened, added, deleted, edited, undone or reviewed.
#include <cstdint>
#include <memory>
#include <string>

#include "entry/Exports.h"
#include "listframe/Base_ListFrame.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "zn/ModuleWindow.h"

class TznComboBook;
class TznpDateTimePicker;
class TRepPrintAction;
class TRepExportExcel;
class TLabel;

// A node of the navigation tree: a folder (no factory) or a leaf that makes its list frame.
class TYwlbNode : public TTreeNode {
    ZN_CLASS(TYwlbNode, TTreeNode)
public:
    explicit TYwlbNode(TTreeNodes* owner) : TTreeNode(owner) {}
    // The number handed to the factory (1 for the operating-period leaf); meaningless on folders.
    int32_t LeafID{0};
    // Null on folders.
    TListFactory ListFactory{nullptr};
    // The frame made for this leaf, once, owned by the window; cleared when it is freed.
    TBaseListFrame* ListFrame{nullptr};
};

// The window's own message (the host's, WM_SELECT_BOOK, is in zn/HostContract.h).
inline constexpr uint32_t WM_SELECT_FIRST_LEAF = WM_USER + 99; // 1123: selects the first leaf

// What the action rules know of one record: the user's rights bits on it (1 edit and undo,
// 2 delete, 4 review), its review state and whether the current user entered it, each only when
// the data set has the field.
struct TRecordFacts {
    int Rights{0};
    bool HasState{false};
    int State{0};
    bool HasEnteredBy{false};
    bool EnteredByCurrentUser{false};
};
// Whether a record may undergo `act` ("edit", "undo", "delete", "verify" in lower case; any other
// act never), with review display on or off.
bool Allowed(const std::string& act, const TRecordFacts& record, bool verifyEnabled);

class TFrmMOVRTANIK_PLUS : public TForm, public IModuleWindow {
    ZN_CLASS(TFrmMOVRTANIK_PLUS, TForm)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TFrmMOVRTANIK_PLUS(TComponent* AOwner);
    ~TFrmMOVRTANIK_PLUS() override;

    // ---- components, as the form's resource makes them
    TToolBar* ToolBar1{nullptr};
    TToolButton* BtnOpen{nullptr};
    TToolButton* btn1{nullptr};
    TToolButton* btnAdd{nullptr};
    TToolButton* btnDel{nullptr};
    TToolButton* btn2{nullptr};
    TToolButton* btnRefresh{nullptr};
    TToolButton* btn3{nullptr};
    TToolButton* btnExcel{nullptr};
    TToolButton* btnPrint{nullptr};
    TToolButton* btn4{nullptr};
    TToolButton* btnClose{nullptr};
    TPanel* Panel2{nullptr};
    TLabel* lblZTBH{nullptr};
    TznComboBook* cbztbh{nullptr};
    TLabel* lbl1{nullptr};
    TznpDateTimePicker* dtBeginDate{nullptr};
    TLabel* Label4{nullptr};
    TznpDateTimePicker* dtEndDate{nullptr};
    TPanel* Panel1{nullptr};
    TPanel* Panel3{nullptr};
    TLabel* Label1{nullptr};
    TTreeView* tvYwlb{nullptr};
    TImageList* ImageList{nullptr};
    TImageList* ilTreeView{nullptr};
    // Made at creation, owned by the window.
    TRepPrintAction* actReportPrint{nullptr};
    TRepExportExcel* actExportExcel{nullptr};

    // ---- IModuleWindow
    // Answers this window for IID_IModuleWindow and IID_IInterface, E_NOINTERFACE otherwise.
    int32_t QueryInterface(const TGUID& iid, void** object) override;
    // No reference counting: the host frees the window, never the interface.
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    int32_t GetModuleState() override { return 0; }
    void ReloadNavigation() override { BuildNavigationTree(); }

    // ---- navigation
    // Clears and rebuilds the navigation tree of business categories.
    void BuildNavigationTree();
    // Adds a leaf under the folders of a "|"-separated path (none: top level); a null factory adds
    // nothing.
    void AddLeaf(const std::string& path, const std::string& caption, int32_t leafID, TListFactory factory);
    // The folder `name` under `parent` (searched among its children, last first) or, without a
    // parent, anywhere in the tree (last first); added when there is none.
    TYwlbNode* FindOrAddFolder(const std::string& name, TYwlbNode* parent);
    // The first leaf of the latest build that added one.
    TYwlbNode* FirstLeaf() const { return m_firstLeaf; }
    // The selected node, or null.
    TYwlbNode* SelectedNode() const;

    // The window's parameter callback: FundID, BeginDate and EndDate from the chooser and the
    // pickers; false while no account set is chosen. `window` is the window itself.
    static bool GetListParams(intptr_t window, std::string& paramXml);

    // ---- action rules of the selected leaf's frame
    // The frame's MultiSelectAction: Null when no record may undergo `act`, else an array whose
    // element 0 holds the count n and elements 1..n the node IDs that may, in selection order.
    void SelectForAction(TObject* Sender, Variant& ASelects, const std::string& act);
    void OpenActionUpdate(TObject* Sender);
    void AddActionUpdate(TObject* Sender);
    void DelActionUpdate(TObject* Sender);
    void ExportActionUpdate(TObject* Sender);

    // ---- handlers
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void tvYwlbChanging(TObject* Sender, TTreeNode* Node, bool& AllowChange);
    void tvYwlbCollapsing(TObject* Sender, TTreeNode* Node, bool& AllowCollapse);
    void tvYwlbChange(TObject* Sender, TTreeNode* Node);
    void cbztbhChange(TObject* Sender);
    void ParamEdtChange(TObject* Sender);

    void WndProc(TMessage& message) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    struct TRuleCache;
    void tvYwlbCreateNodeClass(TCustomTreeView* Sender, TTreeNodeClass& NodeClass);
    // Wires a frame the factory just made into this window.
    void WireFrame(TBaseListFrame* frame);
    void RefreshSelectedFrame();
    // The frame of the selected leaf when it is `owner`, else null.
    TBaseListFrame* SelectedFrameIs(const TObject* owner) const;
    // The rule over the selected records of a multi-selecting frame, kept while nothing it depends
    // on changed.
    // With `wantArray` false it answers only whether any record qualifies (Null or their count), so
    // that an idle cycle builds no array of a million node IDs.
    Variant SelectFromSelections(TBaseListFrame* frame, TDataSet* dataSet, const std::string& act,
                                 bool wantArray);
    void SelectFor(TObject* Sender, Variant& ASelects, const std::string& act, bool wantArray);
    void LoadImages();

    TYwlbNode* m_firstLeaf{nullptr};
    TYwlbNode* m_buildLeaf{nullptr}; // the first leaf of the build running
    std::unique_ptr<TRuleCache> m_ruleCache;
};
