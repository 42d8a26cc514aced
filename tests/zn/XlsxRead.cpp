// Reading a workbook back: zip entries through libzip, shared strings, cell types and the built-in
// and custom number formats of each cell.
#include "XlsxRead.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <pugixml.hpp>
#include <zip.h>

#include "rtl/Utf8.h"

namespace {
std::optional<std::string> ReadEntry(zip_t* z, const char* name) {
    zip_stat_t st;
    // The size found here sets the buffer length, and a read that yields any other count is
    // treated as a missing entry, so callers never get a truncated part.
    if (zip_stat(z, name, 0, &st) != 0) return std::nullopt;
    zip_file_t* f = zip_fopen(z, name, 0);
    if (!f) return std::nullopt;
    std::string data(static_cast<size_t>(st.size), '\0');
    const zip_int64_t n = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return std::nullopt;
    return data;
}

// Excel's escape of a character in a text: "_x" four hex digits "_".
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_' &&
            std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                        s.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
            Utf8Append(out, static_cast<char32_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16)));
            i += 6;
            continue;
        }
        out += s[i];
    }
    return out;
}

std::string BuiltinFormat(int id) {
    switch (id) {
    case 0:
        return "General";
    case 14:
        return "m/d/yyyy";
    default:
        // An id without a known code stays recognisable in a failed comparison: 9 gives
        // "builtin:9".
        return "builtin:" + std::to_string(id);
    }
}
} // namespace

std::optional<XlsxWorkbook> ReadXlsx(const std::string& path, std::string& error) {
    int zerr = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!z) {
        error = "not a zip file (" + std::to_string(zerr) + ")";
        return std::nullopt;
    }
    const auto sheet = ReadEntry(z, "xl/worksheets/sheet1.xml");
    const auto workbook = ReadEntry(z, "xl/workbook.xml");
    const auto types = ReadEntry(z, "[Content_Types].xml");
    const auto shared = ReadEntry(z, "xl/sharedStrings.xml");
    const auto styles = ReadEntry(z, "xl/styles.xml");
    const auto core = ReadEntry(z, "docProps/core.xml");
    std::map<std::string, std::string> parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        if (const auto part = name ? ReadEntry(z, name) : std::nullopt) parts[name] = *part;
    }
    zip_close(z);
    if (!sheet || !workbook || !types) {
        error = "the zip holds no workbook with a first sheet";
        return std::nullopt;
    }
    pugi::xml_document wbDoc, sheetDoc, ssDoc, stDoc;
    if (!wbDoc.load_string(workbook->c_str()) || !sheetDoc.load_string(sheet->c_str())) {
        error = "workbook or sheet XML does not parse";
        return std::nullopt;
    }
    std::vector<std::string> strings;
    if (shared) {
        if (!ssDoc.load_string(shared->c_str())) {
            error = "shared strings do not parse";
            return std::nullopt;
        }
        for (pugi::xml_node si : ssDoc.document_element().children("si")) {
            std::string text;
            for (const pugi::xpath_node& t : si.select_nodes(".//t"))
                text += t.node().child_value();
            strings.push_back(Unescape(text));
        }
    }
    std::map<int, std::string> customFormats;
    std::vector<int> xfFormat;
    if (styles && stDoc.load_string(styles->c_str())) {
        for (pugi::xml_node f : stDoc.document_element().child("numFmts").children("numFmt"))
            customFormats[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
        for (pugi::xml_node xf : stDoc.document_element().child("cellXfs").children("xf"))
            xfFormat.push_back(xf.attribute("numFmtId").as_int());
    }
    XlsxWorkbook result;
    result.SheetXml = *sheet;
    result.Parts = std::move(parts);
    result.SheetName = wbDoc.document_element().child("sheets").child("sheet").attribute("name").value();
    pugi::xml_document coreDoc;
    if (core && coreDoc.load_string(core->c_str())) {
        result.Title = coreDoc.document_element().child("dc:title").child_value();
        result.Created = coreDoc.document_element().child("dcterms:created").child_value();
    }
    const pugi::xml_node ws = sheetDoc.document_element();
    for (pugi::xml_node row : ws.child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            XlsxCell cell;
            cell.Type = c.attribute("t").value();
            const std::string v = c.child("v").child_value();
            if (cell.Type == "s") {
                const size_t i = static_cast<size_t>(std::stoul(v));
                if (i >= strings.size()) {
                    error = "shared string index out of range";
                    return std::nullopt;
                }
                cell.Value = strings[i];
            } else if (cell.Type == "inlineStr") {
                cell.Value = Unescape(c.child("is").child("t").child_value());
            } else {
                cell.Value = v;
            }
            const size_t s = c.attribute("s").as_uint(0);
            const int fmt = s < xfFormat.size() ? xfFormat[s] : 0;
            const auto cf = customFormats.find(fmt);
            cell.NumFormat = cf != customFormats.end() ? cf->second : BuiltinFormat(fmt);
            result.Cells[c.attribute("r").value()] = cell;
        }
    for (pugi::xml_node m : ws.child("mergeCells").children("mergeCell")) {
        if (!result.MergedRanges.empty()) result.MergedRanges += ';';
        result.MergedRanges += m.attribute("ref").value();
    }
    return result;
}
