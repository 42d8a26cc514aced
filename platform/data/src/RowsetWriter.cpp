// Writing a recordset in the rowset format: the schema with each column's type, length and precision,
// then the rows as escaped attributes, with aliases for names that cannot be attributes.
#include <algorithm>
#include <charconv>
#include <cmath>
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

// Attribute text in single quotes (checked by CheckText). Tab, line feed and carriage return go as
// character references so that attribute normalisation on reading does not turn them into blanks.
void AppendEscaped(std::string& out, std::string_view text) {
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) {
                static const char kHex[] = "0123456789ABCDEF";
                out += "&#x";
                if (static_cast<unsigned char>(ch) >= 16) out += kHex[static_cast<unsigned char>(ch) >> 4];
                out += kHex[static_cast<unsigned char>(ch) & 15];
                out += ';';
            } else {
                out += ch;
            }
        }
    }
}

void AppendAttr(std::string& out, std::string_view name, std::string_view value) {
    CheckText(value, [&] { return "The schema's " + std::string(name) + " '" + Utf8Sanitize(value) + "'"; });
    out += ' ';
    out += name;
    out += "='";
    AppendEscaped(out, value);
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

void AppendInt(std::string& out, int64_t v) {
    char buf[24];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ptr);
}

void AppendCell(std::string& out, const Column& c, uint32_t row, const RecordsetField& field,
                size_t position) {
    switch (c.kind) {
    case Kind::Int:
        if (c.type == adUnsignedBigInt) {
            char buf[24];
            auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(c.ints[row]));
            out.append(buf, ptr);
        } else {
            AppendInt(out, c.ints[row]);
        }
        break;
    case Kind::Double:
        // The reader takes no infinity or NaN: better no document than one that cannot be read.
        if (!std::isfinite(c.dbls[row]))
            ThrowRecordset("The value of column '" + field.name + "' in row " + std::to_string(position + 1) +
                           " is not a finite number");
        if (c.type == adSingle) {
            char buf[32];
            auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<float>(c.dbls[row]));
            out.append(buf, ptr);
        } else {
            char buf[32];
            auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, c.dbls[row]);
            out.append(buf, ptr);
        }
        break;
    case Kind::Currency:
        out += Currency{c.ints[row]}.ToString();
        break;
    case Kind::Decimal:
        out += c.decs[row].ToString();
        break;
    case Kind::Bool:
        out += c.ints[row] ? "True" : "False";
        break;
    case Kind::Date:
        if (c.type == adDBDate)
            AppendIsoDate(out, c.dbls[row]);
        else if (c.type == adDBTime)
            AppendIsoTime(out, c.dbls[row]);
        else
            AppendIsoDateTime(out, c.dbls[row]);
        break;
    case Kind::String: {
        const std::string_view text = c.Str(row);
        // Most texts are printable ASCII without a character to escape: they go as they are.
        if (std::all_of(text.begin(), text.end(), [](char ch) {
                return ch >= 0x20 && ch < 0x7F && ch != '&' && ch != '<' && ch != '>' && ch != '\'' &&
                       ch != '"';
            })) {
            out += text;
            break;
        }
        CheckText(text, [&] {
            return "The value of column '" + field.name + "' in row " + std::to_string(position + 1);
        });
        AppendEscaped(out, text);
        break;
    }
    case Kind::Bytes:
        out += FormatHex(c.Str(row));
        break;
    }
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
    // What stands before each value: a blank, the name, "='".
    std::vector<std::string> opening(n);
    for (size_t i = 0; i < n; ++i)
        opening[i] = " " + aliases[i] + "='";
    const size_t rowsStart = out.size();
    for (size_t position = 0; position < order.size(); ++position) {
        if (position == kSampleRows) {
            const size_t perRow = (out.size() - rowsStart) / kSampleRows + 1;
            const size_t left = order.size() - position;
            out.reserve(out.size() + perRow * left + perRow * left / 32 + 64);
        }
        const uint32_t row = order[position];
        out += "\t<z:row";
        for (size_t i = 0; i < n; ++i) {
            const Column& c = store.columns[i];
            if (c.nulls[row]) continue; // a missing attribute reads back as null
            out += opening[i];
            AppendCell(out, c, row, store.fields[i], position);
            out += '\'';
        }
        out += "/>\n";
    }
    out += "</rs:data>\n</xml>\n";
    return out;
}
