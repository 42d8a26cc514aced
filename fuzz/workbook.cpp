// The workbook an export writes, for a table built from the input's bytes (captions, texts,
// numbers, dates and blanks, in any mix): the file is a zip whose every XML part is well-formed XML
// 1.0, and the first sheet holds every cell as the table does: texts whole (a character XML cannot
// carry as U+FFFD), finite numbers and dates by value, blanks and non-finite numbers empty. A table
// with a NUL in a text is refused before anything is written.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <zip.h>

#include "FuzzBytes.h"
#include "FuzzCheck.h"
#include "rtl/Utf8.h"
#include "zn/ExportTable.h"

namespace fs = std::filesystem;

namespace {

// Turns the fuzzer's bytes into texts for the table. Awkward pieces are drawn from a list, so that
// short inputs reach escapes, line ends and characters XML refuses without having to spell them
// out byte by byte.
struct TBytes : TFuzzBytes {
    std::string Text() {
        const char* const pieces[] = {
            "a",    "账套", " ",    "_x0041_",     "<&>'\"", "\t", "\x01", "\xEF\xBF\xBF", "\xF0\x9F\x98\x80",
            "=1+1", "\r\n", "\x7F", "\xEF\xBF\xBE"};
        std::string s;
        // Up to four pieces, so an empty text is common too.
        for (int i = 0, n = Next() % 5; i < n; ++i) {
            const uint8_t b = Next();
            // Tested before the odd values, since 0xFF is odd itself. An odd byte picks from the
            // list (7 gives index 3, "_x0041_"), an even one gives a character from 0x20 to 0x7F
            // (0x42 gives 33 + 0x20, "A").
            if (b == 0xFF)
                s += '\0';
            else if (b % 2)
                s += pieces[b / 2 % std::size(pieces)];
            else
                s += static_cast<char>(b / 2 % 0x60 + 0x20);
        }
        return Utf8Sanitize(s);
    }
};

// The text as the workbook must hold it: each character XML 1.0 refuses becomes U+FFFD.
std::string Carried(const std::string& text) {
    // Expects valid UTF-8: the continuation bytes are decoded without a check, and no upper limit
    // is tested.
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t next = Utf8NextCharPos(text, i);
        const std::string_view ch(text.data() + i, next - i);
        uint32_t c = static_cast<unsigned char>(ch[0]);
        if (ch.size() > 1) {
            // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
            // for four. EF BF BF starts as 0xF, grows to 0x3FF and then 0xFFFF, which is refused
            // below.
            c &= 0x7F >> ch.size();
            for (size_t k = 1; k < ch.size(); ++k)
                c = c << 6 | (static_cast<unsigned char>(ch[k]) & 0x3F);
        }
        const bool xml = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
        out += xml ? std::string(ch) : std::string("\xEF\xBF\xBD");
        i = next;
    }
    return out;
}

bool IsXml10Part(const std::string& text) {
    // Validity comes first because Carried decodes without checking. Text that Carried leaves
    // unchanged holds no refused character; a U+FFFD already there maps to itself.
    return Utf8IsValid(text) && Carried(text) == text;
}

// What a reader of the format finds: every part of the zip, and the first sheet's cell texts by
// reference (a shared or inline string's text with the format's "_xHHHH_" escapes read, a number's
// text as written).
struct TBook {
    std::map<std::string, std::string> parts;
    std::map<std::string, std::string> cells;
    // An absent cell and an empty one both answer an empty string, so a blank may be left out of
    // the sheet or written without a value.
    std::string Text(const std::string& ref) const {
        const auto it = cells.find(ref);
        return it == cells.end() ? std::string() : it->second;
    }
};

// Reads in one pass and never rescans what it decoded: "_x005F_x0041_" gives "_" and goes on at
// "x0041_", so the result is the literal "_x0041_", not "A".
std::string Unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.substr(i, 2) == "_x" && i + 7 <= text.size() && text[i + 6] == '_') {
            const std::string hex(text.substr(i + 2, 4));
            // strtoul alone would also take a sign, a space or "0x", so all four characters must
            // be hex digits; otherwise the underscore is copied as plain text.
            if (hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                Utf8Append(out, static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
                i += 7;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// The text of a string item: its t, or the t of each of its runs.
std::string ItemText(const pugi::xml_node& item) {
    // Escapes are read within one t at a time, so one split between two runs stays literal.
    if (pugi::xml_node t = item.child("t")) return Unescaped(t.text().get());
    std::string out;
    for (pugi::xml_node r : item.children("r"))
        out += Unescaped(r.child("t").text().get());
    return out;
}

// Loads all entries into memory first, then resolves the shared strings, then the cells that refer
// to them by index. Failures answer nothing and set `error`. Whether the parts are well-formed is
// left to the caller.
std::optional<TBook> ReadBook(const std::string& path, std::string& error) {
    int zerr = 0;
    // ZIP_CHECKCONS has libzip compare the archive's headers with each other and refuse one that
    // is inconsistent.
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!z) {
        error = "not a zip (" + std::to_string(zerr) + ")";
        return std::nullopt;
    }
    TBook book;
    for (zip_int64_t i = 0, n = zip_get_num_entries(z, 0); i < n; ++i) {
        zip_stat_t st;
        // The stat comes first because the read below needs the unpacked size; a failure of either
        // call ends in the same null.
        zip_file_t* f = zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0
                            ? zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0)
                            : nullptr;
        if (!f) {
            zip_close(z);
            error = "an entry cannot be read";
            return std::nullopt;
        }
        std::string data(st.size, '\0');
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
            zip_close(z);
            error = std::string("the entry ") + st.name + " is cut short";
            return std::nullopt;
        }
        book.parts[st.name] = std::move(data);
    }
    zip_close(z);
    std::vector<std::string> shared;
    pugi::xml_document strings, sheet;
    // Optional, since a workbook may hold its texts inline.
    if (book.parts.count("xl/sharedStrings.xml")) {
        const std::string& part = book.parts["xl/sharedStrings.xml"];
        // By default pugixml drops text that is whitespace alone, and a cell holding " " or a tab
        // would read back empty. It still turns a raw CR LF into LF, so a carriage return survives
        // only if the writer escaped it.
        strings.load_buffer(part.data(), part.size(), pugi::parse_default | pugi::parse_ws_pcdata);
        for (pugi::xml_node si : strings.child("sst").children("si"))
            shared.push_back(ItemText(si));
    }
    if (!book.parts.count("xl/worksheets/sheet1.xml")) {
        error = "no first sheet";
        return std::nullopt;
    }
    const std::string& part = book.parts["xl/worksheets/sheet1.xml"];
    sheet.load_buffer(part.data(), part.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    for (pugi::xml_node row : sheet.child("worksheet").child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            const std::string type = c.attribute("t").value();
            std::string text;
            if (type == "s") {
                const size_t index = c.child("v").text().as_uint();
                // A dangling index becomes a visible marker rather than an empty text, which could
                // pass for an empty cell.
                text = index < shared.size() ? shared[index] : "(no shared string)";
            } else if (type == "inlineStr") {
                text = ItemText(c.child("is"));
            } else {
                // Numbers and dates stay as written; the caller converts them.
                text = c.child("v").text().get();
            }
            book.cells[c.attribute("r").value()] = text;
        }
    return book;
}

// `column` counts from 0 and `row` from 1: (1, 3) is "B3". One letter reaches column 25 at most.
std::string CellRef(size_t column, size_t row) {
    return std::string(1, static_cast<char>('A' + column)) + std::to_string(row);
}

// A private folder of the run, removed at its end; each input's workbook is removed after it.
struct TScratch {
    fs::path folder;
    TScratch() {
        std::string pattern = (fs::temp_directory_path() / "zn-fuzz-workbook-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer itself, so `pattern` holds the real name only
        // after the call.
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = pattern;
    }
    ~TScratch() {
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the process.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

} // namespace

// The order of the reads is the input format: title, column count, captions with their flags, row
// count, cells. Moving one changes what every saved input means.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made at the first input and shared by all later ones, until the process exits normally.
    static const TScratch scratch;
    TBytes in{{std::string_view(reinterpret_cast<const char*>(data), size)}};
    TExportTable table;
    table.Title = in.Text();
    const size_t columns = 1 + in.Next() % 4;
    for (size_t c = 0; c < columns; ++c) {
        TExportColumn column;
        column.Caption = in.Text();
        column.DateTime = in.Next() & 1;
        table.Columns.push_back(column);
    }
    // The title stands in no cell here (no title row), so only captions and texts must be whole.
    bool nul = false;
    for (const TExportColumn& c : table.Columns)
        nul = nul || c.Caption.find('\0') != std::string::npos;
    for (size_t r = 0, rows = in.Next() % 6; r < rows; ++r) {
        std::vector<TExportCell> row;
        for (size_t c = 0; c < columns; ++c) {
            // Two of the five values give a text, so texts come up more often than the other
            // kinds.
            const uint8_t kind = in.Next() % 5;
            if (kind == 0) {
                row.push_back(TExportCell::Blank());
            } else if (kind == 1 || kind == 2) {
                row.push_back(TExportCell::OfText(in.Text()));
                // Looks at the stored text; a second in.Text() would draw further bytes.
                nul = nul || row.back().Text.find('\0') != std::string::npos;
            } else if (kind == 3) {
                row.push_back(TExportCell::OfNumber(in.Raw<double>()));
            } else {
                // A day from 1900-03-01 to 9999-12-31, at a whole second.
                const double day = 61 + in.Raw<uint32_t>() % (2958465 - 61 + 1);
                // A remainder of 43200 adds 0.5, noon. The fraction stays below 1, so the last day
                // is never passed.
                row.push_back(TExportCell::OfDate(day + (in.Raw<uint32_t>() % 86400) / 86400.0));
            }
        }
        table.Rows.push_back(std::move(row));
    }

    const std::string path = (scratch.folder / "book.xlsx").string();
    std::error_code ignored;
    // A leftover file would make the check for a refused table fail wrongly.
    fs::remove(path, ignored);
    // Removes the workbook on every return, the early one for a refused table included. It holds
    // `path` by reference, so it must be declared after it.
    struct TRemove {
        const std::string& path;
        ~TRemove() {
            std::error_code none;
            fs::remove(path, none);
        }
    } remove{path};
    TXlsxOptions options;
    // Without a title row the captions stand in row 1 and the data starts in row 2, which the
    // references below rely on.
    options.TitleRow = false;
    // Fixed rather than taken from the clock, so that it does not vary between runs of one input.
    options.Created = 1323648000;
    std::string error;
    const bool written = WriteXlsxFile(table, path, error, options);
    if (nul) {
        FUZZ_CHECK(!written && !fs::exists(path), "a table with NUL in a text was written");
        return 0;
    }
    FUZZ_CHECK(written, "the table could not be written: " + error);
    const std::optional<TBook> book = ReadBook(path, error);
    FUZZ_CHECK(book, "the workbook cannot be read: " + error);
    for (const auto& [name, part] : book->parts) {
        // The .rels parts are XML as well, under another extension.
        if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
        pugi::xml_document doc;
        FUZZ_CHECK(doc.load_buffer(part.data(), part.size()), "the part " + name + " is not well-formed XML");
        // pugixml accepts raw control characters and does not validate UTF-8, so a part that
        // parses can still break XML 1.0.
        FUZZ_CHECK(IsXml10Part(part), "the part " + name + " holds what is not XML 1.0 text");
    }
    for (size_t c = 0; c < columns; ++c)
        FUZZ_CHECK(book->Text(CellRef(c, 1)) == Carried(table.Columns[c].Caption),
                   "the caption of column " + std::to_string(c + 1) + " reads back as " +
                       book->Text(CellRef(c, 1)));
    for (size_t r = 0; r < table.Rows.size(); ++r)
        for (size_t c = 0; c < columns; ++c) {
            const TExportCell& cell = table.Rows[r][c];
            // The first data row, r = 0, is sheet row 2, below the captions.
            const std::string ref = CellRef(c, r + 2);
            const std::string got = book->Text(ref);
            switch (cell.Kind) {
            case TExportCellKind::Text:
                FUZZ_CHECK(got == Carried(cell.Text), ref + " holds " + got + " for " + cell.Text);
                break;
            case TExportCellKind::Number:
                // Finite numbers must come back exactly, so the writer has to give enough digits.
                // The test for empty matters because strtod reads an empty text as 0, which would
                // pass for a stored 0.
                if (!std::isfinite(cell.Number))
                    FUZZ_CHECK(got.empty(), ref + " holds " + got + " for a number that is not finite");
                else
                    FUZZ_CHECK(!got.empty() && std::strtod(got.c_str(), nullptr) == cell.Number,
                               ref + " holds " + got + " for a number");
                break;
            case TExportCellKind::Date:
                // 1e-8 of a day is just under a millisecond, while one second is about 1.16e-5:
                // rounding in the fraction passes, a date one second off does not.
                FUZZ_CHECK(!got.empty() && std::fabs(std::strtod(got.c_str(), nullptr) - cell.Number) < 1e-8,
                           ref + " holds " + got + " for a date");
                break;
            case TExportCellKind::Blank:
                FUZZ_CHECK(got.empty(), ref + " holds " + got + " for a blank");
                break;
            }
        }
    return 0;
}
