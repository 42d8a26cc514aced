#pragma once
// The list of operating periods as a frame: embedded in the main window or in any host control. It
// never decides by itself what to list: every refresh, add and export first asks its creator's
// parameter callback for the parameter XML (FundID, BeginDate, EndDate).
#include <cstdint>
#include <string>

#include "host/ParamCallback.h"
#include "listframe/Base_ListFrame.h"

class TADODataSet;

class TFramMOVRTANIK_PLUS_List : public TBaseListFrame {
    ZN_CLASS(TFramMOVRTANIK_PLUS_List, TBaseListFrame)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TFramMOVRTANIK_PLUS_List(TComponent* AOwner);
    ~TFramMOVRTANIK_PLUS_List() override;

    // ---- components of the frame, beyond the inherited ones
    TADODataSet* ADODataSet1{nullptr};
    TAction* actExcel{nullptr};
    // Offered by the list's resource but bound to nothing and without handlers.
    TAction* actCopy{nullptr};
    TAction* actCopyTo{nullptr};
    TAction* actImport{nullptr};
    TAction* actPrint{nullptr};
    TAction* actFZCF{nullptr};

    // Published read-only: the export action, found by this name by the main window.
    TAction* acExcel() const { return actExcel; }

    // The parameter callback and the user data handed back to it; set once by the list's creator.
    TParamXmlFunc ParamCallback() const { return m_paramCallback; }
    void SetParamCallback(TParamXmlFunc callback) { m_paramCallback = callback; }
    intptr_t CallbackData() const { return m_callbackData; }
    void SetCallbackData(intptr_t data) { m_callbackData = data; }

    // The three columns: account set (shown as "code_name" from the host's dictionary), start and
    // end date.
    void SetupColumns();

    // ---- handlers
    // OnRefresh: the list call with the callback's parameter XML; on failure the previous rows stay.
    void RefreshList(TDataSet*& ADataSet);
    // OnOpenNode: the period dialog in view mode.
    bool OpenPeriod(const Variant& NodeID);
    // OnAddNode: the period dialog in new mode on the first account set of FundID.
    bool AddPeriod(Variant& NodeID);
    // OnDelNode: deletes every period the owner's MultiSelectAction lets go, one call each, stopping
    // at the first failure; the frame's node ID is not used. True when at least one went.
    bool DeletePeriods(const Variant& NodeID);
    // Exports the grid to an Excel workbook named after the account set and the date range.
    void actExcelExecute(TObject* Sender);

private:
    // Asks the callback with an empty text; false when there is none or it declines.
    bool AskParams(std::string& paramXml) const;

    TParamXmlFunc m_paramCallback{nullptr};
    intptr_t m_callbackData{0};
};
