// The Excel workbook of an export, written part by part as XML and zipped by libzip: the sheet is
// made while libzip compresses it, a piece at a time, so that a million rows never stand in memory
// as text, and the archive goes to a file descriptor, so that it can be an unnamed temporary file.
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "rtl/Utf8.h"
#include "zn/ExportTable.h"

namespace {

constexpr int kDeflateLevel = 6; // zlib's default: the size users know from other workbooks
// Excel's day numbers agree with TDateTime from 1 March 1900 on; before that Excel counts a
// 29 February 1900 that never was, so earlier dates are written as text.
constexpr double kFirstExactExcelDate = 61.0;
// A cell holds at most this many characters (UTF-16 units, as the format counts them).
constexpr size_t kMaxCellUnits = 32767;
constexpr size_t kMaxSheetNameUnits = 31; // UTF-16 code units, as Excel counts
constexpr size_t kMaxSheetRows = 1048576;
constexpr size_t kMaxSheetColumns = 16384;

// Styles in styles.xml: the title, the column titles, then per column its text, number and date.
constexpr int kTitleStyle = 1;
constexpr int kHeadStyle = 2;
int TextStyle(size_t column) {
    return 3 + 3 * static_cast<int>(column);
}
int NumberStyle(size_t column) {
    return 4 + 3 * static_cast<int>(column);
}
int DateStyle(size_t column) {
    return 5 + 3 * static_cast<int>(column);
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Appends `text` escaped for XML content or an attribute value. A literal "_xHHHH_" would be read
// as the escape of character HHHH, so its underscore is written as that escape itself ("_x005F_").
void AppendEscaped(std::string& out, std::string_view text) {
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* rep = nullptr;
        switch (c) {
        case '&':
            rep = "&amp;";
            break;
        case '<':
            rep = "&lt;";
            break;
        case '>':
            rep = "&gt;";
            break;
        case '"':
            rep = "&quot;";
            break;
        case '\r':
            rep = "&#13;"; // a raw carriage return would be read as a line feed
            break;
        case '_':
            if (i + 6 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && IsHex(text[i + 2]) &&
                IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_')
                rep = "_x005F_";
            break;
        default:
            break;
        }
        if (!rep) continue;
        out.append(text, plain, i - plain);
        out += rep;
        plain = i + 1;
    }
    out.append(text, plain, text.size() - plain);
}

// `text` as a workbook can hold it: every byte of malformed UTF-8 and every character XML 1.0
// refuses (control characters, U+FFFE, U+FFFF) becomes U+FFFD. Answers a view of `text` itself
// when nothing changes, else of `store`. Texts longer than a cell holds are refused beforehand.
std::string_view XmlSafeText(std::string_view text, std::string& store) {
    size_t bad = Utf8FindNonXmlChar(text);
    if (bad == std::string_view::npos) return text;
    store.clear();
    size_t done = 0;
    while (bad != std::string_view::npos) {
        store.append(text, done, bad - done);
        Utf8Append(store, U'\uFFFD');
        done = bad + Utf8CharLen(text, bad);
        const size_t next = Utf8FindNonXmlChar(text.substr(done));
        bad = next == std::string_view::npos ? next : done + next;
    }
    store.append(text, done, text.size() - done);
    return store;
}

// The sheet's name: the title (as XmlSafeText made it) without the characters a sheet name may not
// hold, at most 31 UTF-16 units, never a split character; "Sheet1" when nothing is left.
std::string SheetName(std::string_view safe) {
    std::string clean;
    size_t units = 0;
    for (size_t i = 0; i < safe.size();) {
        const size_t n = Utf8CharLen(safe, i);
        const char32_t cp = Utf8CodePointAt(safe, i);
        const bool refused = std::u32string_view(U"[]:*?/\\").find(cp) != std::u32string_view::npos;
        if (!refused) {
            const size_t need = cp > 0xFFFF ? 2 : 1;
            if (units + need > kMaxSheetNameUnits) break;
            units += need;
            clean.append(safe, i, n);
        }
        i += n;
    }
    // Nor may it begin or end with an apostrophe.
    size_t b = 0, e = clean.size();
    while (b < e && clean[b] == '\'')
        ++b;
    while (e > b && clean[e - 1] == '\'')
        --e;
    clean = clean.substr(b, e - b);
    return clean.empty() ? "Sheet1" : clean;
}

// "A".."Z", "AA"...: the letters of a 0-based column.
std::string ColumnLetters(size_t column) {
    std::string s;
    for (size_t n = column + 1; n > 0; n = (n - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
    return s;
}

void AppendNumber(std::string& out, double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendInt(std::string& out, uint64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

double ExcelColumnWidth(int pixels) {
    // Excel measures widths in characters of the default font, about 7 pixels each plus padding.
    const double w = (pixels - 5) / 7.0;
    return w < 2 ? 2 : (w > 255 ? 255 : w);
}

const char* AlignName(TExportAlignment a) {
    switch (a) {
    case TExportAlignment::Right:
        return "right";
    case TExportAlignment::Center:
        return "center";
    default:
        return "left";
    }
}

// The time the workbook was made, in the form document properties use.
std::string W3cTime(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Shared strings in the order first met; equal texts share one entry. The texts lie end to end in
// one arena, found through an open-addressing table of their indexes beside a part of their hash:
// with a million distinct texts a node per text made the lookups the writer's largest cost.
class TSharedStrings {
public:
    uint32_t Index(std::string_view text) {
        ++m_references;
        if ((m_spans.size() + 1) * 2 > m_slots.size()) Grow();
        const uint64_t h = std::hash<std::string_view>()(text);
        const auto tag = static_cast<uint32_t>(h >> 32);
        const size_t mask = m_slots.size() - 1;
        for (size_t s = h & mask;; s = (s + 1) & mask) {
            const uint64_t slot = m_slots[s];
            if (slot == 0) {
                const auto index = static_cast<uint32_t>(m_spans.size());
                m_spans.push_back({m_arena.size(), text.size(), tag});
                m_arena.append(text);
                m_slots[s] = uint64_t{tag} << 32 | (index + 1);
                return index;
            }
            const auto index = static_cast<uint32_t>(slot) - 1;
            if (static_cast<uint32_t>(slot >> 32) == tag && At(index) == text) return index;
        }
    }
    size_t Count() const { return m_spans.size(); }
    size_t References() const { return m_references; } // cells that name a text
    std::string_view At(size_t i) const {
        return std::string_view(m_arena).substr(m_spans[i].offset, m_spans[i].length);
    }

private:
    struct Span {
        size_t offset;
        size_t length;
        uint32_t tag;
    };
    void Grow() {
        m_slots.assign(std::max<size_t>(1024, m_slots.size() * 2), 0);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = 0; i < m_spans.size(); ++i) {
            size_t s = std::hash<std::string_view>()(At(i)) & mask;
            while (m_slots[s] != 0)
                s = (s + 1) & mask;
            m_slots[s] = uint64_t{m_spans[i].tag} << 32 | (i + 1);
        }
    }

    std::string m_arena;
    std::vector<Span> m_spans;
    std::vector<uint64_t> m_slots; // tag << 32 | index + 1; 0: free
    size_t m_references{0};
};

// The UTF-16 units of `text` once written: a character beyond U+FFFF takes two, and every byte of
// malformed UTF-8 one (it is written as U+FFFD).
size_t CellUnits(std::string_view text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = Utf8CharLen(text, i);
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

// A table that cannot be written whole is refused before anything is written: one larger than a
// sheet, a text holding NUL (XML has no way to carry it) or one longer than a cell holds (it would
// be cut); the cell is named.
bool Refused(const TExportTable& table, const TXlsxOptions& options, std::string& error) {
    const size_t sheetRows = table.Rows.size() + (options.TitleRow ? 1 : 0) + (options.ColumnTitles ? 1 : 0);
    if (sheetRows > kMaxSheetRows || table.Columns.size() > kMaxSheetColumns) {
        error = "超出Excel工作表的大小（至多" + std::to_string(kMaxSheetRows) + "行、" +
                std::to_string(kMaxSheetColumns) + "列）";
        return true;
    }
    const auto has = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    const auto tooLong = [](const std::string& s) {
        return s.size() > kMaxCellUnits && CellUnits(s) > kMaxCellUnits;
    };
    const std::string tooLongText =
        "超过Excel单元格的" + std::to_string(kMaxCellUnits) + "个字符，无法完整写入";
    if (options.TitleRow && has(table.Title)) {
        error = "标题含有空字符（NUL），无法写入";
        return true;
    }
    if (options.TitleRow && tooLong(table.Title)) {
        error = "标题" + tooLongText;
        return true;
    }
    for (size_t c = 0; c < table.Columns.size(); ++c)
        if (options.ColumnTitles && (has(table.Columns[c].Caption) || tooLong(table.Columns[c].Caption))) {
            error =
                "第" + std::to_string(c + 1) + "列的标题" +
                (has(table.Columns[c].Caption) ? std::string("含有空字符（NUL），无法写入") : tooLongText);
            return true;
        }
    for (size_t r = 0; r < table.Rows.size(); ++r)
        for (size_t c = 0; c < table.Rows[r].size() && c < table.Columns.size(); ++c) {
            const TExportCell& cell = table.Rows[r][c];
            const bool text = cell.Kind == TExportCellKind::Text ||
                              (cell.Kind == TExportCellKind::Date && cell.Number < kFirstExactExcelDate);
            if (text && (has(cell.Text) || tooLong(cell.Text))) {
                error = "第" + std::to_string(r + 1) + "行第" + std::to_string(c + 1) + "列的文字" +
                        (has(cell.Text) ? std::string("含有空字符（NUL），无法写入") : tooLongText);
                return true;
            }
        }
    return false;
}

// A part made a piece at a time as libzip reads it: `Derived::Produce` appends the next piece to
// m_buf and sets m_done with the last one; `Derived::Rewind` starts the part over.
template <class Derived> class TPartWriter {
public:
    void Restart() {
        m_buf.clear();
        m_pos = 0;
        m_done = false;
        static_cast<Derived*>(this)->Rewind();
    }
    // Copies up to `len` bytes of the part into `out`; 0 at the end.
    size_t Read(char* out, size_t len) {
        while (m_buf.size() - m_pos < len && !m_done) {
            m_buf.erase(0, m_pos);
            m_pos = 0;
            static_cast<Derived*>(this)->Produce();
        }
        const size_t n = std::min(len, m_buf.size() - m_pos);
        std::memcpy(out, m_buf.data() + m_pos, n);
        m_pos += n;
        return n;
    }

protected:
    std::string m_buf;
    bool m_done{false};

private:
    size_t m_pos{0};
};

// The sheet's XML.
class TSheetWriter : public TPartWriter<TSheetWriter> {
public:
    TSheetWriter(const TExportTable& table, const TXlsxOptions& options, TSharedStrings& strings)
        : m_table(table), m_options(options), m_strings(strings), m_ncol(table.Columns.size()) {
        for (size_t c = 0; c < m_ncol; ++c)
            m_letters.push_back(ColumnLetters(c));
    }

private:
    friend class TPartWriter<TSheetWriter>;
    void Rewind() {
        m_stage = 0;
        m_row = 0;
        m_sheetRow = 0;
    }
    void Produce() {
        switch (m_stage) {
        case 0:
            Head();
            m_stage = 1;
            break;
        case 1: {
            // About 64 KB of rows at a time.
            const size_t end = std::min(m_table.Rows.size(), m_row + 256);
            for (; m_row < end; ++m_row)
                DataRow(m_table.Rows[m_row]);
            if (m_row == m_table.Rows.size()) m_stage = 2;
            break;
        }
        default:
            Tail();
            m_done = true;
            break;
        }
    }

    void StartRow() {
        ++m_sheetRow;
        m_buf += "<row r=\"";
        AppendInt(m_buf, m_sheetRow);
        m_buf += "\">";
    }
    void CellStart(size_t c, int style) {
        m_buf += "<c r=\"";
        m_buf += m_letters[c];
        AppendInt(m_buf, m_sheetRow);
        m_buf += "\" s=\"";
        AppendInt(m_buf, static_cast<uint64_t>(style));
        m_buf += '"';
    }
    void Blank(size_t c, int style) {
        CellStart(c, style);
        m_buf += "/>";
    }
    void Text(size_t c, int style, std::string_view text) {
        CellStart(c, style);
        m_buf += " t=\"s\"><v>";
        AppendInt(m_buf, m_strings.Index(XmlSafeText(text, m_scratch)));
        m_buf += "</v></c>";
    }
    void Number(size_t c, int style, double v) {
        if (!std::isfinite(v)) return Blank(c, style); // no number a workbook can hold
        CellStart(c, style);
        m_buf += "><v>";
        AppendNumber(m_buf, v);
        m_buf += "</v></c>";
    }

    void Head() {
        m_buf += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                 "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
        const uint64_t rows = m_table.Rows.size() + (m_options.TitleRow ? 1 : 0) +
                              (m_options.ColumnTitles && m_ncol > 0 ? 1 : 0);
        if (m_ncol > 0 && rows > 0) {
            m_buf += "<dimension ref=\"A1:";
            m_buf += m_letters.back();
            AppendInt(m_buf, rows);
            m_buf += "\"/>";
        }
        m_buf += "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                 "<sheetFormatPr defaultRowHeight=\"15\"/>";
        if (m_ncol > 0) {
            m_buf += "<cols>";
            for (size_t c = 0; c < m_ncol; ++c) {
                m_buf += "<col min=\"";
                AppendInt(m_buf, c + 1);
                m_buf += "\" max=\"";
                AppendInt(m_buf, c + 1);
                m_buf += "\" width=\"";
                AppendNumber(m_buf, ExcelColumnWidth(m_table.Columns[c].Width));
                m_buf += "\" customWidth=\"1\"/>";
            }
            m_buf += "</cols>";
        }
        m_buf += "<sheetData>";
        if (m_options.TitleRow) {
            ++m_sheetRow;
            m_buf += "<row r=\"1\" ht=\"24\" customHeight=\"1\">";
            if (m_ncol == 0) {
                // A table without columns still shows its title in A1.
                m_buf += "<c r=\"A1\" s=\"1\" t=\"s\"><v>";
                AppendInt(m_buf, m_strings.Index(XmlSafeText(m_table.Title, m_scratch)));
                m_buf += "</v></c>";
            } else {
                Text(0, kTitleStyle, m_table.Title);
                for (size_t c = 1; c < m_ncol; ++c)
                    Blank(c, kTitleStyle); // the rest of the merged range
            }
            m_buf += "</row>";
        }
        if (m_options.ColumnTitles && m_ncol > 0) {
            StartRow();
            for (size_t c = 0; c < m_ncol; ++c)
                Text(c, kHeadStyle, m_table.Columns[c].Caption);
            m_buf += "</row>";
        }
    }

    void DataRow(const std::vector<TExportCell>& cells) {
        StartRow();
        for (size_t c = 0; c < m_ncol; ++c) {
            if (c >= cells.size()) {
                Blank(c, TextStyle(c));
                continue;
            }
            const TExportCell& cell = cells[c];
            switch (cell.Kind) {
            case TExportCellKind::Blank:
                Blank(c, TextStyle(c));
                break;
            case TExportCellKind::Text:
                Text(c, TextStyle(c), cell.Text);
                break;
            case TExportCellKind::Number:
                Number(c, NumberStyle(c), cell.Number);
                break;
            case TExportCellKind::Date:
                if (!std::isfinite(cell.Number))
                    Blank(c, DateStyle(c));
                else if (cell.Number >= kFirstExactExcelDate)
                    Number(c, DateStyle(c), cell.Number);
                else
                    Text(c, TextStyle(c), cell.Text);
                break;
            }
        }
        m_buf += "</row>";
    }

    void Tail() {
        m_buf += "</sheetData>";
        if (m_options.TitleRow && m_ncol > 1) {
            m_buf += "<mergeCells count=\"1\"><mergeCell ref=\"A1:";
            m_buf += m_letters.back();
            m_buf += "1\"/></mergeCells>";
        }
        m_buf += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                 "footer=\"0.3\"/></worksheet>";
    }

    const TExportTable& m_table;
    const TXlsxOptions& m_options;
    TSharedStrings& m_strings;
    const size_t m_ncol;
    std::vector<std::string> m_letters;
    std::string m_scratch;
    int m_stage{0};
    size_t m_row{0};
    uint64_t m_sheetRow{0};
};

// The shared strings part, made once the sheet has named them all.
class TStringsWriter : public TPartWriter<TStringsWriter> {
public:
    explicit TStringsWriter(const TSharedStrings& strings) : m_strings(strings) {}

private:
    friend class TPartWriter<TStringsWriter>;
    void Rewind() { m_next = 0; }
    void Produce() {
        if (m_next == 0) {
            m_buf += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
            AppendInt(m_buf, m_strings.References());
            m_buf += "\" uniqueCount=\"";
            AppendInt(m_buf, m_strings.Count());
            m_buf += "\">";
        }
        const size_t end = std::min(m_strings.Count(), m_next + 1024);
        for (; m_next < end; ++m_next) {
            const std::string_view s = m_strings.At(m_next);
            const bool keepBlanks = !s.empty() && (std::strchr(" \t\n", s.front()) != nullptr ||
                                                   std::strchr(" \t\n", s.back()) != nullptr);
            m_buf += keepBlanks ? "<si><t xml:space=\"preserve\">" : "<si><t>";
            AppendEscaped(m_buf, s);
            m_buf += "</t></si>";
        }
        if (m_next == m_strings.Count()) {
            m_buf += "</sst>";
            m_done = true;
        }
    }

    const TSharedStrings& m_strings;
    size_t m_next{0};
};

std::string StylesXml(const TExportTable& table) {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/></numFmts>"
        "<fonts count=\"3\">"
        "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
        "</font>"
        "<font><b/><sz val=\"14\"/><name val=\"Calibri\"/><family val=\"2\"/>"
        "</font>"
        "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
        "</font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
        "<border><left style=\"thin\"><color auto=\"1\"/></left><right style=\"thin\"><color auto=\"1\"/>"
        "</right><top style=\"thin\"><color auto=\"1\"/></top><bottom style=\"thin\"><color auto=\"1\"/>"
        "</bottom><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs><cellXfs count=\"";
    AppendInt(x, 3 + 3 * table.Columns.size());
    x += "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
         "applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"center\"/></xf>"
         "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" "
         "applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf>";
    for (const TExportColumn& col : table.Columns) {
        const std::string align =
            std::string("<alignment horizontal=\"") + AlignName(col.Alignment) + "\"/></xf>";
        const char* date = col.DateTime ? "165" : "164";
        x += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\" "
             "applyAlignment=\"1\">" +
             align;
        x += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\" "
             "applyAlignment=\"1\">" +
             align;
        x += std::string("<xf numFmtId=\"") + date +
             "\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyNumberFormat=\"1\" "
             "applyBorder=\"1\" "
             "applyAlignment=\"1\">" +
             align;
    }
    x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
         "builtinId=\"0\"/></cellStyles>"
         "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
    return x;
}

std::string WorkbookXml(const std::string& sheetName) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                    "<bookViews><workbookView/></bookViews><sheets><sheet name=\"";
    AppendEscaped(x, sheetName);
    x += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    return x;
}

std::string CoreXml(const std::string& title, const std::string& made) {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<cp:coreProperties "
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
    if (!title.empty()) {
        x += "<dc:title>";
        AppendEscaped(x, title);
        x += "</dc:title>";
    }
    x += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + made + "</dcterms:created>";
    x += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + made + "</dcterms:modified>";
    x += "</cp:coreProperties>";
    return x;
}

const char* const kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "</Types>";

const char* const kRootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "</Relationships>";

const char* const kWorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "</Relationships>";

// A libzip source whose bytes a part writer makes as they are read.
template <class Writer>
zip_int64_t GeneratedPart(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* w = static_cast<Writer*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        w->Restart();
        return 0;
    case ZIP_SOURCE_READ:
        return static_cast<zip_int64_t>(w->Read(static_cast<char*>(data), static_cast<size_t>(len)));
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// The archive's own source: it writes to a file descriptor the caller opened, with pwrite at the
// offsets libzip asks for, and is never read (the archive is always new).
struct TFdSink {
    int fd{-1};
    off_t pos{0};
    off_t end{0};
    int error{0}; // errno of the first failed write
    zip_error_t zerr{};
};

zip_int64_t FdSink(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<TFdSink*>(state);
    switch (cmd) {
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = 0; // an empty file: nothing to read
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
        return 0;
    case ZIP_SOURCE_READ:
        return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
        s->pos = s->end = 0;
        if (::ftruncate(s->fd, 0) != 0 && errno != EINVAL) {
            s->error = errno;
            zip_error_set(&s->zerr, ZIP_ER_WRITE, errno);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_WRITE: {
        const char* p = static_cast<const char*>(data);
        size_t left = static_cast<size_t>(len);
        while (left > 0) {
            const ssize_t n = ::pwrite(s->fd, p, left, s->pos);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                s->error = n < 0 ? errno : ENOSPC;
                zip_error_set(&s->zerr, ZIP_ER_WRITE, s->error);
                return -1;
            }
            p += n;
            left -= static_cast<size_t>(n);
            s->pos += n;
        }
        s->end = std::max(s->end, s->pos);
        return static_cast<zip_int64_t>(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t to = zip_source_seek_compute_offset(
            static_cast<zip_uint64_t>(s->pos), static_cast<zip_uint64_t>(s->end), data, len, &s->zerr);
        if (to < 0) return -1;
        s->pos = static_cast<off_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(s->pos);
    case ZIP_SOURCE_SEEK:
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->zerr, data, len);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE,
            ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    default:
        zip_error_set(&s->zerr, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The workbook written to `fd`, an open, empty file; the caller flushes and names it.
bool WriteWorkbook(const TExportTable& table, int fd, std::string& error, const TXlsxOptions& options) {
    error.clear();
    if (Refused(table, options, error)) return false;

    TFdSink sink;
    sink.fd = fd;
    zip_error_init(&sink.zerr);
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* archiveSource = zip_source_function_create(FdSink, &sink, &err);
    zip_t* za =
        archiveSource ? zip_open_from_source(archiveSource, ZIP_CREATE | ZIP_TRUNCATE, &err) : nullptr;
    if (!za) {
        error = zip_error_strerror(&err);
        if (archiveSource) zip_source_free(archiveSource);
        zip_error_fini(&err);
        zip_error_fini(&sink.zerr);
        return false;
    }

    TSharedStrings strings;
    TSheetWriter sheet(table, options, strings);
    TStringsWriter shared(strings);
    const std::string made = W3cTime(options.Created ? options.Created : std::time(nullptr));
    std::string titleStore;
    const std::string title(XmlSafeText(table.Title, titleStore));
    // Kept alive until the archive is closed: libzip reads its sources then.
    const std::string texts[] = {kContentTypes,        kRootRels,
                                 CoreXml(title, made), WorkbookXml(SheetName(title)),
                                 kWorkbookRels,        StylesXml(table)};
    const char* const names[] = {"[Content_Types].xml",        "_rels/.rels",
                                 "docProps/core.xml",          "xl/workbook.xml",
                                 "xl/_rels/workbook.xml.rels", "xl/styles.xml"};
    bool ok = true;
    const auto add = [&](const char* name, zip_source_t* src) {
        if (!ok) {
            zip_source_free(src);
            return;
        }
        const zip_int64_t index = src ? zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (src) zip_source_free(src);
            ok = false;
            return;
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel);
    };
    for (size_t i = 0; i < std::size(texts); ++i)
        add(names[i], zip_source_buffer(za, texts[i].data(), texts[i].size(), 0));
    // The sheet before the shared strings: libzip reads the sources in order, and the sheet names
    // the strings as it is made.
    add("xl/worksheets/sheet1.xml", zip_source_function(za, GeneratedPart<TSheetWriter>, &sheet));
    add("xl/sharedStrings.xml", zip_source_function(za, GeneratedPart<TStringsWriter>, &shared));
    if (!ok) {
        error = zip_strerror(za);
        zip_discard(za);
    } else if (zip_close(za) != 0) {
        // The system's reason where a write failed (a full disk above all).
        error = sink.error != 0 ? std::system_category().message(sink.error) : std::string(zip_strerror(za));
        zip_discard(za);
        ok = false;
    }
    zip_error_fini(&err);
    zip_error_fini(&sink.zerr);
    return ok;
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

bool WriteXlsxFile(const TExportTable& table, TNewFile& file, std::string& error,
                   const TXlsxOptions& options) {
    if (!file.IsOpen()) {
        error = std::system_category().message(EBADF);
        return false;
    }
    return WriteWorkbook(table, file.Fd(), error, options);
}
