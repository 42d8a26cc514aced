// Writing a recordset in the rowset format: the schema with each column's type, length and precision,
// then the rows as escaped attributes, with aliases for names that cannot be attributes.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "data/RowsetXml.h"
#include "RecordsetAccess.h"
#include "RecordStore.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"

using namespace data_internal;

namespace {

// A text that XML cannot carry (control characters other than tab, line feed and carriage return;
// malformed UTF-8) is refused: a conforming reader would refuse the document, and there is no form
// that keeps the value whole.
// `what` names the text for the message, only when it is needed.
template <class What> void CheckText(std::string_view text, What&& what) {
    const size_t bad = Utf8FindNonXmlChar(text);
    if (bad != std::string_view::npos)
        ThrowRecordset(what() + " holds " + Utf8DescribeNonXmlChar(text, bad) + " at byte " +
                       std::to_string(bad) + ", which XML cannot carry");
}

char* PutEscaped(char* out, std::string_view text);

void AppendAttr(std::string& out, std::string_view name, std::string_view value) {
    CheckText(value, [&] { return "The schema's " + std::string(name) + " '" + Utf8Sanitize(value) + "'"; });
    out += ' ';
    out += name;
    out += "='";
    std::string escaped(value.size() * 6, '\0');
    out.append(escaped.data(), PutEscaped(escaped.data(), value));
    out += '\'';
}

// A name that may stand as an attribute name: letters, digits, '_', '-', '.' and any non-ASCII
// character, not starting with a digit, '-' or '.', and not reserved by XML.
bool IsXmlName(std::string_view name) {
    if (name.empty()) return false;
    auto start = [](unsigned char c) {
        return c >= 0x80 || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    auto rest = [&](unsigned char c) { return start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    if (!start(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name.substr(1))
        if (!rest(static_cast<unsigned char>(c))) return false;
    return !StartsText("xml", name);
}

const char* DbTypeOf(int type) {
    switch (type) {
    case adCurrency:
        return "currency";
    case adNumeric:
        return "numeric";
    case adDecimal:
        return "decimal";
    case adVarNumeric:
        return "varnumeric";
    case adDate:
        return "variantdate";
    case adDBTimeStamp:
        return "timestamp";
    case adChar:
    case adVarChar:
    case adLongVarChar:
        return "str";
    case adBSTR:
        return "bstr";
    case adVariant:
        return "variant";
    default:
        return nullptr;
    }
}

bool WritesFixedLength(const RecordsetField& f) {
    return TypeTellsLength(f.type) ? IsFixedLengthType(f.type) : (f.attributes & adFldFixed) != 0;
}

bool WritesLong(const RecordsetField& f) {
    return TypeTellsLength(f.type) ? IsLongType(f.type) : f.IsLong();
}

// Bytes that an attribute value in single quotes carries as they are: printable ASCII other than
// the markup characters. Most texts are nothing else and are copied whole.
constexpr std::array<bool, 256> kPlainAttrBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
        plain[static_cast<size_t>(c)] = c != '&' && c != '<' && c != '>' && c != '\'' && c != '"';
    return plain;
}();

bool IsPlainAttrText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char ch) { return kPlainAttrBytes[static_cast<unsigned char>(ch)]; });
}

// The most a cell of a fixed-width kind writes (CellBound gives the room of the others).
constexpr size_t kMaxNumberChars = 64;

// The room a text or bytes cell needs.
size_t CellBound(const Column& c, uint32_t row) {
    return c.strs[row].length * (c.kind == Kind::String ? size_t{6} : size_t{2});
}

template <class T> char* PutNumber(char* out, T value) {
    return std::to_chars(out, out + kMaxNumberChars, value).ptr;
}

char* PutText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Attribute text in single quotes (checked by CheckText). Tab, line feed and carriage return go as
// character references so that attribute normalisation on reading does not turn them into blanks.
char* PutEscaped(char* out, std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (char ch : text) {
        switch (ch) {
        case '&':
            out = PutText(out, "&amp;");
            break;
        case '<':
            out = PutText(out, "&lt;");
            break;
        case '>':
            out = PutText(out, "&gt;");
            break;
        case '\'':
            out = PutText(out, "&apos;");
            break;
        case '"':
            out = PutText(out, "&quot;");
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) {
                out = PutText(out, "&#x");
                if (static_cast<unsigned char>(ch) >= 16) *out++ = kHex[static_cast<unsigned char>(ch) >> 4];
                *out++ = kHex[static_cast<unsigned char>(ch) & 15];
                *out++ = ';';
            } else {
                *out++ = ch;
            }
        }
    }
    return out;
}

// One cell's value at `out`, which has room for it; returns the end. A text writes at most six bytes
// a byte ("&quot;", "&#x1F;"), bytes two hex digits each.
char* PutCell(char* out, const Column& c, uint32_t row, const RecordsetField& field, size_t position) {
    switch (c.kind) {
    case Kind::Int:
        if (c.type == adUnsignedBigInt) return PutNumber(out, static_cast<uint64_t>(c.ints[row]));
        return PutNumber(out, c.ints[row]);
    case Kind::Double:
        // The reader takes no infinity or NaN: better no document than one that cannot be read.
        if (!std::isfinite(c.dbls[row]))
            ThrowRecordset("The value of column '" + field.name + "' in row " + std::to_string(position + 1) +
                           " is not a finite number");
        if (c.type == adSingle) return PutNumber(out, static_cast<float>(c.dbls[row]));
        return PutNumber(out, c.dbls[row]);
    case Kind::Currency:
        return PutText(out, Currency{c.ints[row]}.ToString());
    case Kind::Decimal:
        return PutText(out, c.decs[row].ToString());
    case Kind::Bool:
        return PutText(out, c.ints[row] ? "True" : "False");
    case Kind::Date:
        if (c.type == adDBDate) return PutIsoDate(out, c.dbls[row]);
        if (c.type == adDBTime) return PutIsoTime(out, c.dbls[row]);
        return PutIsoDateTime(out, c.dbls[row]);
    case Kind::String: {
        const std::string_view text = c.Str(row);
        if (IsPlainAttrText(text)) return PutText(out, text);
        CheckText(text, [&] {
            return "The value of column '" + field.name + "' in row " + std::to_string(position + 1);
        });
        return PutEscaped(out, text);
    }
    case Kind::Bytes: {
        static const char kHex[] = "0123456789ABCDEF";
        for (unsigned char ch : c.Str(row)) {
            *out++ = kHex[ch >> 4];
            *out++ = kHex[ch & 15];
        }
        return out;
    }
    }
    return out;
}

} // namespace

std::string WriteRowsetXml(const Recordset& rs) {
    const std::vector<uint32_t>& order = RecordsetAccess::Order(rs);
    const RecordStore& store = RecordsetAccess::Store(rs);
    const size_t n = store.fields.size();

    // Rows use an alias where the real name cannot stand as an attribute name.
    std::vector<std::string> aliases(n);
    std::unordered_set<std::string> used;
    for (size_t i = 0; i < n; ++i) {
        const std::string& name = store.fields[i].name;
        if (IsXmlName(name) && used.insert(name).second) aliases[i] = name;
    }
    for (size_t i = 0; i < n; ++i) {
        if (!aliases[i].empty()) continue;
        for (int k = static_cast<int>(i);; ++k) {
            std::string candidate = "c" + std::to_string(k);
            if (used.insert(candidate).second) {
                aliases[i] = candidate;
                break;
            }
        }
    }

    // Room for the schema and a few rows; after them, for all rows at about the size the first took,
    // so that a long list's text is made once rather than grown (and held twice) in doubling steps.
    constexpr size_t kSampleRows = 64;
    std::string out;
    out.reserve(1024 + n * 256 + std::min(order.size(), kSampleRows) * n * 32);
    out += "<xml xmlns:s='";
    out += kRowsetSchemaNs;
    out += "'\n\txmlns:dt='";
    out += kRowsetDataTypeNs;
    out += "'\n\txmlns:rs='";
    out += kRowsetNs;
    out += "'\n\txmlns:z='";
    out += kRowsetRowNs;
    out += "'>\n<s:Schema id='RowsetSchema'>\n\t<s:ElementType name='row' content='eltOnly'>\n";
    for (size_t i = 0; i < n; ++i) {
        const RecordsetField& f = store.fields[i];
        out += "\t\t<s:AttributeType";
        AppendAttr(out, "name", aliases[i]);
        if (aliases[i] != f.name) AppendAttr(out, "rs:name", f.name);
        AppendAttr(out, "rs:number", std::to_string(i + 1));
        if (f.IsNullable()) AppendAttr(out, "rs:nullable", "true");
        if (f.attributes & adFldMayDefer) AppendAttr(out, "rs:maydefer", "true");
        if (f.attributes & adFldUpdatable) AppendAttr(out, "rs:write", "true");
        if (f.attributes & adFldUnknownUpdatable) AppendAttr(out, "rs:writeunknown", "true");
        if (!f.baseCatalog.empty()) AppendAttr(out, "rs:basecatalog", f.baseCatalog);
        if (!f.baseTable.empty()) AppendAttr(out, "rs:basetable", f.baseTable);
        if (!f.baseColumn.empty()) AppendAttr(out, "rs:basecolumn", f.baseColumn);
        if (f.keyColumn) AppendAttr(out, "rs:keycolumn", "true");
        if (f.autoIncrement) AppendAttr(out, "rs:autoincrement", "true");
        if (f.hidden) AppendAttr(out, "rs:hidden", "true");
        out += ">\n\t\t\t<s:datatype";
        AppendAttr(out, "dt:type", TypeNameOf(f.type));
        if (const char* db = DbTypeOf(f.type)) AppendAttr(out, "rs:dbtype", db);
        // A missing length reads as the type's own width, so any other length is written out.
        if (f.definedSize > 0 || f.definedSize != DefaultFieldSize(f.type))
            AppendAttr(out, "dt:maxLength", std::to_string(f.definedSize));
        // A currency column without precision reads as 19, so its 0 is written out.
        if (f.precision > 0 || f.type == adCurrency)
            AppendAttr(out, "rs:precision", std::to_string(f.precision));
        if (f.numericScale != 0 || store.columns[i].kind == Kind::Decimal)
            AppendAttr(out, "rs:scale", std::to_string(f.numericScale));
        if (WritesFixedLength(f)) AppendAttr(out, "rs:fixedlength", "true");
        if (f.IsNullable()) AppendAttr(out, "rs:maybenull", "true");
        if (WritesLong(f)) AppendAttr(out, "rs:long", "true");
        out += "/>\n\t\t</s:AttributeType>\n";
    }
    out += "\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n";
    // What stands before each value: a blank, the name, "='", kept in a slot of fixed width so that
    // it is copied by a fixed-size move (the line has that much room to spare).
    constexpr size_t kSlot = 32;
    std::vector<std::array<char, kSlot>> openingSlots(n);
    std::vector<std::string> openingText(n);
    size_t fixedBound = kSlot;
    std::vector<size_t> sizedColumns; // texts and bytes, whose room depends on the value
    for (size_t i = 0; i < n; ++i) {
        openingText[i] = " " + aliases[i] + "='";
        std::memcpy(openingSlots[i].data(), openingText[i].data(), std::min(kSlot, openingText[i].size()));
        fixedBound += openingText[i].size() + 1;
        const Kind kind = store.columns[i].kind;
        if (kind == Kind::String || kind == Kind::Bytes)
            sizedColumns.push_back(i);
        else
            fixedBound += std::max(kMaxNumberChars, kMaxIsoDateTimeChars);
    }
    // Each row is written into `line` and appended whole: one append a row instead of three a cell.
    // The line has room for the row's longest possible text, worked out before it is written.
    constexpr std::string_view kRowStart = "\t<z:row", kRowEnd = "/>\n";
    fixedBound += kRowStart.size() + kRowEnd.size();
    std::vector<char> line(4096);
    const size_t rowsStart = out.size();
    for (size_t position = 0; position < order.size(); ++position) {
        if (position == kSampleRows) {
            const size_t perRow = (out.size() - rowsStart) / kSampleRows + 1;
            const size_t left = order.size() - position;
            out.reserve(out.size() + perRow * left + perRow * left / 32 + 64);
        }
        const uint32_t row = order[position];
        size_t bound = fixedBound;
        for (size_t i : sizedColumns)
            bound += CellBound(store.columns[i], row);
        if (bound > line.size()) line.resize(bound);
        char* p = PutText(line.data(), kRowStart);
        for (size_t i = 0; i < n; ++i) {
            const Column& c = store.columns[i];
            if (c.nulls[row]) continue; // a missing attribute reads back as null
            const std::string& opening = openingText[i];
            if (opening.size() <= kSlot) {
                std::memcpy(p, openingSlots[i].data(), kSlot);
                p += opening.size();
            } else {
                p = PutText(p, opening);
            }
            p = PutCell(p, c, row, store.fields[i], position);
            *p++ = '\'';
        }
        p = PutText(p, kRowEnd);
        out.append(line.data(), static_cast<size_t>(p - line.data()));
    }
    out += "</rs:data>\n</xml>\n";
    return out;
}
