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
constexpr int kMargin = 12, kTitleWidth = 60, kWidth = 560, kEditHeight = 22, kListHeight = 200,
              kButtonWidth = 75, kButtonHeight = 25, kButtonGap = 8;
constexpr const char* kUp = "..";

// The visible sub-folders of `dir` in the order people read names; none when it cannot be read.
std::vector<std::string> SubFolders(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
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
    return ec ? folder : p.lexically_normal().string();
}

TLabel* NewLabel(TForm* form, const char* name, const std::string& caption, int left, int top, int width) {
    auto* label = new TLabel(form);
    label->SetName(name);
    label->SetParent(form);
    label->SetShowAccelChar(false);
    label->SetAutoSize(false);
    label->SetBounds(left, top, width, 16);
    label->SetCaption(caption);
    return label;
}

TButton* NewButton(TForm* form, const char* name, const char* caption, int left, int top) {
    auto* button = new TButton(form);
    button->SetName(name);
    button->SetParent(form);
    button->SetCaption(caption);
    button->SetBounds(left, top, kButtonWidth, kButtonHeight);
    button->SetTabStop(true);
    return button;
}
} // namespace

TznFolderForm::TznFolderForm(TComponent* AOwner, const std::string& caption, const std::string& fileName,
                             const std::string& startFolder)
    : TForm(AOwner), m_start(AbsoluteFolder(startFolder)) {
    SetName("znFolderForm");
    znint::StyleToolkitDialog(*this, caption);

    const int fieldLeft = kMargin + kTitleWidth, fieldWidth = kWidth - fieldLeft - kMargin;
    lblFileTitle = NewLabel(this, "lblFileTitle", "文件名：", kMargin, kMargin + 3, kTitleWidth);
    lblFileName = NewLabel(this, "lblFileName", fileName, fieldLeft, kMargin + 3, fieldWidth);

    const int folderTop = kMargin + 28;
    lblFolderTitle = NewLabel(this, "lblFolderTitle", "保存到：", kMargin, folderTop + 3, kTitleWidth);
    edtFolder = new TEdit(this);
    edtFolder->SetName("edtFolder");
    edtFolder->SetParent(this);
    edtFolder->SetBounds(fieldLeft, folderTop, fieldWidth, kEditHeight);
    edtFolder->SetTabStop(true);
    edtFolder->OnChange = TNotifyEvent(this, &TznFolderForm::FolderChanged);

    const int listTop = folderTop + kEditHeight + 8;
    lstFolders = new TListBox(this);
    lstFolders->SetName("lstFolders");
    lstFolders->SetParent(this);
    lstFolders->SetBounds(kMargin, listTop, kWidth - 2 * kMargin, kListHeight);
    lstFolders->SetTabStop(true);
    lstFolders->OnMouseDown = TMouseEvent(this, &TznFolderForm::FolderMouseDown);
    lstFolders->OnDblClick = TNotifyEvent(this, &TznFolderForm::FolderDblClick);

    const int buttonsTop = listTop + kListHeight + kMargin;
    const int cancelLeft = kWidth - kMargin - kButtonWidth;
    btnOK = NewButton(this, "btnOK", "确定", cancelLeft - kButtonGap - kButtonWidth, buttonsTop);
    btnOK->SetDefault(true);
    btnOK->OnClick = TNotifyEvent(this, &TznFolderForm::OkClick);
    btnCancel = NewButton(this, "btnCancel", "取消", cancelLeft, buttonsTop);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);

    SetClientWidth(kWidth);
    SetClientHeight(buttonsTop + kButtonHeight + kMargin);
    edtFolder->SetText(m_start);
    ShowFolder(FolderPath());
    SetActiveControl(edtFolder);
}

std::string TznFolderForm::FolderPath() const {
    const std::string text = Trim(edtFolder->Text());
    if (text.empty()) return {};
    fs::path p(text);
    if (p.is_relative()) p = fs::path(m_start) / p;
    p = p.lexically_normal();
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
    const std::string item = lstFolders->Items()[index];
    ShowFolder((item == kUp ? folder.parent_path() : folder / item).string());
    return true;
}

bool TznFolderForm::DialogKey(Word key, TShiftState shift) {
    if (key == VK_RETURN && shift == 0 && ActiveControl() == lstFolders && OpenItem(lstFolders->ItemIndex()))
        return true;
    return TForm::DialogKey(key, shift);
}

void TznFolderForm::FolderMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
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
