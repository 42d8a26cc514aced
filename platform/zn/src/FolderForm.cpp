// TznFolderForm: the path edit and the sub-folder list in reading order, going into and up from
// folders, and OK making a missing folder; ChooseToolkitFolder runs it modally.
#include "zn/FolderForm.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "rtl/Collation.h"
#include "rtl/Scope.h"
#include "rtl/SysUtils.h"
#include "ToolkitForm.h"
#include "zn/MsgBox.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kUp = "..";

// The visible sub-folders of `dir` in the order people read names; none when it cannot be read.
std::vector<std::string> SubFolders(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    // An error while advancing ends the loop and keeps the names gathered so far, while an entry
    // whose type cannot be read is merely skipped.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_directory(entryError)) continue;
        std::string name = it->path().filename().string();
        if (!name.empty() && name[0] != '.') names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CollateText(a, b) < 0; });
    return names;
}

// The folder as an absolute path; the working folder when none is given.
std::string AbsoluteFolder(const std::string& folder) {
    std::error_code ec;
    fs::path p = folder.empty() ? fs::current_path(ec) : fs::absolute(folder, ec);
    // On failure the text comes back as it was given, so the dialog still opens with something to
    // correct.
    return ec ? folder : p.lexically_normal().string();
}

} // namespace

TznFolderForm::TznFolderForm(TComponent* AOwner, const std::string& caption, const std::string& fileName,
                             const std::string& startFolder)
    : TForm(AOwner), m_start(AbsoluteFolder(startFolder)) {
    znint::ReadToolkitForm(*this, "FolderForm.zfm");
    SetCaption(caption);
    lblFileName->SetCaption(fileName);
    edtFolder->SetText(m_start);
    ShowFolder(FolderPath());
    SetActiveControl(edtFolder);
}

void TznFolderForm::Publish(TClassMeta& meta) {
    meta.AddField("lblFileTitle", &TznFolderForm::lblFileTitle);
    meta.AddField("lblFileName", &TznFolderForm::lblFileName);
    meta.AddField("lblFolderTitle", &TznFolderForm::lblFolderTitle);
    meta.AddField("edtFolder", &TznFolderForm::edtFolder);
    meta.AddField("lstFolders", &TznFolderForm::lstFolders);
    meta.AddField("btnOK", &TznFolderForm::btnOK);
    meta.AddField("btnCancel", &TznFolderForm::btnCancel);
    meta.AddMethod("FolderChanged", &TznFolderForm::FolderChanged);
    meta.AddMethod("FolderMouseDown", &TznFolderForm::FolderMouseDown);
    meta.AddMethod("FolderDblClick", &TznFolderForm::FolderDblClick);
    meta.AddMethod("OkClick", &TznFolderForm::OkClick);
}

// Relative text counts from m_start, not from the working folder. With m_start "/home/u", the text
// "docs/../x/" normalizes to "/home/u/x/" and comes back as "/home/u/x". Blank text gives an empty
// string.
std::string TznFolderForm::FolderPath() const {
    const std::string text = Trim(edtFolder->Text());
    if (text.empty()) return {};
    fs::path p(text);
    if (p.is_relative()) p = fs::path(m_start) / p;
    p = p.lexically_normal();
    // A trailing separator leaves an empty file name, and parent_path would then only strip the
    // separator, so ".." would seem to do nothing. The root has no file name either and must stay
    // whole.
    if (!p.has_filename() && p != p.root_path()) p = p.parent_path();
    return p.string();
}

void TznFolderForm::ShowFolder(const std::string& folder) {
    edtFolder->SetText(folder);
    FolderChanged(edtFolder); // also when the text stayed the same: the folder may have changed
}

void TznFolderForm::FolderChanged(TObject*) {
    const std::string folder = FolderPath();
    TStrings& items = lstFolders->Items();
    {
        TUpdateScope update(items);
        items.Clear();
        // A folder that is not there yet (OK makes it) still offers the way up.
        if (!folder.empty() && fs::path(folder) != fs::path(folder).root_path()) items.Add(kUp);
        for (const std::string& name : SubFolders(folder))
            items.Add(name);
    }
    lstFolders->SetItemIndex(-1);
    m_pressedItem = -1;
}

bool TznFolderForm::OpenItem(int index) {
    if (index < 0 || index >= lstFolders->Count()) return false;
    const fs::path folder(FolderPath());
    // The name is copied because ShowFolder clears the list it comes from.
    const std::string item = lstFolders->Items()[index];
    ShowFolder((item == kUp ? folder.parent_path() : folder / item).string());
    return true;
}

bool TznFolderForm::DialogKey(Word key, TShiftState shift) {
    // With no item chosen the index is -1, OpenItem returns false and Enter goes on to the form's
    // own handling.
    if (key == VK_RETURN && shift == 0 && ActiveControl() == lstFolders && OpenItem(lstFolders->ItemIndex()))
        return true;
    return TForm::DialogKey(key, shift);
}

void TznFolderForm::FolderMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
    // The press comes before the double click, so FolderDblClick can tell which item, if any, was
    // really hit.
    m_pressedItem = lstFolders->ItemAtPos({x, y});
}

void TznFolderForm::FolderDblClick(TObject*) {
    // Only a double click on an item: one below the last item or on the scroll bar would
    // otherwise go into whichever folder was chosen before.
    if (m_pressedItem >= 0) OpenItem(m_pressedItem);
}

void TznFolderForm::OkClick(TObject*) {
    const std::string folder = FolderPath();
    if (folder.empty()) {
        znMsgBox("请输入要保存到的文件夹。", Caption(), 48);
        return;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::error_code isError;
    // Whether the folder exists now decides, not the result of creating it. When creation reported
    // nothing and the path still is no folder, not_a_directory supplies the message text. Either
    // way the dialog stays open for another try.
    if (!fs::is_directory(folder, isError)) {
        const std::error_code why = ec ? ec : std::make_error_code(std::errc::not_a_directory);
        znMsgBox("无法创建文件夹“" + folder + "”：" + why.message(), Caption(), 16);
        return;
    }
    m_chosen = folder;
    SetModalResult(mrOk);
}

std::optional<std::string> ChooseToolkitFolder(const std::string& caption, const std::string& fileName,
                                               const std::string& startFolder) {
    if (!Application) return std::nullopt;
    TFormPtr<TznFolderForm> form = MakeForm<TznFolderForm>(Application, caption, fileName, startFolder);
    if (form->ShowModal() != mrOk) return std::nullopt;
    return form->Chosen();
}
