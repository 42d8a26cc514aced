#pragma once
// The operating-period dialog: views a stored period read-only, or creates the periods of an
// account set from a range of start dates and a frequency through the add business call. The list
// frame opens it through NewPeriod and ViewPeriod.
#include <cstdint>
#include <string>

#include "dialogs/Base_DlgForm.h"
#include "rtl/DateTime.h"
#include "rtl/Variant.h"

class TznComboBook;
class TznComboBoxValue;
class TznpDateTimePicker;

class TFrmMOVRTANIK_PLUS_Edit : public TBaseDialogForm {
    ZN_CLASS(TFrmMOVRTANIK_PLUS_Edit, TBaseDialogForm)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TFrmMOVRTANIK_PLUS_Edit(TComponent* AOwner);
    ~TFrmMOVRTANIK_PLUS_Edit() override;

    // ---- components of the form
    TLabel* Label3{nullptr};
    TznComboBook* cbbZtbh{nullptr};
    TLabel* Label4{nullptr};
    TznpDateTimePicker* dtpBegin{nullptr};
    TLabel* Label5{nullptr};
    TznpDateTimePicker* dtpEnd{nullptr};
    TLabel* Label6{nullptr};
    TznComboBoxValue* cbPl{nullptr};
    TLabel* Label7{nullptr};
    TznComboBoxValue* cbJsrqms{nullptr};
    TPanel* VerifyPanel{nullptr};

    // ---- the dialog's steps
    // 0 view (read-only, only "关闭"), 1 new: titles, buttons and the account-set chooser's entry.
    void SetMode(uint8_t mode);
    // Loads the period FZtbh, FKsrq through the view call; false when there is none to load or the
    // call failed (its text shown under "获取记录").
    bool LoadRecord();
    // Mode 1 only (else -1): the add call with BuildAddParams; on success the new rule's account
    // set and start date are kept. Answers the call's result.
    int SaveRecord();
    // Sets ztbh, BeginDate, EndDate and pl on the root of `text` ("<param/>" when empty).
    bool BuildAddParams(std::string& text);

    // The account-set code and start date of the record shown or created.
    const std::string& Ztbh() const { return FZtbh; }
    TDateTime Ksrq() const { return FKsrq; }

    // ---- handlers
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void BBtnOKClick(TObject* Sender);

private:
    friend bool ViewPeriod(const Variant& NodeID);
    uint8_t Mode{0};
    std::string FZtbh;
    TDateTime FKsrq{0};
};

// Opens the dialog in new mode for the account set `code`; true when periods were created, NodeID
// then being the array (code, start date) of the new rule. NodeID is untouched otherwise.
bool NewPeriod(const std::string& code, Variant& NodeID);
// Opens the dialog in view mode for the period with this node ID (account-set code, start date);
// true only when it ended with OK, which view mode does not offer.
bool ViewPeriod(const Variant& NodeID);
