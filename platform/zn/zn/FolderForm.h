#pragma once
// The folder chooser drawn by the toolkit: where a file is about to be written. It shows the
// file's name, a path edit and the sub-folders of the folder in it; OK answers the folder (made
// when missing), Cancel or Escape declines. A host registers ChooseToolkitFolder as its chooser.
#include <optional>
#include <string>

#include "vcl/BasicCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TznFolderForm : public TForm {
    ZN_CLASS(TznFolderForm, TForm)
public:
    // `startFolder` is shown first; a relative path typed later is taken from it.
    TznFolderForm(TComponent* AOwner, const std::string& caption, const std::string& fileName,
                  const std::string& startFolder);

    // The folder the edit names, absolute and normalised (no trailing delimiter but at the root).
    std::string FolderPath() const;
    // Puts the folder in the edit and lists its sub-folders (".." first below the root).
    void ShowFolder(const std::string& folder);
    // Goes into the list's item (".." goes up); false when nothing is chosen.
    bool OpenItem(int index);
    // The folder answered by OK; empty until then.
    const std::string& Chosen() const { return m_chosen; }

    TLabel* lblFileTitle{nullptr};
    TLabel* lblFileName{nullptr};
    TLabel* lblFolderTitle{nullptr};
    TEdit* edtFolder{nullptr};
    TListBox* lstFolders{nullptr};
    TButton* btnOK{nullptr};
    TButton* btnCancel{nullptr};

protected:
    static void Publish(TClassMeta& meta);
    // Enter on the list goes into the chosen folder instead of pressing OK.
    bool DialogKey(Word key, TShiftState shift) override;

private:
    void FolderChanged(TObject* sender);
    void FolderMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FolderDblClick(TObject* sender);
    void OkClick(TObject* sender);

    std::string m_start;
    std::string m_chosen;
    int m_pressedItem{-1}; // the list's item under the last press, or -1
};

// Shows the chooser modally; the chosen folder, or nullopt when the user declines. Without an
// application nobody can answer, and it declines.
std::optional<std::string> ChooseToolkitFolder(const std::string& caption, const std::string& fileName,
                                               const std::string& startFolder);
