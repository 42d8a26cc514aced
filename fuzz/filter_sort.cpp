// Filter and sort texts (and a value to locate) on a small recordset of every common column type:
// a text is applied, or refused with ERecordsetError leaving the previous filter, order and
// position as they were.
#include "data/DataErrors.h"
#include "data/Recordset.h"
#include "FuzzCheck.h"
#include "rtl/DateTime.h"

namespace {

RecordsetField Column(const char* name, int type, int size = 0, int precision = 0, int scale = 0) {
    RecordsetField f;
    f.name = name;
    f.type = type;
    f.definedSize = size;
    f.precision = precision;
    f.numericScale = scale;
    return f;
}

RecordsetPtr Sample() {
    RecordsetPtr rs = Recordset::Create({Column("ID", adInteger, 4), Column("NAME", adVarWChar, 40),
                                         Column("D", adDBTimeStamp, 16), Column("X", adDouble, 8),
                                         Column("M", adCurrency, 8), Column("B", adBoolean, 2),
                                         Column("N", adNumeric, 19, 18, 4)});
    const Variant null = Variant::Null();
    rs->AppendRow({1, "Apple", Variant::FromDate(EncodeDate(2011, 12, 1)), 1.5, Variant(Currency{15000}),
                   true, Variant(Decimal{12345, 2})});
    rs->AppendRow({2, "banana", Variant::FromDate(EncodeDate(1899, 12, 29) + 0.5), -2.0, null, false, null});
    rs->AppendRow({3, "张三", null, null, Variant(Currency{-1}), null, Variant(Decimal{-1, 0})});
    rs->AppendRow({4, "", Variant::FromDate(EncodeDate(9999, 12, 31)), 1e300, Variant(Currency{0}), true,
                   Variant(Decimal{0, 4})});
    rs->AppendRow({5, null, Variant::FromDate(EncodeDate(1, 1, 1)), 0.0, Variant(Currency{INT64_MAX}), false,
                   Variant(Decimal{999999999999999999, 4})});
    rs->MoveFirst();
    return rs;
}

struct TState {
    std::string filter, sort;
    int count, position;
    bool operator==(const TState&) const = default;
};
TState StateOf(const Recordset& rs) {
    return {rs.Filter(), rs.Sort(), rs.RecordCount(), rs.AbsolutePosition()};
}

template <class F> void RefusedLeavesTheState(Recordset& rs, const char* what, const F& apply) {
    const TState before = StateOf(rs);
    try {
        apply();
    } catch (const ERecordsetError&) {
        FUZZ_CHECK(StateOf(rs) == before, std::string("a refused ") + what + " changed the recordset");
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string(what) + " threw " + e.what());
    }
}

} // namespace

// Input: the filter text, "\n", the sort text, "\n", the fields to locate by, "\n", the value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest = FuzzText(data, size);
    const std::string_view filter = TakeLine(rest);
    const std::string_view sort = TakeLine(rest);
    const std::string_view fields = TakeLine(rest);
    RecordsetPtr rs = Sample();
    rs->SetFilter("ID > 1");
    RefusedLeavesTheState(*rs, "filter", [&] { rs->SetFilter(filter); });
    RefusedLeavesTheState(*rs, "sort", [&] { rs->SetSort(sort); });
    FUZZ_CHECK(rs->RecordCount() >= 0 && rs->RecordCount() <= 5, "a filter invented rows");
    // Every record the filter and order leave can be read.
    NoOtherException("reading the rows", [&] {
        for (int pos = 0; pos < rs->RecordCount(); ++pos)
            for (int f = 0; f < rs->FieldCount(); ++f)
                (void)rs->TextAt(pos, f);
    });
    const Variant value{std::string(rest)};
    RefusedLeavesTheState(*rs, "locate", [&] {
        if (rs->Locate(fields, value)) FUZZ_CHECK(!rs->Eof() && !rs->Bof(), "a found record is not current");
    });
    RefusedLeavesTheState(*rs, "case-insensitive locate", [&] { rs->Locate(fields, value, {true}); });
    return 0;
}
