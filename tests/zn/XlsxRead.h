#pragma once
// Reads back the first sheet of an .xlsx file with libzip and pugixml: enough to check what an
// export wrote (cell texts, numbers and the number format of each cell).
#include <map>
#include <optional>
#include <string>

struct XlsxCell {
    std::string Type;      // the cell's t attribute: "s" shared string, "" number, "str", "b" ...
    std::string Value;     // the text of a string cell, the number text of a number cell
    std::string NumFormat; // the number format code of the cell's style ("General" when none)
};

struct XlsxWorkbook {
    std::map<std::string, XlsxCell> Cells; // by reference, "A1"
    std::string SheetXml;
    std::string MergedRanges; // "A1:C1;..." in document order
    std::string SheetName;    // the first sheet's name in the workbook
    std::string Title;        // the document properties' title and creation time (W3CDTF text)
    std::string Created;
    std::map<std::string, std::string> Parts; // every part of the zip by name, as stored
    bool Has(const std::string& ref) const { return Cells.count(ref) != 0; }
    std::string Text(const std::string& ref) const {
        const auto it = Cells.find(ref);
        return it == Cells.end() ? std::string() : it->second.Value;
    }
};

// nullopt (with `error`) when the file is not a zip holding a workbook with a first sheet. Texts are
// read as Excel reads them: each "_xHHHH_" stands for the character HHHH.
std::optional<XlsxWorkbook> ReadXlsx(const std::string& path, std::string& error);
