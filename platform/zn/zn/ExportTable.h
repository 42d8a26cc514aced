#pragma once
// What an export writes: a title, column captions and typed cells, independent of where they came
// from; and the safe file names exports are written under.
#include <ctime>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/NewFile.h"

enum class TExportCellKind { Blank, Text, Number, Date };

struct TExportCell {
    TExportCellKind Kind{TExportCellKind::Blank};
    std::string Text; // Text cells; the display text of the others
    double Number{0}; // Number cells; Date cells hold the TDateTime
    static TExportCell Blank() { return {}; }
    static TExportCell OfText(std::string text) { return {TExportCellKind::Text, std::move(text), 0}; }
    static TExportCell OfNumber(double v, std::string display = {}) {
        return {TExportCellKind::Number, std::move(display), v};
    }
    static TExportCell OfDate(TDateTime v, std::string display = {}) {
        return {TExportCellKind::Date, std::move(display), v};
    }
};

enum class TExportAlignment { Left, Right, Center };

struct TExportColumn {
    std::string Caption;
    int Width{64}; // pixels on screen
    TExportAlignment Alignment{TExportAlignment::Left};
    bool DateTime{false}; // dates of this column carry a time of day
};

struct TExportTable {
    std::string Title;
    std::vector<TExportColumn> Columns;
    std::vector<std::vector<TExportCell>> Rows; // cells in column order; missing cells are blank
};

struct TXlsxOptions {
    bool TitleRow{true}; // the title merged across the columns in the first row
    bool ColumnTitles{true};
    std::time_t Created{0}; // the time the document properties give as made; 0: now
};

// Writes the table as an Excel workbook at `path` (replaced only when the whole file was written);
// false with `error` set when it could not be written. The sheet is named after the title; the
// document properties carry the title and the time made. Texts keep every character: those XML
// cannot carry become U+FFFD, and a text holding NUL refuses the whole table before anything is
// written. A number that is not finite is written as an empty cell.
bool WriteXlsxFile(const TExportTable& table, const std::string& path, std::string& error,
                   const TXlsxOptions& options = {});
// Writes the workbook into `file`, which the caller then publishes; false with `error` the
// system's reason (without a path, the file having none yet) when it could not be written.
bool WriteXlsxFile(const TExportTable& table, TNewFile& file, std::string& error,
                   const TXlsxOptions& options = {});

// A file name made from `name` that cannot leave the folder it is put in: path separators, "..",
// control characters, characters Windows does not allow in names and bytes that are not UTF-8 become
// "_"; leading and trailing blanks and dots go; at most 200 bytes, never splitting a character.
// An empty result becomes `fallback`.
std::string SafeFileName(const std::string& name, const std::string& fallback = "export");
// The safe form of `head` + `cut` + `tail` where `cut` alone is shortened, on a character boundary,
// when the whole would pass SafeFileName's bound, so that the parts telling files apart (a date
// range, say) stay whole.
std::string SafeFileNameCutting(const std::string& head, const std::string& cut, const std::string& tail,
                                const std::string& fallback = "export");
// `folder` joined with the safe form of `name` and `extension` (".xlsx").
std::string ExportFilePath(const std::string& folder, const std::string& name, const std::string& extension);

// Gives the whole `file` its name in its folder without ever replacing a file: `name` +
// `extension` when free, else the first free "name (2)" + `extension`, "name (3)" ... (`name` is
// made safe first). Returns the final path, or an empty text with `error` naming the path and the
// system's reason.
std::string PublishNewFile(TNewFile& file, const std::string& name, const std::string& extension,
                           std::string& error);
