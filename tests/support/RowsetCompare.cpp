// Comparing the product's rowset reader with the reference, for the differential test and fuzz target.
#include <cstring>

#include "data/RowsetReference.h"
#include "data/RowsetXml.h"

namespace {

// Reads one XML text with two readers and describes the first difference, an empty string meaning
// agreement. ReadersDisagree first settles refusals and absent rowsets, then RecordsetDifference
// compares columns, row counts and cells. Cell turns each value into text that includes its type
// code, so equal-looking values of different types still differ.
std::string Cell(const Recordset& rs, int row, int field) {
    if (rs.IsNullAt(row, field)) return "null";
    const Variant v = rs.ValueAt(row, field);
    std::string text = std::to_string(v.VarType()) + ":" + rs.TextAt(row, field);
    // Text can round a double, so the exact bits are added; they also tell -0.0 from 0.0.
    if (v.VarType() == varDouble || v.VarType() == varSingle || v.VarType() == varDate) {
        const double d = v.ToDouble();
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        text += ":" + std::to_string(bits);
    }
    return text;
}

} // namespace

std::string RecordsetDifference(const Recordset& a, const Recordset& b) {
    // Counts are compared before contents, because the loops index both recordsets by the first
    // one's counts.
    if (a.FieldCount() != b.FieldCount())
        return std::to_string(a.FieldCount()) + " columns against " + std::to_string(b.FieldCount());
    for (int f = 0; f < a.FieldCount(); ++f) {
        const RecordsetField &x = a.Field(f), &y = b.Field(f);
        if (x.name != y.name || x.type != y.type || x.definedSize != y.definedSize ||
            x.precision != y.precision || x.numericScale != y.numericScale || x.attributes != y.attributes ||
            x.hidden != y.hidden || x.keyColumn != y.keyColumn || x.autoIncrement != y.autoIncrement ||
            x.baseCatalog != y.baseCatalog || x.baseTable != y.baseTable || x.baseColumn != y.baseColumn)
            return "column " + std::to_string(f + 1) + " ('" + x.name + "', '" + y.name + "') differs";
    }
    if (a.RecordCount() != b.RecordCount())
        return std::to_string(a.RecordCount()) + " rows against " + std::to_string(b.RecordCount());
    for (int r = 0; r < a.RecordCount(); ++r)
        for (int f = 0; f < a.FieldCount(); ++f) {
            const std::string x = Cell(a, r, f), y = Cell(b, r, f);
            if (x != y)
                return "row " + std::to_string(r + 1) + ", column '" + a.Field(f).name + "': " + x +
                       " against " + y;
        }
    return {};
}

std::string ReadersDisagree(std::string_view xml, RecordsetPtr* product) {
    RecordsetPtr mine, reference;
    std::string mineError, referenceError;
    // Only ERowsetError counts as a refusal; other exceptions reach the caller.
    try {
        mine = ReadRowsetXml(xml);
    } catch (const ERowsetError& e) {
        mineError = e.what();
    }
    try {
        reference = ReadRowsetXmlReference(xml);
    } catch (const ERowsetError& e) {
        referenceError = e.what();
    }
    // Handed over before any comparison, so the caller gets it even on disagreement; it is null
    // when the reader refused the text.
    if (product) *product = mine;
    if (!mineError.empty() || !referenceError.empty()) {
        // Two refusals agree even if their messages differ.
        if (!mineError.empty() && !referenceError.empty()) return {};
        return mineError.empty() ? "only the reference refuses it: " + referenceError
                                 : "only the reader refuses it: " + mineError;
    }
    // Null without an error means the text held no rowset.
    if (!mine || !reference) {
        if (!mine && !reference) return {};
        return mine ? "only the reference finds no rowset" : "only the reader finds no rowset";
    }
    return RecordsetDifference(*mine, *reference);
}
