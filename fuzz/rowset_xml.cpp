// Rowset XML from a server answer: refused with ERowsetError, or XML 1.0 text read into a recordset
// whose every cell can be read and shown (through the recordset and through a data set), which the
// writer takes (the reader accepts nothing the writer would refuse) and which is written and read
// back unchanged. An input that starts with byte 1 instead builds a typed recordset from its bytes:
// what the writer writes is XML 1.0 and reads back cell by cell the same.
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "data/ADODB.h"
#include "data/DataErrors.h"
#include "data/RowsetXml.h"
#include "FuzzBytes.h"
#include "FuzzCheck.h"
#include "rtl/DateTime.h"
#include "rtl/Utf8.h"

namespace {

void ReadEveryCell(const RecordsetPtr& rs) {
    for (int pos = 0; pos < rs->RecordCount(); ++pos)
        for (int f = 0; f < rs->FieldCount(); ++f) {
            (void)rs->ValueAt(pos, f);
            (void)rs->TextAt(pos, f);
        }
    TADODataSet ds(nullptr);
    ds.SetRecordset(rs->Clone());
    ds.Open();
    for (ds.First(); !ds.Eof(); ds.Next())
        for (int f = 0; f < ds.Fields().Count(); ++f) {
            TField* field = ds.Fields()[f];
            (void)field->Value();
            (void)field->AsString();
            (void)field->DisplayText();
        }
}

// Empty when the schemas agree; else what differs.
std::string SchemaDifference(const Recordset& a, const Recordset& b, bool builtColumns = false) {
    if (a.FieldCount() != b.FieldCount()) return "the column count";
    for (int f = 0; f < a.FieldCount(); ++f) {
        const RecordsetField &x = a.Field(f), &y = b.Field(f);
        const std::string at = "column " + std::to_string(f) + ": ";
        if (x.name != y.name) return at + "name " + x.name + " / " + y.name;
        if (x.type != y.type) return at + "type " + std::to_string(x.type) + " / " + std::to_string(y.type);
        if (x.definedSize != y.definedSize)
            return at + "size " + std::to_string(x.definedSize) + " / " + std::to_string(y.definedSize);
        if (x.precision != y.precision || x.numericScale != y.numericScale)
            return at + "digits of type " + std::to_string(x.type) + ": " + std::to_string(x.precision) +
                   "," + std::to_string(x.numericScale) + " / " + std::to_string(y.precision) + "," +
                   std::to_string(y.numericScale);
        // A built column states only whether it takes nulls; the flags its type implies (long,
        // fixed length) are the writer's to add.
        const uint32_t compared = builtColumns ? adFldIsNullable | adFldMayBeNull : ~0u;
        if ((x.attributes & compared) != (y.attributes & compared))
            return at + "attributes " + std::to_string(x.attributes) + " / " + std::to_string(y.attributes);
        if (x.hidden != y.hidden) return at + "hidden";
    }
    return {};
}

// ---- built recordsets

// Reads bytes of the input in turn, and texts of up to `max` bytes made of them.
struct TBytes : TFuzzBytes {
    std::string Text(size_t max) {
        const size_t n = Pick(max + 1);
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += static_cast<char>(Next());
        return s;
    }
};

// Whether `text` is UTF-8 holding only characters XML 1.0 allows, character references included.
bool IsXml10Char(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}
bool IsXml10Text(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > text.size()) return false;
        uint32_t c = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80) return false;
            c = c << 6 | (cont & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[len] || !IsXml10Char(c)) return false;
        // A character reference must name an allowed character too.
        if (c == '&' && text.substr(i, 2) == "&#") {
            const bool hex = text.substr(i, 3) == "&#x";
            size_t j = i + (hex ? 3 : 2);
            uint64_t v = 0;
            for (; j < text.size() && text[j] != ';' && v <= 0x10FFFF; ++j) {
                const char d = text[j];
                const int digit = d >= '0' && d <= '9'                            ? d - '0'
                                  : hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f' ? (d | 0x20) - 'a' + 10
                                                                                  : -1;
                if (digit < 0) return false;
                v = v * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
            }
            if (v > 0x10FFFF || !IsXml10Char(static_cast<uint32_t>(v))) return false;
        }
        i += len;
    }
    return true;
}

// What the writer wrote, read back: it must be XML 1.0 text that the reader takes as a rowset.
RecordsetPtr ReadBack(const std::string& written) {
    FUZZ_CHECK(IsXml10Text(written), "the writer wrote what is not XML 1.0 text");
    RecordsetPtr back;
    try {
        back = ReadRowsetXml(written);
    } catch (const ERowsetError& e) {
        FUZZ_CHECK(false, std::string("what the writer wrote is refused: ") + e.what());
    }
    FUZZ_CHECK(back, "what the writer wrote holds no rowset");
    return back;
}

// One column type the builder uses, with the declared size and digits it gets.
struct TBuiltType {
    int type, size, precision, scale;
};
const TBuiltType kBuiltTypes[] = {
    {adInteger, 4, 0, 0},        {adSmallInt, 2, 0, 0},
    {adTinyInt, 1, 0, 0},        {adBigInt, 8, 0, 0},
    {adUnsignedBigInt, 8, 0, 0}, {adDouble, 8, 0, 0},
    {adSingle, 4, 0, 0},         {adCurrency, 8, 0, 4},
    {adNumeric, 19, 18, 4},      {adBoolean, 2, 0, 0},
    {adDBTimeStamp, 16, 0, 0},   {adDate, 8, 0, 0},
    {adVarWChar, 40, 0, 0},      {adLongVarWChar, 1073741823, 0, 0},
    {adVarBinary, 16, 0, 0},
};
const char* const kBuiltNames[] = {"ID", "名称", "a b", "1x", "xml_x", "x:y", "L_ZTBH", "id", "&<'\""};

Variant BuiltValue(const TBuiltType& t, TBytes& in) {
    if (in.Pick(6) == 0) return Variant::Null();
    switch (t.type) {
    case adInteger:
        return Variant(in.Raw<int32_t>());
    case adSmallInt:
        return Variant::FromTypedInt(in.Raw<int16_t>(), varSmallint);
    case adTinyInt:
        return Variant::FromTypedInt(in.Raw<int8_t>(), varShortInt);
    case adBigInt:
        return Variant(static_cast<long long>(in.Raw<int64_t>()));
    case adUnsignedBigInt:
        return Variant(static_cast<unsigned long long>(in.Raw<uint64_t>()));
    case adDouble:
        return Variant(in.Raw<double>());
    case adSingle:
        return Variant::FromSingle(in.Raw<float>());
    case adCurrency:
        return Variant(Currency{in.Raw<int64_t>()});
    case adNumeric:
        return Variant(Decimal{in.Raw<int64_t>() % 1000000000000000000, 4});
    case adBoolean:
        return Variant(in.Next() % 2 == 1);
    case adDBTimeStamp:
    case adDate: {
        // Any day of the calendar at any millisecond of it.
        const int64_t day = static_cast<int64_t>(in.Raw<uint32_t>() % (2958465 + 693593 + 1)) - 693593;
        const double time = static_cast<double>(in.Raw<uint32_t>() % 86400000) / 86400000.0;
        return Variant::FromDate(day < 0 ? static_cast<double>(day) - time : static_cast<double>(day) + time);
    }
    case adVarBinary: {
        std::string bytes = in.Text(16);
        return Variant(bytes); // binary columns take their bytes as a string
    }
    default: {
        std::string text = in.Text(24);
        return Variant(in.Next() % 4 == 0 ? text : Utf8Sanitize(text));
    }
    }
}

bool SameCell(const Variant& a, const Variant& b, int type) {
    if (a.VarType() != b.VarType()) return false;
    if (a.IsNull()) return true;
    if (type == adDouble || type == adSingle) {
        const double x = a.ToDouble(), y = b.ToDouble();
        return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (type == adDBTimeStamp || type == adDate) {
        int y1, m1, d1, h1, n1, s1, z1, y2, m2, d2, h2, n2, s2, z2;
        DecodeDate(a.ToDate(), y1, m1, d1);
        DecodeTime(a.ToDate(), h1, n1, s1, z1);
        DecodeDate(b.ToDate(), y2, m2, d2);
        DecodeTime(b.ToDate(), h2, n2, s2, z2);
        return std::tie(y1, m1, d1, h1, n1, s1, z1) == std::tie(y2, m2, d2, h2, n2, s2, z2);
    }
    return a == b;
}

void CheckBuilt(std::string_view data) {
    TBytes in{{data}};
    std::vector<RecordsetField> fields;
    std::vector<TBuiltType> types;
    for (size_t f = 0, count = 1 + in.Pick(5); f < count; ++f) {
        const TBuiltType t = kBuiltTypes[in.Pick(std::size(kBuiltTypes))];
        RecordsetField field;
        const uint8_t pick = in.Next();
        field.name = pick % 3 ? kBuiltNames[pick / 3 % std::size(kBuiltNames)] : in.Text(8);
        field.type = t.type;
        field.definedSize = t.size;
        field.precision = t.precision;
        field.numericScale = t.scale;
        field.hidden = pick & 0x80;
        if (pick & 0x40) field.attributes &= ~static_cast<uint32_t>(adFldIsNullable | adFldMayBeNull);
        fields.push_back(field);
        types.push_back(t);
    }
    RecordsetPtr rs;
    try {
        rs = Recordset::Create(fields);
    } catch (const ERecordsetError&) {
        return; // an empty name
    }
    for (size_t r = 0, count = in.Pick(5); r < count; ++r) {
        std::vector<Variant> row;
        for (const TBuiltType& t : types)
            row.push_back(BuiltValue(t, in));
        try {
            rs->AppendRow(row);
        } catch (const ERecordsetError&) {
            // a value its column does not take
        }
    }
    std::string written;
    try {
        written = WriteRowsetXml(*rs);
    } catch (const ERecordsetError&) {
        return; // a name or value no document can carry whole
    }
    const RecordsetPtr back = ReadBack(written);
    FUZZ_CHECK(SchemaDifference(*rs, *back, true).empty(),
               "the schema changed on the round trip: " + SchemaDifference(*rs, *back, true));
    FUZZ_CHECK(back->RecordCount() == rs->RecordCount(), "the row count changed on the round trip");
    for (int pos = 0; pos < rs->RecordCount(); ++pos)
        for (int f = 0; f < rs->FieldCount(); ++f) {
            const Variant a = rs->ValueAt(pos, f), b = back->ValueAt(pos, f);
            FUZZ_CHECK(SameCell(a, b, rs->Field(f).type), "row " + std::to_string(pos) + " column " +
                                                              rs->Field(f).name + " was " + a.ToString() +
                                                              " and reads back as " + b.ToString());
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 1) {
        CheckBuilt(FuzzText(data + 1, size - 1));
        return 0;
    }
    RecordsetPtr rs;
    try {
        rs = ReadRowsetXml(FuzzText(data, size));
    } catch (const ERowsetError&) {
        return 0;
    }
    if (!rs) return 0;
    FUZZ_CHECK(IsXml10Text(FuzzText(data, size)), "the reader accepted what is not XML 1.0 text");
    NoOtherException("reading the cells", [&] { ReadEveryCell(rs); });

    std::string written;
    try {
        written = WriteRowsetXml(*rs);
    } catch (const ERecordsetError& e) {
        FUZZ_CHECK(false, std::string("the writer refuses what the reader accepted: ") + e.what());
    }
    const RecordsetPtr back = ReadBack(written);
    FUZZ_CHECK(SchemaDifference(*rs, *back).empty(),
               "the schema changed on the round trip: " + SchemaDifference(*rs, *back));
    FUZZ_CHECK(back->RecordCount() == rs->RecordCount(), "the row count changed on the round trip");
    FUZZ_CHECK(WriteRowsetXml(*back) == written, "the rows changed on the round trip");
    return 0;
}
