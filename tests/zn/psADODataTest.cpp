// TpsADOData: Locate by key fields, how each search type compares strings, and what is found
// without a recordset or keys.
#include <gtest/gtest.h>

#include "data/Recordset.h"
#include "rtl/DateTime.h"
#include "zn/psADOData.h"

namespace {
// No single key column identifies the second row: it shares its book with the first, while the
// first and third share a date.
RecordsetPtr Periods() {
    const auto field = [](const char* n, int type) {
        RecordsetField f;
        f.name = n;
        f.type = type;
        return f;
    };
    const RecordsetField book = field("L_ZTBH", adInteger), start = field("D_KSRQ", adDBTimeStamp),
                         name = field("VC_NAME", adVarWChar);
    RecordsetPtr rs = Recordset::Create({book, start, name});
    rs->AppendRow({Variant(1), Variant::FromDate(EncodeDate(2011, 12, 1)), Variant("Alpha")});
    rs->AppendRow({Variant(1), Variant::FromDate(EncodeDate(2011, 12, 8)), Variant("beta")});
    rs->AppendRow({Variant(2), Variant::FromDate(EncodeDate(2011, 12, 1)), Variant("Gamma")});
    rs->MoveFirst();
    return rs;
}
} // namespace

TEST(ZnpsADOData, LocatesANodeIDByItsKeyFieldsAndReadsBackEqualValues) {
    TpsADOData data(nullptr);
    // The list is given with a comma, a space and lower case; it reads back joined by a semicolon,
    // and still matches the upper-case field names.
    data.SetIndexFields("l_ztbh, d_ksrq");
    EXPECT_EQ(data.IndexFields(), "l_ztbh;d_ksrq");
    data.SetRecordset(Periods()->Clone());
    const Variant node = Variant::ArrayOf({Variant(1), Variant::FromDate(EncodeDate(2011, 12, 8))});
    ASSERT_TRUE(data.Locate(node, stExact));
    const Recordset& rs = *data.Recordset();
    // Positions count from 1, so this is the row dated 8 December.
    EXPECT_EQ(rs.AbsolutePosition(), 2);
    // The values read back make a node ID equal to the one located.
    const Variant readBack =
        Variant::ArrayOf({TpsADOData::GetFieldValue(rs, "L_ZTBH"), TpsADOData::GetFieldValue(rs, "d_ksrq")});
    EXPECT_EQ(readBack, node);
    EXPECT_FALSE(data.Locate(Variant::ArrayOf({Variant(3), Variant::FromDate(EncodeDate(2011, 12, 1))})));
}

TEST(ZnpsADOData, SearchTypesDecideHowStringsCompare) {
    TpsADOData data(nullptr);
    data.SetIndexFields("VC_NAME");
    data.SetRecordset(Periods());
    // The stored text is "beta", so an exact search is case-sensitive.
    EXPECT_FALSE(data.Locate(Variant("BETA"), stExact));
    EXPECT_TRUE(data.Locate(Variant("beta"), stExact));
    EXPECT_TRUE(data.Locate(Variant("GAMMA"), stIgnoreCase));
    EXPECT_EQ(data.Recordset()->AbsolutePosition(), 3);
    // "al" matches the start of "Alpha" despite the capital. The cursor stood on row 3 before this
    // call, so the search also reaches earlier rows.
    EXPECT_TRUE(data.Locate(Variant("al"), stPartial));
    EXPECT_EQ(data.Recordset()->AbsolutePosition(), 1);
}

TEST(ZnpsADOData, WithoutRecordsetOrKeysNothingIsFoundAndAMissingFieldIsAnError) {
    TpsADOData data(nullptr);
    EXPECT_FALSE(data.Locate(Variant(1)));
    data.SetRecordset(Periods());
    // A recordset is attached now but no index fields are set, which gives false and not an
    // exception.
    EXPECT_FALSE(data.Locate(Variant(1)));
    data.SetIndexFields("NOPE");
    EXPECT_THROW(data.Locate(Variant(1)), ERecordsetError);
    data.SetIndexFields("L_ZTBH;D_KSRQ");
    EXPECT_THROW(data.Locate(Variant(1)), ERecordsetError); // one value for two keys
}
