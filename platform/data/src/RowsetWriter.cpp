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
    // The offset found here is a zero-based byte position, not a character count, and goes into
    // the message as it is.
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
    // Non-ASCII bytes are accepted without decoding. Malformed UTF-8 is still caught, because an
    // accepted name later goes through AppendAttr as the value of the schema's "name".
    auto start = [](unsigned char c) {
        return c >= 0x80 || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    auto rest = [&](unsigned char c) { return start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    if (!start(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name.substr(1))
        if (!rest(static_cast<unsigned char>(c))) return false;
    return !StartsText("xml", name);
}

// Null means that the field gets no rs:dbtype. The three "str" types share one answer;
// rs:fixedlength marks adChar and rs:long marks adLongVarChar, which keeps them apart from
// adVarChar.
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

// For character and binary types the type alone decides and the field's flag is ignored: an
// adVarChar field with adFldFixed set is still written as variable. Other types follow the flag.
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
constexpr char kHex[] = "0123456789ABCDEF";

char* PutEscaped(char* out, std::string_view text) {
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

// The value of a text cell; `field` and `position` (the row's place) name it in an error.
char* PutString(char* out, std::string_view text, const RecordsetField& field, size_t position) {
    if (IsPlainAttrText(text)) return PutText(out, text);
    CheckText(text, [&] {
        return "The value of column '" + field.name + "' in row " + std::to_string(position + 1);
    });
    return PutEscaped(out, text);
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
    case Kind::String:
        return PutString(out, c.Str(row), field, position);
    case Kind::Bytes: {
        for (unsigned char ch : c.Str(row)) {
            *out++ = kHex[ch >> 4];
            *out++ = kHex[ch & 15];
        }
        return out;
    }
    }
    return out;
}

// Rows use an alias where the real name cannot stand as an attribute name.
std::vector<std::string> Aliases(const RecordStore& store) {
    const size_t n = store.fields.size();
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
    return aliases;
}

// The document up to its first row: the namespaces, the schema, the start of the data section.
void AppendHead(std::string& out, const RecordStore& store, const std::vector<std::string>& aliases) {
    const size_t n = store.fields.size();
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
}

constexpr std::string_view kRowStart = "\t<z:row", kRowEnd = "/>\n", kTail = "</rs:data>\n</xml>\n";

// How rows are written: what stands before each value (a blank, the name, "='", kept in a slot of
// fixed width so that it is copied by a fixed-size move), and the room a row needs.
class RowLayout {
public:
    static constexpr size_t kSlot = 32;

    RowLayout(const RecordStore& store, const std::vector<std::string>& aliases) {
        const size_t n = store.fields.size();
        m_slots.resize(n);
        m_texts.resize(n);
        m_fixedBound = kSlot + kRowStart.size() + kRowEnd.size();
        for (size_t i = 0; i < n; ++i) {
            m_texts[i] = " " + aliases[i] + "='";
            std::memcpy(m_slots[i].data(), m_texts[i].data(), std::min(kSlot, m_texts[i].size()));
            m_fixedBound += m_texts[i].size() + 1;
            const Kind kind = store.columns[i].kind;
            if (kind == Kind::String || kind == Kind::Bytes)
                m_sizedColumns.push_back(i);
            else
                m_fixedBound += std::max(kMaxNumberChars, kMaxIsoDateTimeChars);
        }
    }
    // The room of a row without its texts and bytes, and the columns that hold those.
    size_t FixedBound() const { return m_fixedBound; }
    const std::vector<size_t>& SizedColumns() const { return m_sizedColumns; }
    char* PutOpening(char* p, size_t i) const {
        const std::string& text = m_texts[i];
        if (text.size() > kSlot) return PutText(p, text);
        std::memcpy(p, m_slots[i].data(), kSlot);
        return p + text.size();
    }

private:
    std::vector<std::array<char, kSlot>> m_slots;
    std::vector<std::string> m_texts;
    size_t m_fixedBound;
    std::vector<size_t> m_sizedColumns;
};

// The rows into the document's text: each row is written into a line with room for its longest
// possible text and appended whole (one append a row instead of three a cell). Room for all rows
// is made once, at about the size the first rows took, so that a long list's text is made once
// rather than grown (and held twice) in doubling steps.
class RowSink {
public:
    static constexpr size_t kSampleRows = 64;

    RowSink(std::string& out, size_t rowCount) : m_out(out), m_rowCount(rowCount), m_rowsStart(out.size()) {}
    char* Line(size_t bound) {
        if (bound > m_line.size()) m_line.resize(bound);
        return m_line.data();
    }
    void Add(const char* end) {
        m_out.append(m_line.data(), static_cast<size_t>(end - m_line.data()));
        if (++m_written == kSampleRows && m_rowCount > kSampleRows) {
            const size_t perRow = (m_out.size() - m_rowsStart) / kSampleRows + 1;
            const size_t left = m_rowCount - kSampleRows;
            m_out.reserve(m_out.size() + perRow * left + perRow * left / 32 + kTail.size());
        }
    }

private:
    std::string& m_out;
    size_t m_rowCount;
    size_t m_rowsStart;
    size_t m_written{0};
    std::vector<char> m_line = std::vector<char>(4096);
};

// Room for the schema and a few rows, before the sink makes room for the rest.
void ReserveHead(std::string& out, size_t columns, size_t rows) {
    out.reserve(1024 + columns * 256 + std::min(rows, RowSink::kSampleRows) * columns * 32);
}

} // namespace

std::string WriteRowsetXml(const Recordset& rs) {
    const std::vector<uint32_t>& order = RecordsetAccess::Order(rs);
    const RecordStore& store = RecordsetAccess::Store(rs);
    const size_t n = store.fields.size();
    const std::vector<std::string> aliases = Aliases(store);
    std::string out;
    ReserveHead(out, n, order.size());
    AppendHead(out, store, aliases);
    const RowLayout layout(store, aliases);
    RowSink sink(out, order.size());
    for (size_t position = 0; position < order.size(); ++position) {
        const uint32_t row = order[position];
        size_t bound = layout.FixedBound();
        for (size_t i : layout.SizedColumns())
            bound += CellBound(store.columns[i], row);
        char* p = PutText(sink.Line(bound), kRowStart);
        for (size_t i = 0; i < n; ++i) {
            const Column& c = store.columns[i];
            if (c.nulls[row]) continue; // a missing attribute reads back as null
            p = layout.PutOpening(p, i);
            p = PutCell(p, c, row, store.fields[i], position);
            *p++ = '\'';
        }
        sink.Add(PutText(p, kRowEnd));
    }
    out += kTail;
    return out;
}

// ---- rows kept packed ----

// A packed row: for each column a tag byte, then for an integer its value (zigzag, seven bits a
// byte), for a date its 8 bytes, for a text its length (seven bits a byte) and bytes.
struct TRowsetXmlWriter::Packed {
    enum Tag : uint8_t { Null, Int, Date, Text };

    PodVector<char> bytes;
    std::vector<uint64_t> textTotals; // a column's texts together, bounded as a recordset bounds them
    std::vector<size_t> textColumns;
    int rows{0};

    static char* PutVarint(char* p, uint64_t v) {
        while (v >= 0x80) {
            *p++ = static_cast<char>(v | 0x80);
            v >>= 7;
        }
        *p++ = static_cast<char>(v);
        return p;
    }
    static uint64_t GetVarint(const char*& p) {
        uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            const auto b = static_cast<unsigned char>(*p++);
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (b < 0x80) return v;
        }
    }
    // The next row's cells from `p`, texts pointing into the bytes.
    static const char* GetRow(const char* p, std::span<RecordsetCell> cells) {
        for (RecordsetCell& cell : cells) {
            switch (static_cast<Tag>(*p++)) {
            case Null:
                cell = RecordsetCell::Null();
                break;
            case Int: {
                const uint64_t z = GetVarint(p);
                cell = RecordsetCell::Int(static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1));
                break;
            }
            case Date: {
                double d;
                std::memcpy(&d, p, sizeof d);
                p += sizeof d;
                cell = RecordsetCell::Date(d);
                break;
            }
            case Text: {
                const size_t length = GetVarint(p);
                cell = RecordsetCell::Text(std::string_view(p, length));
                p += length;
                break;
            }
            }
        }
        return p;
    }
};

TRowsetXmlWriter::TRowsetXmlWriter(std::vector<RecordsetField> fields)
    : m_packed(std::make_unique<Packed>()), m_table(Recordset::Create(std::move(fields))) {
    const RecordStore& store = RecordsetAccess::Store(*m_table);
    m_packed->textTotals.resize(store.columns.size());
    for (size_t i = 0; i < store.columns.size(); ++i)
        if (store.columns[i].ownCell == RecordsetCell::Type::Text) m_packed->textColumns.push_back(i);
}

TRowsetXmlWriter::~TRowsetXmlWriter() = default;

int TRowsetXmlWriter::RowCount() const {
    return m_packed->rows + m_table->StoredRowCount();
}

void TRowsetXmlWriter::AppendCells(std::span<const RecordsetCell> cells) {
    RecordStore& store = RecordsetAccess::Store(*m_table);
    Packed& packed = *m_packed;
    // A row is packed when the recordset would store each of its cells as it is (TakesAsItIs) and no row
    // before it went to the recordset. The row is written in one pass into room for its largest form, then
    // cut to what it took; a cell that does not pack takes it back.
    if (store.rows == 0 && cells.size() == store.columns.size() && packed.rows < INT32_MAX - 1) {
        size_t bound = 0;
        for (const RecordsetCell& cell : cells)
            bound += 1 + 10 + cell.text.size();
        const size_t start = packed.bytes.size();
        char* p = packed.bytes.grow_by(bound);
        size_t i = 0;
        for (; i < cells.size(); ++i) {
            const RecordsetCell& cell = cells[i];
            if (!store.columns[i].TakesAsItIs(cell)) break;
            if (cell.type == RecordsetCell::Type::Null) {
                *p++ = Packed::Null;
            } else if (cell.type == RecordsetCell::Type::Int) {
                *p++ = Packed::Int;
                p = Packed::PutVarint(p,
                                      (static_cast<uint64_t>(cell.i) << 1) ^ (cell.i < 0 ? ~uint64_t{0} : 0));
            } else if (cell.type == RecordsetCell::Type::Date) {
                *p++ = Packed::Date;
                std::memcpy(p, &cell.d, sizeof cell.d);
                p += sizeof cell.d;
            } else {
                if (packed.textTotals[i] + cell.text.size() > UINT32_MAX) break;
                *p++ = Packed::Text;
                p = Packed::PutVarint(p, cell.text.size());
                std::memcpy(p, cell.text.data(), cell.text.size());
                p += cell.text.size();
            }
        }
        if (i == cells.size()) {
            for (size_t t : m_packed->textColumns)
                packed.textTotals[t] += cells[t].text.size();
            packed.bytes.resize(static_cast<size_t>(p - packed.bytes.data()));
            ++packed.rows;
            return;
        }
        packed.bytes.resize(start);
    }
    // Into the recordset from here on, the packed rows first, in their order.
    if (packed.rows > 0) {
        std::vector<RecordsetCell> row(store.columns.size());
        const char* p = packed.bytes.data();
        for (int r = 0; r < packed.rows; ++r) {
            p = Packed::GetRow(p, row);
            m_table->AppendCells(row);
        }
        packed.bytes = PodVector<char>();
        packed.rows = 0;
    }
    m_table->AppendCells(cells);
}

std::string TRowsetXmlWriter::Text() const {
    const RecordStore& store = RecordsetAccess::Store(*m_table);
    if (store.rows > 0) return WriteRowsetXml(*m_table);
    const size_t n = store.fields.size();
    const auto rowCount = static_cast<size_t>(m_packed->rows);
    const std::vector<std::string> aliases = Aliases(store);
    std::string out;
    ReserveHead(out, n, rowCount);
    AppendHead(out, store, aliases);
    const RowLayout layout(store, aliases);
    RowSink sink(out, rowCount);
    std::vector<RecordsetCell> row(n);
    const char* p = m_packed->bytes.data();
    for (size_t position = 0; position < rowCount; ++position) {
        p = Packed::GetRow(p, row);
        size_t bound = layout.FixedBound();
        for (size_t i : layout.SizedColumns())
            bound += row[i].text.size() * 6;
        char* w = PutText(sink.Line(bound), kRowStart);
        for (size_t i = 0; i < n; ++i) {
            const RecordsetCell& cell = row[i];
            if (cell.type == RecordsetCell::Type::Null) continue; // a missing attribute reads back as null
            w = layout.PutOpening(w, i);
            // Only cells of their columns' own kinds are packed: what a recordset would have stored.
            if (cell.type == RecordsetCell::Type::Int)
                w = PutNumber(w, cell.i);
            else if (cell.type == RecordsetCell::Type::Date)
                w = PutIsoDateTime(w, cell.d);
            else
                w = PutString(w, cell.text, store.fields[i], position);
            *w++ = '\'';
        }
        sink.Add(PutText(w, kRowEnd));
    }
    out += kTail;
    return out;
}
