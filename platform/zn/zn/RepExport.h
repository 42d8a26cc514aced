#pragma once
// Export and print actions: they take the grid of their ExportSource (a grid, or a frame or form
// holding one) and write its visible columns and every record as the grid shows them, to an Excel
// workbook in the folder the user chooses or to PDF pages in the host's print folder.
#include <cstdint>
#include <string>

#include "vcl/ActnList.h"
#include "vcl/Controls.h"
#include "zn/ExportTable.h"

class TDBGridEh;

// Option flags of the report actions.
using TRepOptions = uint8_t;
enum : TRepOptions {
    roTitle = 1,        // the report title heads the workbook or every printed page
    roColumnTitles = 2, // the workbook has a row of column titles (printed pages always do)
};

class TRepExportAction : public TCustomAction {
    ZN_CLASS(TRepExportAction, TCustomAction)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TRepExportAction(TComponent* AOwner);
    ~TRepExportAction() override;

    // A grid, or a component holding one among its components (a frame, a form). Cleared when it
    // is freed.
    TComponent* ExportSource() const { return m_source; }
    void SetExportSource(TComponent* source);
    const std::string& ReportTitle() const { return m_reportTitle; }
    void SetReportTitle(const std::string& title) { m_reportTitle = title; }
    TRepOptions Options() const { return m_options; }
    void SetOptions(TRepOptions options) { m_options = options; }

    // Names the action, sets its caption, hint and image, and links `button` to it (a null button
    // only names and labels the action).
    void Bind(TControl* button, const std::string& name, const std::string& caption, const std::string& hint,
              int imageIndex);

    // The source itself when it is a grid, else the first grid among its components, depth first,
    // then among its child controls; null when there is none.
    TDBGridEh* SourceGrid() const;

    // OnExecute when assigned; otherwise, after the update and only when enabled, the action's own
    // export. True when something ran.
    bool Execute() override;
    // OnUpdate when assigned; otherwise enabled exactly when the source holds a grid.
    bool Update() override;

    // The file the last run wrote; empty when it wrote none.
    const std::string& LastFile() const { return m_lastFile; }

protected:
    // Writes the export; the failure, if any, has been shown to the user.
    virtual void Run() = 0;
    void Notification(TComponent* component, TOperation operation) override;
    std::string m_lastFile;

private:
    TComponent* m_source{nullptr};
    std::string m_reportTitle;
    TRepOptions m_options{0};
};

// Prints the source's grid as PDF pages (title, column titles, rows, page numbers) into the host's
// print folder, named after the report title (numbered when that name is taken: nothing is ever
// replaced); the user is told the path, or why the folder could not be made.
class TRepPrintAction : public TRepExportAction {
    ZN_CLASS(TRepPrintAction, TRepExportAction)
public:
    explicit TRepPrintAction(TComponent* AOwner);

protected:
    void Run() override;
};

// Exports the source's grid to an Excel workbook named ExportName + ".xlsx" in the folder the user
// chooses through the host (numbered when that name is taken); the user is told the path.
class TRepExportExcel : public TRepExportAction {
    ZN_CLASS(TRepExportExcel, TRepExportAction)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TRepExportExcel(TComponent* AOwner);
    // The file name without extension; the report title when empty. Characters that would make it
    // a path or an invalid name are replaced.
    const std::string& ExportName() const { return m_exportName; }
    void SetExportName(const std::string& name) { m_exportName = name; }

protected:
    void Run() override;

private:
    std::string m_exportName;
};

// The grid's visible columns (check-box columns left out) and every record of its data set in the
// grid's order, each cell as the grid shows it: pick-list captions and other texts as text,
// numbers as numbers, dates as dates, null values blank.
TExportTable GridExportTable(TDBGridEh& grid, const std::string& title);
