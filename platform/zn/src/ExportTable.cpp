#include "zn/ExportTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/statvfs.h>
#include <xlsxwriter.h>

#include "rtl/Utf8.h"

namespace {

// Valid UTF-8 of at most `maxBytes`, invalid bytes replaced by U+FFFD, cut at a character boundary.
std::string CleanUtf8(const std::string& text, size_t maxBytes) {
    return Utf8TruncateBytes(Utf8Sanitize(text), maxBytes);
}

// Excel's day numbers agree with TDateTime from 1 March 1900 on; before that Excel counts a
// 29 February 1900 that never was, so earlier dates are written as text.
constexpr double kFirstExactExcelDate = 61.0;
// The bytes of a file name at most: what a file system takes (255) less room for " (9999)" and an
// extension.
constexpr size_t kMaxFileNameBytes = 200;
// Excel's limit on the characters of one cell.
constexpr size_t kMaxCellBytes = 32767;

double ExcelColumnWidth(int pixels) {
    // Excel measures widths in characters of the default font, about 7 pixels each plus padding.
    const double w = (pixels - 5) / 7.0;
    return w < 2 ? 2 : (w > 255 ? 255 : w);
}

uint8_t AlignOf(TExportAlignment a) {
    switch (a) {
    case TExportAlignment::Right:
        return LXW_ALIGN_RIGHT;
    case TExportAlignment::Center:
        return LXW_ALIGN_CENTER;
    default:
        return LXW_ALIGN_LEFT;
    }
}

// Why the writer failed: the system's reason when a file operation did (a full disk above all),
// else the library's own text.
std::string WriteFailure(lxw_error err, int savedErrno, int fd) {
    switch (err) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: {
        if (savedErrno != 0) return std::system_category().message(savedErrno);
        struct statvfs fs {};
        if (fd >= 0 && ::fstatvfs(fd, &fs) == 0 && fs.f_bavail == 0)
            return std::system_category().message(ENOSPC);
        break;
    }
    default:
        break;
    }
    return lxw_strerror(err);
}

} // namespace

bool WriteXlsxFile(const TExportTable& table, const std::string& path, std::string& error,
                   const TXlsxOptions& options) {
    // Written into a file without a name beside the target and moved over it once complete, so
    // that a failure never leaves a broken file where a good one was.
    TNewFile file;
    if (!file.Create(std::filesystem::path(path).parent_path().string(), ".xlsx", error)) return false;
    if (!WriteXlsxFile(table, file, error, options)) {
        error = path + ": " + error;
        return false;
    }
    return file.Replace(path, error);
}

namespace {

bool WriteWorkbook(const TExportTable& table, const std::string& target, int fd, std::string& error,
                   const TXlsxOptions& options) {
    error.clear();
    errno = 0;
    lxw_workbook* wb = workbook_new(target.c_str());
    if (!wb) {
        error = WriteFailure(LXW_ERROR_CREATING_XLSX_FILE, errno, fd);
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format* titleFmt = workbook_add_format(wb);
    format_set_bold(titleFmt);
    format_set_font_size(titleFmt, 14);
    format_set_align(titleFmt, LXW_ALIGN_CENTER);
    format_set_align(titleFmt, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format* headFmt = workbook_add_format(wb);
    format_set_bold(headFmt);
    format_set_align(headFmt, LXW_ALIGN_CENTER);
    format_set_border(headFmt, LXW_BORDER_THIN);

    const size_t ncol = table.Columns.size();
    std::vector<lxw_format*> textFmt(ncol), numFmt(ncol), dateFmt(ncol);
    for (size_t c = 0; c < ncol; ++c) {
        const TExportColumn& col = table.Columns[c];
        textFmt[c] = workbook_add_format(wb);
        numFmt[c] = workbook_add_format(wb);
        dateFmt[c] = workbook_add_format(wb);
        for (lxw_format* f : {textFmt[c], numFmt[c], dateFmt[c]}) {
            format_set_align(f, AlignOf(col.Alignment));
            format_set_border(f, LXW_BORDER_THIN);
        }
        format_set_num_format(dateFmt[c], col.DateTime ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd");
        worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             ExcelColumnWidth(col.Width), nullptr);
    }

    lxw_error err = LXW_NO_ERROR;
    const auto keep = [&](lxw_error e) {
        if (err == LXW_NO_ERROR) err = e;
    };
    lxw_row_t row = 0;
    if (options.TitleRow) {
        const std::string title = CleanUtf8(table.Title, kMaxCellBytes);
        if (ncol > 1)
            keep(worksheet_merge_range(ws, 0, 0, 0, static_cast<lxw_col_t>(ncol - 1), title.c_str(),
                                       titleFmt));
        else
            keep(worksheet_write_string(ws, 0, 0, title.c_str(), titleFmt));
        keep(worksheet_set_row(ws, 0, 24, nullptr));
        ++row;
    }
    if (options.ColumnTitles && ncol > 0) {
        for (size_t c = 0; c < ncol; ++c)
            keep(worksheet_write_string(ws, row, static_cast<lxw_col_t>(c),
                                        CleanUtf8(table.Columns[c].Caption, kMaxCellBytes).c_str(), headFmt));
        ++row;
    }
    for (const std::vector<TExportCell>& cells : table.Rows) {
        for (size_t c = 0; c < ncol; ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            const TExportCell blank;
            const TExportCell& cell = c < cells.size() ? cells[c] : blank;
            switch (cell.Kind) {
            case TExportCellKind::Blank:
                keep(worksheet_write_blank(ws, row, col, textFmt[c]));
                break;
            case TExportCellKind::Text:
                keep(worksheet_write_string(ws, row, col, CleanUtf8(cell.Text, kMaxCellBytes).c_str(),
                                            textFmt[c]));
                break;
            case TExportCellKind::Number:
                keep(worksheet_write_number(ws, row, col, cell.Number, numFmt[c]));
                break;
            case TExportCellKind::Date:
                if (cell.Number >= kFirstExactExcelDate)
                    keep(worksheet_write_number(ws, row, col, cell.Number, dateFmt[c]));
                else
                    keep(worksheet_write_string(ws, row, col, CleanUtf8(cell.Text, kMaxCellBytes).c_str(),
                                                textFmt[c]));
                break;
            }
        }
        ++row;
    }
    errno = 0;
    const lxw_error closed = workbook_close(wb);
    const int closeErrno = errno;
    keep(closed);
    if (err != LXW_NO_ERROR) {
        error = WriteFailure(err, err == closed ? closeErrno : 0, fd);
        return false;
    }
    return true;
}

} // namespace

bool WriteXlsxFile(const TExportTable& table, TNewFile& file, std::string& error,
                   const TXlsxOptions& options) {
    if (!file.IsOpen()) {
        error = std::system_category().message(EBADF);
        return false;
    }
    return WriteWorkbook(table, file.Path(), file.Fd(), error, options);
}

std::string SafeFileName(const std::string& name, const std::string& fallback) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const size_t n = Utf8CharLen(name, i);
        if (n == 1 && static_cast<unsigned char>(name[i]) >= 0x80) { // not UTF-8
            out += '_';
            ++i;
            continue;
        }
        if (n > 1) {
            out.append(name, i, n);
            i += n;
            continue;
        }
        const char c = name[i];
        const bool bad = static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\' ||
                         c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
        out += bad ? '_' : c;
        ++i;
    }
    // ".." cannot climb once the separators are gone, but a name made only of dots is no file name
    // and some tools still read "..": every run of two or more dots becomes "_".
    std::string collapsed;
    for (size_t i = 0; i < out.size();) {
        if (out[i] == '.' && i + 1 < out.size() && out[i + 1] == '.') {
            while (i < out.size() && out[i] == '.')
                ++i;
            collapsed += '_';
        } else {
            collapsed += out[i++];
        }
    }
    collapsed = CleanUtf8(collapsed, kMaxFileNameBytes);
    size_t b = 0, e = collapsed.size();
    while (b < e && (collapsed[b] == ' ' || collapsed[b] == '.'))
        ++b;
    while (e > b && (collapsed[e - 1] == ' ' || collapsed[e - 1] == '.'))
        --e;
    return b == e ? fallback : collapsed.substr(b, e - b);
}

std::string SafeFileNameCutting(const std::string& head, const std::string& cut, const std::string& tail,
                                const std::string& fallback) {
    // Making a name safe never lengthens it, so a whole within the bound is never cut there.
    const size_t whole = head.size() + cut.size() + tail.size();
    if (whole <= kMaxFileNameBytes || head.size() + tail.size() >= kMaxFileNameBytes)
        return SafeFileName(head + cut + tail, fallback);
    return SafeFileName(head + Utf8TruncateBytes(cut, cut.size() - (whole - kMaxFileNameBytes)) + tail,
                        fallback);
}

std::string ExportFilePath(const std::string& folder, const std::string& name, const std::string& extension) {
    std::filesystem::path p(folder);
    p /= SafeFileName(name) + extension;
    return p.string();
}

std::string PublishNewFile(TNewFile& file, const std::string& name, const std::string& extension,
                           std::string& error) {
    return file.Publish(SafeFileName(name), extension, error);
}
