#pragma once
// TznCustomComboBox, a combo box that carries a code behind each item, and TznComboBook, the
// account-set chooser filled from the account sets the host lets the current user see.
#include <map>
#include <string>
#include <vector>

#include "vcl/BasicCtrls.h"
#include "vcl/StdCtrls.h"
#include "zn/HostServices.h"

class TznCustomComboBox : public TCustomComboBox {
    ZN_CLASS(TznCustomComboBox, TCustomComboBox)
protected:
    static void Publish(TClassMeta& meta);

public:
    // A drop-down list.
    explicit TznCustomComboBox(TComponent* AOwner);

    // Appends an item with its code.
    void AddItemCode(const std::string& item, const std::string& code);
    // Empties items, text and codes.
    void Clear() override;
    int CodeCount() const { return static_cast<int>(m_codes.size()); }
    const std::string& ItemCode(int index) const;
    // The index of the first item with this code, or -1.
    int IndexOfCode(const std::string& code) const;

    // The chosen item's code; empty when none is chosen.
    std::string CurrentCode() const;
    // Chooses the first item with this code (none for a code no item has); raises OnChange when
    // the choice changes.
    void SetCurrentCode(const std::string& code);

    // The user cannot change the choice (keys, wheel and clicks are dropped; a click still focuses);
    // the program still can. Published, with Color.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }

    void WndProc(TMessage& message) override;

protected:
    std::vector<std::string> m_codes;
    bool m_readOnly{false};
};

// The account-set chooser. Items are the account sets of the host's list that pass BookType and
// EntryID, shown as "number_name"; an account set's code is its number in decimal.
class TznComboBook : public TznCustomComboBox {
    ZN_CLASS(TznComboBook, TznCustomComboBox)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TznComboBook(TComponent* AOwner);
    ~TznComboBook() override;

    // 0 (view): every account set the user may see; 1 (create): only those the user may edit
    // (rights bit 1). The choice is kept when the chosen set is still listed.
    int EntryID() const { return m_entryID; }
    void SetEntryID(int entryID);
    // Only account sets of this type ("货币基金"); empty lists every type.
    const std::string& BookType() const { return m_bookType; }
    void SetBookType(const std::string& type);
    // A first item "全部账套" that stands for every listed account set.
    bool ShowAllSelect() const { return m_showAllSelect; }
    void SetShowAllSelect(bool on);
    // Several account sets may be chosen: picking an item adds or removes it, and the text shows
    // the chosen names joined by ",".
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool on);
    // A small button beside the chooser that reads the host's account sets again.
    bool ShowEditButton() const { return m_showEditButton; }
    void SetShowEditButton(bool on);
    TButton* EditButton() const { return m_editButton; }

    // The chosen account sets' codes joined by "," in list order (every listed code for
    // "全部账套"); empty when none is chosen. Setting it chooses the listed sets among the given
    // codes (one in single choice; the "全部账套" item when they are exactly all listed sets);
    // codes not listed are dropped. OnChange follows every change of the choice.
    std::string SelectedCode() const;
    void SetSelectedCode(const std::string& codes);
    // The rights bits (1 edit, 2 delete, 4 review) the user has on every chosen account set (0 for
    // none chosen).
    int SelectedGrant() const;
    // The user's rights bits on an account set by number; 0 for a set the user may not see.
    int GetBookGrant(int bookNumber) const;
    // The numbers of the listed account sets, in list order.
    std::vector<int> ListedBooks() const;

    // Reads the host's account sets again and rebuilds the list, keeping the choice where the
    // chosen sets are still listed.
    void ReloadBooks();

    void SetParent(TWinControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;
    void SetVisible(bool visible) override;
    void WndProc(TMessage& message) override;
    void EditWndProc(TMessage& message) override;

protected:
    void Change() override;
    void DrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Rebuild(const std::vector<std::string>& keepCodes);
    void ApplyCodes(const std::vector<std::string>& codes, bool notify);
    std::vector<std::string> ChosenCodes() const;
    void ShowMultiText();
    void PlaceEditButton();
    void EditButtonClick(TObject* Sender);
    bool IsAllItem(int index) const { return m_showAllSelect && index == 0; }
    // In multiple choice, keys that would choose an item (and so toggle it) are dropped.
    bool DropsMultiKey(const TMessage& message) const;

    int m_entryID{0};
    std::string m_bookType;
    bool m_showAllSelect{false};
    bool m_multiSelect{false};
    bool m_showEditButton{false};
    bool m_inChange{false};
    std::vector<TAccountSet> m_books; // the host's list as last read
    std::map<int, int> m_rights;      // number -> rights, of every set the user may see
    std::vector<bool> m_checked;      // per item, multiple choice
    TButton* m_editButton{nullptr};
};
