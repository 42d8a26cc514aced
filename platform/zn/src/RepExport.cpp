// The export and print actions: the grid found through their source, its columns and records read
// in place into an export table, written to a workbook or PDF with a wait window, and the user told
// where the file went.
#include "zn/RepExport.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "data/DB.h"
#include "grid/DBGridEh.h"
#include "render/PrintTable.h"
#include "rtl/SysUtils.h"
#include "zn/HostServices.h"
#include "zn/MsgBox.h"
#include "zn/WaitForm.h"

namespace {

// A written file is no use if the user cannot find it: the path, in an information box.
void TellWhereItWent(const std::string& path, const std::string& caption) {
    znMsgBox("文件已保存到：" + path, caption, 64);
}

// A writer's error about the file it wrote, `written` (a name the user never sees), said of the
// file the user will look for, `target`.
std::string ForTarget(const std::string& error, const std::string& written, const std::string& target) {
    const std::string prefix = written + ": ";
    if (error.compare(0, prefix.size(), prefix) == 0) return target + ": " + error.substr(prefix.size());
    return target + ": " + StringReplace(error, written, target);
}

// `component` when it is a grid, else the first grid among what it owns or holds, depth first.
TDBGridEh* FindGrid(TComponent* component, int depth) {
    if (!component || depth > 16) return nullptr;
    if (auto* grid = dynamic_cast<TDBGridEh*>(component)) return grid;
    for (int i = 0; i < component->ComponentCount(); ++i)
        if (TDBGridEh* grid = FindGrid(component->Components(i), depth + 1)) return grid;
    if (auto* win = dynamic_cast<TWinControl*>(component))
        for (int i = 0; i < win->ControlCount(); ++i)
            if (TDBGridEh* grid = FindGrid(win->Controls(i), depth + 1)) return grid;
    return nullptr;
}

TExportAlignment ExportAlignment(TAlignment a) {
    switch (a) {
    case taRightJustify:
        return TExportAlignment::Right;
    case taCenter:
        return TExportAlignment::Center;
    default:
        return TExportAlignment::Left;
    }
}

TPrintAlignment PrintAlignment(TExportAlignment a) {
    switch (a) {
    case TExportAlignment::Right:
        return TPrintAlignment::Right;
    case TExportAlignment::Center:
        return TPrintAlignment::Center;
    default:
        return TPrintAlignment::Left;
    }
}

std::string TitleText(const TColumnEh& column) {
    // Levels of a multi-level title read as one caption.
    std::string caption = column.Title().Caption();
    for (char& c : caption)
        if (c == '|') c = ' ';
    return caption;
}

// The width in points that `text` needs in the 9-point table font: about half an em for ASCII,
// a full em for other characters, plus the cell padding.
int PrintTextWidth(const std::string& text) {
    // For example, "AB" followed by one three-byte UTF-8 character needs 6 + 5 + 5 + 9 = 25
    // points.
    int width = 6;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
            width += 5;
        else if ((c & 0xC0) == 0xC0)
            width += 9; // a lead byte; continuation bytes add nothing
    }
    return width;
}

bool IsDateType(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime;
}

} // namespace

void TRepExportAction::Publish(TClassMeta& meta) {
    meta.AddProp("ReportTitle", &TRepExportAction::ReportTitle, &TRepExportAction::SetReportTitle);
    meta.AddObjectProp("ExportSource", &TRepExportAction::ExportSource, &TRepExportAction::SetExportSource);
}

void TRepExportExcel::Publish(TClassMeta& meta) {
    meta.AddProp("ExportName", &TRepExportExcel::ExportName, &TRepExportExcel::SetExportName);
}

// Copies the visible columns and all records into a table that no longer depends on the grid. Each
// cell keeps the displayed text, and numbers and dates carry their typed value as well.
TExportTable GridExportTable(TDBGridEh& grid, const std::string& title) {
    TExportTable table;
    table.Title = title;
    std::vector<TColumnEh*> columns;
    for (TColumnEh* c : grid.VisibleColumns()) {
        if (c->Checkboxes()) continue; // a selection mark, not data
        // Filled in step with table.Columns, so one index serves both in the cell loop below.
        columns.push_back(c);
        TExportColumn col;
        col.Caption = TitleText(*c);
        col.Width = c->Width();
        col.Alignment = ExportAlignment(c->Alignment());
        table.Columns.push_back(col);
    }
    TDataSet* ds = grid.ActiveDataSet();
    // Without a data set the result still has its title and column captions, but no rows.
    if (!ds) return table;
    const int count = ds->RecordCount();
    table.Rows.reserve(static_cast<size_t>(count));
    TColCellParamsEh params;
    for (int pos = 0; pos < count; ++pos) {
        // Each record is read in place: the cursor, and so the grid, never moves.
        TActiveRecordScope scope(ds, pos);
        std::vector<TExportCell> cells;
        cells.reserve(columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            TColumnEh* c = columns[i];
            // The params object is shared by all cells, so it is reset to keep one cell's text
            // from leaking into the next.
            params.SetText({});
            params.SetCell(-1, -1);
            c->FillColCellParams(params);
            const std::string text = params.Text();
            TField* field = c->Field();
            // The column maps stored keys to listed texts, so the displayed text is exported; the
            // typed branches below would export the bare key.
            const bool keyed = c->KeyList().Count() > 0 && c->PickList().Count() > 0;
            if (!field || keyed) {
                cells.push_back(text.empty() ? TExportCell::Blank() : TExportCell::OfText(text));
            } else if (field->IsNull()) {
                cells.push_back(TExportCell::Blank());
            } else if (IsNumericFieldType(field->DataType())) {
                cells.push_back(TExportCell::OfNumber(field->AsFloat(), text));
            } else if (IsDateType(field->DataType())) {
                const TDateTime d = field->AsDateTime();
                // A single value with a time of day marks the whole column as date and time.
                if (HasTimeOfDay(d)) table.Columns[i].DateTime = true;
                cells.push_back(TExportCell::OfDate(d, text));
            } else {
                cells.push_back(TExportCell::OfText(text));
            }
        }
        table.Rows.push_back(std::move(cells));
    }
    return table;
}

// ---- TRepExportAction ----

TRepExportAction::TRepExportAction(TComponent* AOwner) : TCustomAction(AOwner) {}

TRepExportAction::~TRepExportAction() {
    // Withdraws the free notification, so that the source does not keep a link to a destroyed
    // action.
    SetExportSource(nullptr);
}

void TRepExportAction::SetExportSource(TComponent* source) {
    if (source == m_source) return;
    // The old source is released before the new one is registered, so only the current source
    // reports its destruction.
    if (m_source) RemoveFreeNotification(m_source);
    m_source = source;
    if (m_source) FreeNotification(m_source);
}

void TRepExportAction::Notification(TComponent* component, TOperation operation) {
    TCustomAction::Notification(component, operation);
    // The source is being destroyed: forgetting it makes SourceGrid return null, and the next
    // Update disables the action.
    if (operation == TOperation::opRemove && component == m_source) m_source = nullptr;
}

void TRepExportAction::Bind(TControl* button, const std::string& name, const std::string& caption,
                            const std::string& hint, int imageIndex) {
    SetName(name);
    SetCaption(caption);
    SetHint(hint);
    SetImageIndex(imageIndex);
    if (button) button->SetAction(this);
}

TDBGridEh* TRepExportAction::SourceGrid() const {
    return FindGrid(m_source, 0);
}

// An assigned OnExecute replaces the export entirely. Otherwise true means only that Run was
// called; a failed or declined run shows as an empty m_lastFile, which is cleared beforehand for
// that purpose.
bool TRepExportAction::Execute() {
    if (OnExecute) return TCustomAction::Execute();
    Update();
    if (!Enabled()) return false;
    m_lastFile.clear();
    Run();
    return true;
}

bool TRepExportAction::Update() {
    if (OnUpdate) return TCustomAction::Update();
    // The grid is searched for anew each time, so the action follows grids that are created or
    // removed later.
    SetEnabled(SourceGrid() != nullptr);
    return false;
}

// ---- TRepPrintAction ----

TRepPrintAction::TRepPrintAction(TComponent* AOwner) : TRepExportAction(AOwner) {}

void TRepPrintAction::Run() {
    namespace fs = std::filesystem;
    TDBGridEh* grid = SourceGrid();
    if (!grid) return;
    IHostServices* host = HostServices();
    const std::string folder = host ? host->PrintFolder() : std::string();
    if (folder.empty()) {
        znMsgBox("主程序没有提供打印目录，无法打印。", "打印", 48);
        return;
    }
    auto wait = std::make_optional<TWaitScope>("正在生成打印文件，请稍候...");
    const TExportTable data = GridExportTable(*grid, ReportTitle());
    TPrintTable table;
    if (Options() & roTitle) table.Title = ReportTitle();
    int width = 0;
    for (size_t i = 0; i < data.Columns.size(); ++i) {
        const TExportColumn& c = data.Columns[i];
        TPrintColumn pc;
        pc.Caption = c.Caption;
        // The screen width in points, widened to what the caption and the texts need (up to a
        // limit), so that dates and codes are not cut off on paper.
        int need = PrintTextWidth(c.Caption);
        for (const std::vector<TExportCell>& cells : data.Rows)
            if (i < cells.size()) need = std::max(need, PrintTextWidth(cells[i].Text));
        pc.Width = std::max({12, c.Width * 3 / 4, std::min(need, 300)});
        pc.Alignment = PrintAlignment(c.Alignment);
        width += pc.Width;
        table.Columns.push_back(pc);
    }
    for (const std::vector<TExportCell>& cells : data.Rows) {
        TPrintRow row;
        for (const TExportCell& cell : cells)
            row.Cells.push_back(cell.Text);
        table.Rows.push_back(std::move(row));
    }
    TPrintOptions options;
    // Wide tables go on landscape pages before they are scaled down.
    if (width > kPaperA4Portrait.cx - options.MarginLeft - options.MarginRight)
        options.PageSize = kPaperA4Landscape;

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        wait.reset();
        znMsgBox("无法创建打印目录" + folder + "：" + ec.message(), "打印", 16);
        return;
    }
    const std::string baseName = ReportTitle().empty() ? "打印" : ReportTitle();
    const std::string target = ExportFilePath(folder, baseName, ".pdf");
    TNewFile file;
    std::string error;
    std::string path;
    if (file.Create(folder, ".pdf", error)) {
        const TPrintResult result = PrintTableToPdf(table, file.Path(), options);
        if (result.Ok)
            path = PublishNewFile(file, baseName, ".pdf", error);
        else // the file has no name yet: the user's is the one to say
            error = ForTarget(result.Error, file.Path(), target);
    }
    wait.reset(); // before any message box
    if (path.empty()) {
        znMsgBox("打印失败：" + error, "打印", 16);
        return;
    }
    m_lastFile = path;
    TellWhereItWent(path, "打印");
}

// ---- TRepExportExcel ----

TRepExportExcel::TRepExportExcel(TComponent* AOwner) : TRepExportAction(AOwner) {}

void TRepExportExcel::Run() {
    TDBGridEh* grid = SourceGrid();
    if (!grid) return;
    const std::string baseName =
        SafeFileName(m_exportName.empty() ? ReportTitle() : m_exportName, "导出数据");
    const std::string fileName = baseName + ".xlsx";
    IHostServices* host = HostServices();
    if (!host) {
        znMsgBox("主程序没有提供导出目录的选择，无法导出。", "导出", 48);
        return;
    }
    const std::optional<std::string> folder = host->ChooseExportFolder("导出到Excel文件", fileName);
    if (!folder || folder->empty()) return; // the user declined
    auto wait = std::make_optional<TWaitScope>("正在导出数据，请稍候...");
    const TExportTable table = GridExportTable(*grid, ReportTitle());
    TXlsxOptions options;
    options.TitleRow = (Options() & roTitle) != 0;
    options.ColumnTitles = (Options() & roColumnTitles) != 0;
    TNewFile file;
    std::string error;
    std::string path;
    if (file.Create(*folder, ".xlsx", error)) {
        if (WriteXlsxFile(table, file, error, options))
            path = PublishNewFile(file, baseName, ".xlsx", error);
        else
            error = ExportFilePath(*folder, baseName, ".xlsx") + ": " + error;
    }
    wait.reset(); // before any message box
    if (path.empty()) {
        znMsgBox("导出Excel文件失败：" + error, "导出", 16);
        return;
    }
    m_lastFile = path;
    TellWhereItWent(path, "导出");
}
