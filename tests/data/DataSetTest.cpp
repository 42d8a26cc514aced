// The data set over a recordset: field types and texts, BCD and unsigned values, cursor rules and
// scroll events, Locate, deleting while walking, bookmarks across sort and filter, and the data
// source's links and freeing order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ADODB.h"
#include "data/RowsetXml.h"
#include "TestRowsets.h"

namespace {

// The operating-period list's shape: account set, start and end date, a state, an amount with six
// decimals and a hidden row key.
std::string PeriodColumns() {
    // Six decimals are more than the four a Currency holds, which the BCD tests need. The hidden
    // L_ROWID identifies a row whatever the order or filter.
    return Column("L_ZTBH", "dt:type='int'") + Column("D_KSRQ", "dt:type='dateTime' rs:dbtype='timestamp'") +
           Column("D_JSRQ", "dt:type='date'") + Column("state", "dt:type='i2'") +
           Column("VC_NAME", "dt:type='string' dt:maxLength='40'") +
           Column("N_RATE", "dt:type='number' rs:dbtype='numeric' rs:precision='18' rs:scale='6'") +
           Column("L_ROWID", "dt:type='int'", "rs:hidden='true'");
}

// Each call reads a new recordset, so a test may delete rows freely. The gaps are deliberate test
// values: row 3 has no N_RATE and row 5 no D_JSRQ, which read as null, while row 5 has an empty
// VC_NAME and a rate of 0, which do not.
RecordsetPtr Periods() {
    std::string rows =
        "<z:row L_ZTBH='1' D_KSRQ='2011-12-01T00:00:00' D_JSRQ='2011-12-31' state='1' VC_NAME='Alpha' "
        "N_RATE='1.234567' L_ROWID='101'/>\n"
        "<z:row L_ZTBH='1' D_KSRQ='2012-01-01T00:00:00' D_JSRQ='2012-01-31' state='0' VC_NAME='beta' "
        "N_RATE='2.5' L_ROWID='102'/>\n"
        "<z:row L_ZTBH='2' D_KSRQ='2011-12-01T09:30:00' D_JSRQ='2011-12-31' state='2' VC_NAME='Gamma' "
        "L_ROWID='103'/>\n"
        "<z:row L_ZTBH='2' D_KSRQ='2012-02-01T00:00:00' D_JSRQ='2012-02-29' state='1' VC_NAME='delta' "
        "N_RATE='-0.000051' L_ROWID='104'/>\n"
        "<z:row L_ZTBH='3' D_KSRQ='2012-03-01T00:00:00' state='5' VC_NAME='' N_RATE='0' L_ROWID='105'/>\n";
    return ReadRowsetXml(RowsetDoc(PeriodColumns(), rows));
}

std::vector<int> RowIds(TADODataSet& ds) {
    std::vector<int> ids;
    TBookmark bm = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next())
        ids.push_back(ds.Recordset()->Value("L_ROWID").ToInt());
    // The walk ends on the last record with Eof set; going back lets a test check RecNo
    // afterwards.
    if (ds.BookmarkValid(bm)) ds.GotoBookmark(bm);
    return ids;
}

// Counts what a linked control is told.
class CountingLink : public TDataLink {
public:
    int active{0}, changed{0}, scrolled{0}, lastDistance{0};

protected:
    void ActiveChanged() override { ++active; }
    void DataSetChanged() override { ++changed; }
    void DataSetScrolled(int distance) override {
        ++scrolled;
        lastDistance = distance;
    }
};

// The two counts are kept apart because a Locate that finds nothing raises the first event without
// the second.
struct ScrollCounter {
    int before{0}, after{0};
    void Before(TDataSet*) { ++before; }
    void After(TDataSet*) { ++after; }
};

class ADODataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The owner is a member of the fixture and frees the data set with it, so no test deletes
        // ds itself.
        ds = new TADODataSet(&owner);
        // The name matters: the error texts compared below begin with it.
        ds->SetName("ADODataSet1");
        ds->SetRecordset(Periods());
    }
    TComponent owner{nullptr};
    TADODataSet* ds{nullptr};
};

} // namespace

// ---- opening and fields ----

TEST_F(ADODataSetTest, SettingTheRecordsetOpensOnIt) {
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_FALSE(ds->IsEmpty());
    // A null recordset closes the data set. Counting and IsEmpty still answer then, while moving
    // raises an error.
    ds->SetRecordset(nullptr);
    EXPECT_FALSE(ds->Active());
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_EQ(ds->RecordCount(), 0);
    try {
        ds->First();
        ADD_FAILURE() << "moved on a closed data set";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.DatabaseKind(), dekClosed) << e.what();
    }
}

// Of the six visible columns only N_RATE depends on the switch: ftBCD when it is on, ftFloat when
// it is off.
TEST_F(ADODataSetTest, FieldTypesFollowTheColumnsAndTheBcdSwitch) {
    struct Expect {
        const char* name;
        TFieldType bcdOn;
        TFieldType bcdOff;
    };
    const Expect expected[] = {{"L_ZTBH", ftInteger, ftInteger},
                               {"D_KSRQ", ftDateTime, ftDateTime},
                               {"D_JSRQ", ftDate, ftDate},
                               {"state", ftSmallint, ftSmallint},
                               {"VC_NAME", ftWideString, ftWideString},
                               {"N_RATE", ftBCD, ftFloat}};
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(ds->FieldByName(e.name)->DataType(), e.bcdOn);
    }
    EXPECT_EQ(ds->FieldByName("N_RATE")->Size(), 6);
    EXPECT_EQ(ds->FieldByName("VC_NAME")->Size(), 40);
    EXPECT_EQ(std::string(ds->FieldByName("N_RATE")->ClassName()), "TBCDField");
    // The switch is made on an open data set, which must stay open. The fields are looked up by
    // name again afterwards instead of using pointers from before.
    ds->SetEnableBCD(false);
    EXPECT_TRUE(ds->Active());
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(ds->FieldByName(e.name)->DataType(), e.bcdOff);
    }
    // As a float the field shows all six decimals, where the BCD field gives 1.2346.
    EXPECT_EQ(ds->FieldByName("N_RATE")->AsString(), "1.234567");
}

TEST_F(ADODataSetTest, BcdFieldsRoundToFourPlacesWhileTheRecordsetKeepsTheScale) {
    TField* rate = ds->FieldByName("N_RATE");
    EXPECT_EQ(rate->DataType(), ftBCD);
    EXPECT_EQ(rate->Value().VarType(), varCurrency);
    EXPECT_EQ(rate->AsString(), "1.2346");
    EXPECT_EQ(ds->Recordset()->FieldByName("N_RATE").numericScale, 6);
    EXPECT_EQ(ds->Recordset()->Value("N_RATE").ToString(), "1.234567");
    ds->SetRecNo(4);
    // Row 4 holds -0.000051, which is 0.51 of the fourth decimal and so rounds to -0.0001, not to
    // zero.
    EXPECT_EQ(rate->AsString(), "-0.0001");
    ds->SetRecNo(3);
    // AsFloat gives 0.0 for a null, just as for the real 0 in row 5; IsNull is what tells them
    // apart.
    EXPECT_TRUE(rate->IsNull());
    EXPECT_EQ(rate->AsString(), "");
    EXPECT_EQ(rate->AsFloat(), 0.0);
}

// Precision 18 makes a BCD field, whose Currency cannot hold every value the column can: those are
// shown exactly, as the recordset holds them, instead of failing every read and the grid's paint.
TEST(ADODataSetBcd, ValuesBeyondCurrencysRangeAreShownExactly) {
    // A Currency is a 64-bit count of ten-thousandths, so it runs from -922337203685477.5808 to
    // 922337203685477.5807. The first value is over a thousand times too large, the second becomes
    // .5809 at four places and misses by one step, and the third is exactly the upper end.
    const std::string rows = "<z:row N='999999999999999999'/>\n<z:row N='-922337203685477.58085'/>\n"
                             "<z:row N='922337203685477.5807'/>\n";
    TADODataSet ds(nullptr);
    ds.SetRecordset(ReadRowsetXml(
        RowsetDoc(Column("N", "dt:type='number' rs:dbtype='numeric' rs:precision='18' rs:scale='0'"), rows)));
    ds.Open();
    TField* n = ds.FieldByName("N");
    ASSERT_EQ(n->DataType(), ftBCD);
    EXPECT_EQ(n->AsString(), "999999999999999999");
    EXPECT_EQ(n->DisplayText(), "999999999999999999");
    EXPECT_EQ(n->Value().VarType(), varDecimal);
    // A double has about 16 significant digits, so the eighteen nines come out as 1e18; the text
    // readings above are the exact ones.
    EXPECT_DOUBLE_EQ(n->AsFloat(), 1e18);
    EXPECT_THROW(n->AsCurrency(), EDatabaseError); // only a Currency cannot be had
    ds.Next();
    EXPECT_EQ(n->AsString(), "-922337203685477.58085"); // rounds past the smallest Currency
    ds.Next();
    EXPECT_EQ(n->Value().VarType(), varCurrency); // the largest Currency is still one
    EXPECT_EQ(n->AsString(), "922337203685477.5807");
}

// Unsigned columns hold values their signed fields cannot: those read and show as they are.
TEST(ADODataSetUnsigned, ValuesBeyondTheSignedFieldAreShownAsTheyAre) {
    // These are the largest 32-bit and 64-bit unsigned values, which a signed reading of the same
    // bits would show as -1.
    const std::string rows = "<z:row U4='4294967295' U8='18446744073709551615'/>\n<z:row U4='7' U8='7'/>\n";
    TADODataSet ds(nullptr);
    ds.SetRecordset(
        ReadRowsetXml(RowsetDoc(Column("U4", "dt:type='ui4'") + Column("U8", "dt:type='ui8'"), rows)));
    ds.Open();
    TField* u4 = ds.FieldByName("U4");
    TField* u8 = ds.FieldByName("U8");
    EXPECT_EQ(u4->AsString(), "4294967295");
    EXPECT_EQ(u4->Value().ToString(), "4294967295");
    EXPECT_EQ(u8->AsString(), "18446744073709551615");
    EXPECT_EQ(u8->DisplayText(), "18446744073709551615");
    EXPECT_EQ(u8->Value().ToString(), "18446744073709551615");
    ds.Next();
    // The kind of Variant is chosen by value, not by column: 7 fits the signed types, so the usual
    // integer kinds come back.
    EXPECT_EQ(u4->Value().VarType(), varInteger);
    EXPECT_EQ(u8->Value().VarType(), varInt64);
    EXPECT_EQ(u8->AsString(), "7");
}

TEST_F(ADODataSetTest, HiddenColumnsAreDefinedButGetNoField) {
    const TFieldDef* def = ds->FieldDefs().Find("l_rowid");
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->Attributes().Contains(faHiddenCol));
    EXPECT_FALSE(ds->FieldDefs().Find("L_ZTBH")->IsHidden());
    EXPECT_EQ(ds->FindField("L_ROWID"), nullptr);
    // Six fields for seven columns: the definition list keeps the hidden column, the field list
    // leaves it out.
    EXPECT_EQ(ds->Fields().Count(), 6);
    // A hidden key can still be located, by the recordset's values.
    EXPECT_TRUE(ds->Locate("L_ROWID", 104));
    EXPECT_EQ(ds->RecNo(), 4);

    // Closing and opening again makes the fields anew, now with the hidden column among them.
    ds->FieldDefs().SetHiddenFields(true);
    ds->Close();
    ds->Open();
    ASSERT_NE(ds->FindField("L_ROWID"), nullptr);
    EXPECT_EQ(ds->FieldByName("L_ROWID")->AsInteger(), 101);
}

TEST_F(ADODataSetTest, StandardTextOfTheFieldKinds) {
    // A date at midnight is shown without a time, even in a dateTime column; row 3 below starts at
    // 09:30 and shows both parts.
    EXPECT_EQ(ds->FieldByName("D_KSRQ")->AsString(), "2011-12-01");
    EXPECT_EQ(ds->FieldByName("D_JSRQ")->AsString(), "2011-12-31");
    EXPECT_EQ(ds->FieldByName("L_ZTBH")->AsString(), "1");
    EXPECT_EQ(ds->FieldByName("state")->AsInteger(), 1);
    EXPECT_EQ(ds->FieldByName("VC_NAME")->DisplayText(), "Alpha");
    EXPECT_EQ(ds->FieldByName("D_KSRQ")->Value().VarType(), varDate);
    ds->SetRecNo(3);
    EXPECT_EQ(ds->FieldByName("D_KSRQ")->AsString(), "2011-12-01 09:30:00");
    EXPECT_EQ(ds->FieldByName("D_KSRQ")->DisplayText(), "2011-12-01 09:30:00");
    // The last row tells null from empty: its missing D_JSRQ is null, while its VC_NAME is present
    // with no characters and is not.
    ds->Last();
    EXPECT_TRUE(ds->FieldByName("D_JSRQ")->IsNull());
    EXPECT_EQ(ds->FieldByName("D_JSRQ")->AsString(), "");
    EXPECT_FALSE(ds->FieldByName("VC_NAME")->IsNull());
    // An empty text is no number, so reading it as an integer raises an error instead of giving 0.
    EXPECT_THROW(ds->FieldByName("VC_NAME")->AsInteger(), EConvertError);
}

// Text fields hand over their stored text without a Variant; what they give must not change.
TEST(ADODataSetText, TextFieldsGiveTheirVariantsText) {
    std::vector<RecordsetField> f(2);
    f[0].name = "VC_NAME";
    f[1].name = "G_ID";
    f[1].type = adGUID;
    RecordsetPtr rs = Recordset::Create(f);
    // One row with values and one with nulls, so both ways of reading are compared for each kind
    // of field.
    rs->AppendRow({Variant("期一"), Variant("{00000000-0000-0000-0000-000000000001}")});
    rs->AppendRow({Variant::Null(), Variant::Null()});
    TADODataSet ds(nullptr);
    ds.SetRecordset(rs);
    for (int position = 0; position < 2; ++position) {
        TActiveRecordScope at(&ds, position);
        for (TField* field : {ds.FieldByName("VC_NAME"), ds.FieldByName("G_ID")}) {
            SCOPED_TRACE(field->FieldName() + " at " + std::to_string(position));
            EXPECT_EQ(field->AsString(), field->Value().ToString());
        }
    }
    TActiveRecordScope first(&ds, 0);
    // The loop only proves that two readings agree, which two empty texts would do as well; this
    // pins the text itself.
    EXPECT_EQ(ds.FieldByName("VC_NAME")->AsString(), "期一");
}

TEST_F(ADODataSetTest, FieldByNameRaisesTheFieldNotFoundError) {
    // The same field object is expected for either spelling, since field names are found without
    // regard to case.
    EXPECT_EQ(ds->FieldByName("vc_name"), ds->FindField("VC_NAME"));
    try {
        ds->FieldByName("D_NOPE");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "ADODataSet1: Field 'D_NOPE' not found");
        EXPECT_EQ(e.DatabaseKind(), dekFieldNotFound);
    }
    EXPECT_THROW(ds->Locate("D_NOPE", 1), EDatabaseError);
    // Several names give an array in the order they are written, so index 0 is L_ZTBH.
    EXPECT_EQ(ds->FieldValues("L_ZTBH;D_JSRQ")[0].ToInt(), 1);
}

// ---- navigation ----

TEST_F(ADODataSetTest, BofAndEofFollowTheFrameworkRules) {
    EXPECT_TRUE(ds->Bof()); // just opened: on the first record with Bof set
    ds->Next();
    EXPECT_FALSE(ds->Bof());
    EXPECT_EQ(ds->RecNo(), 2);
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 5);
    ds->Prior();
    EXPECT_FALSE(ds->Eof());
    ds->First();
    // Moving back from the first record sets Bof but stays on record 1.
    ds->Prior();
    EXPECT_TRUE(ds->Bof());
    EXPECT_EQ(ds->RecNo(), 1);
    // MoveBy answers the distance really moved: from record 1 only 4 of the 10 steps are possible
    // before the end, and Eof is set.
    EXPECT_EQ(ds->MoveBy(10), 4);
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->MoveBy(-2), -2);
    EXPECT_EQ(ds->RecNo(), 3);

    ds->SetRecNo(2);
    EXPECT_EQ(ds->RecNo(), 2);
    // Record numbers outside 1 to 5 are ignored without an error, and the position stays at 2.
    ds->SetRecNo(0);
    ds->SetRecNo(6);
    EXPECT_EQ(ds->RecNo(), 2);
    // The recordset's cursor keeps in step.
    EXPECT_EQ(ds->Recordset()->AbsolutePosition(), 2);
}

TEST_F(ADODataSetTest, ScrollEventsAroundMovesAndLocate) {
    ScrollCounter counter;
    ds->SetBeforeScroll(TDataSetNotifyEvent(&counter, &ScrollCounter::Before));
    ds->SetAfterScroll(TDataSetNotifyEvent(&counter, &ScrollCounter::After));
    ds->Next();
    EXPECT_EQ(counter.before, 1);
    EXPECT_EQ(counter.after, 1);
    EXPECT_TRUE(ds->Locate("VC_NAME", "delta"));
    EXPECT_EQ(counter.after, 2);
    // The third BeforeScroll comes from this failed search, with no AfterScroll to match and the
    // record unchanged. A handler must not count on the two events coming in pairs.
    EXPECT_FALSE(ds->Locate("VC_NAME", "nobody"));
    EXPECT_EQ(counter.before, 3);
    EXPECT_EQ(counter.after, 2);
    EXPECT_EQ(ds->RecNo(), 4);
}

// ---- locate ----

TEST_F(ADODataSetTest, LocatesByNodeIdsOfOneAndTwoFields) {
    // Day 40878 is 2011-12-01 and the added half makes it noon. Account set 2 has a period
    // starting that day at 09:30, so the miss shows that the time of day counts in the comparison.
    Variant nodeId = Variant::ArrayOf({2, Variant::FromDate(40878.0 + 0.5)}); // not a start date
    EXPECT_FALSE(ds->Locate("l_ztbh;d_ksrq", nodeId, {loCaseInsensitive}));
    ds->SetRecNo(4);
    Variant id = ds->FieldValues("L_ZTBH;D_KSRQ");
    ds->First();
    EXPECT_TRUE(ds->Locate("l_ztbh;d_ksrq", id, {loCaseInsensitive}));
    EXPECT_EQ(ds->RecNo(), 4);
    // Found on record 3 although the cursor stood on 4, which matches too: the search covers the
    // data set from its first record, not from the current one.
    EXPECT_TRUE(ds->Locate("L_ZTBH", 2));
    EXPECT_EQ(ds->RecNo(), 3);
    // Two key fields need an array of values; a single value is an error, not a search on the
    // first field.
    EXPECT_THROW(ds->Locate("L_ZTBH;D_KSRQ", 2), EDatabaseError);
}

TEST_F(ADODataSetTest, LocatesStringsWithTheCaseInsensitiveOption) {
    EXPECT_FALSE(ds->Locate("VC_NAME", "GAMMA", {}));
    EXPECT_TRUE(ds->Locate("VC_NAME", "GAMMA", {loCaseInsensitive}));
    EXPECT_EQ(ds->RecNo(), 3);
    // With loPartialKey the beginning of the text is enough, so DEL finds delta once case is
    // ignored as well.
    EXPECT_TRUE(ds->Locate("VC_NAME", "DEL", {loCaseInsensitive, loPartialKey}));
    EXPECT_EQ(ds->RecNo(), 4);
    // Descending by name puts beta before Alpha, so the first match is a different row than in the
    // order read.
    ds->SetSort("VC_NAME DESC");
    EXPECT_TRUE(ds->Locate("L_ZTBH", 1));
    EXPECT_EQ(ds->FieldByName("VC_NAME")->AsString(), "beta"); // the first of L_ZTBH 1 in this order
}

TEST_F(ADODataSetTest, LocateAfterDeletionsFindsWhatIsLeft) {
    ASSERT_TRUE(ds->Locate("L_ZTBH", 2));
    ds->Delete();
    // The search has to pass over the deleted Gamma and find the other row of account set 2.
    EXPECT_TRUE(ds->Locate("L_ZTBH", 2));
    EXPECT_EQ(ds->FieldByName("VC_NAME")->AsString(), "delta");
    ds->Delete();
    EXPECT_FALSE(ds->Locate("L_ZTBH", 2));
}

// ---- delete ----

TEST_F(ADODataSetTest, DeleteFromTheMiddleStandsOnTheNextRecord) {
    ds->SetRecNo(2);
    ds->Delete();
    EXPECT_EQ(ds->RecordCount(), 4);
    // The number stays 2 but now means the record that followed, since the rows behind moved up by
    // one.
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->FieldByName("VC_NAME")->AsString(), "Gamma");
    EXPECT_EQ(RowIds(*ds), (std::vector<int>{101, 103, 104, 105}));
}

TEST_F(ADODataSetTest, DeleteFromTheEndStandsOnTheNewLastRecord) {
    ds->Last();
    ds->Delete();
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(ds->FieldByName("VC_NAME")->AsString(), "delta");
    // Deleting at the end steps back each time, so the loop runs until no record is left. Fields
    // still exist then and read as null, and RecNo is -1.
    while (!ds->IsEmpty())
        ds->Delete();
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), -1);
    EXPECT_TRUE(ds->FieldByName("VC_NAME")->IsNull());
    try {
        ds->Delete();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "ADODataSet1: Cannot perform this operation on an empty dataset");
        EXPECT_EQ(e.DatabaseKind(), dekEmpty);
    }
}

TEST_F(ADODataSetTest, DeletingIsSeenByClonesOfTheRecordset) {
    // The clone shares the rows but has its own cursor, so a deletion through the data set shows
    // in it at once.
    RecordsetPtr clone = ds->Recordset()->Clone();
    ds->SetRecNo(3);
    ds->Delete();
    EXPECT_EQ(clone->RecordCount(), 4);
    EXPECT_FALSE(clone->Locate("L_ROWID", 103));

    // A data set over a clone refuses to delete, and the refused call leaves all four rows in
    // place.
    TADODataSet readOnly(nullptr);
    readOnly.SetRecordset(clone);
    EXPECT_FALSE(readOnly.CanModify());
    EXPECT_THROW(readOnly.Delete(), EDatabaseError);
    EXPECT_EQ(readOnly.RecordCount(), 4);
}

// The record filter's walk: from the last record to the first, deleting each that fails.
TEST_F(ADODataSetTest, WalkingBackwardsAndDeletingKeepsThePassingRecordsInOrder) {
    // By this test rows 101 and 104 pass for state 1 and row 102 for its name; 103 and 105 fail.
    auto passes = [&] {
        return ds->FieldByName("state")->AsInteger() == 1 || ds->FieldByName("VC_NAME")->AsString() == "beta";
    };
    ds->Last();
    ds->DisableControls();
    int examined = 0;
    // Prior on the first record sets Bof and ends the walk. Delete stands on the following record,
    // or on the new last one, so a record already passed may be examined again.
    while (!ds->Bof()) {
        ++examined;
        if (passes())
            ds->Prior();
        else
            ds->Delete();
    }
    ds->EnableControls();
    EXPECT_EQ(RowIds(*ds), (std::vector<int>{101, 102, 104}));
    EXPECT_EQ(ds->RecNo(), 1);
    // A lower bound, because of the repeats: here the order is 105, 104, 103, 104 again, 102, 101,
    // which makes six.
    EXPECT_GE(examined, 5);

    // Every record failing leaves an empty data set.
    ds->SetRecordset(Periods());
    ds->Last();
    while (!ds->Bof())
        ds->Delete();
    EXPECT_TRUE(ds->IsEmpty());
}

// ---- bookmarks, sort and filter ----

TEST_F(ADODataSetTest, BookmarksSurviveSortingAndFiltering) {
    ds->SetRecNo(4);
    // The bookmark names the record, not its position, so it still leads to delta after the sort
    // has moved it.
    TBookmark bm = ds->GetBookmark();
    ds->SetSort("VC_NAME ASC");
    EXPECT_EQ(ds->FieldByName("VC_NAME")->AsString(), "delta"); // the sort keeps the active record
    EXPECT_EQ(ds->Sort(), "VC_NAME ASC");
    ds->First();
    ds->GotoBookmark(bm);
    EXPECT_EQ(ds->FieldByName("VC_NAME")->AsString(), "delta");
    ds->SetFilter("state = 0");
    ds->SetFiltered(true);
    EXPECT_EQ(ds->RecordCount(), 1);
    // Only beta has state 0, so delta is filtered out and its bookmark is invalid until the filter
    // is off. It need not be taken again.
    EXPECT_FALSE(ds->BookmarkValid(bm));
    EXPECT_THROW(ds->GotoBookmark(bm), EDatabaseError);
    ds->SetFiltered(false);
    EXPECT_TRUE(ds->BookmarkValid(bm));
    EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_F(ADODataSetTest, ABadSortOrFilterTextChangesNothing) {
    ds->SetSort("L_ZTBH DESC");
    ds->SetRecNo(2);
    EXPECT_THROW(ds->SetSort("NOPE ASC"), ERecordsetError);
    EXPECT_EQ(ds->Sort(), "L_ZTBH DESC");
    EXPECT_EQ(ds->RecNo(), 2);
    // While filtering is off the text is merely stored; the comparison of a number with a text
    // fails when the filter is switched on, and Filtered stays false.
    ds->SetFilter("state = 'x'");
    EXPECT_THROW(ds->SetFiltered(true), ERecordsetError);
    EXPECT_FALSE(ds->Filtered());
    EXPECT_EQ(ds->RecordCount(), 5);
    ds->SetFilter("state = 1");
    ds->SetFiltered(true);
    // With filtering on, a new text is applied at once. The bad one is refused, and the old filter
    // stays in force with its two rows of state 1.
    EXPECT_THROW(ds->SetFilter("state ="), ERecordsetError);
    EXPECT_EQ(ds->Filter(), "state = 1");
    EXPECT_EQ(ds->RecordCount(), 2);
}

TEST_F(ADODataSetTest, ASortSetWhileClosedAppliesAtOpen) {
    ds->Close();
    // The sort column is hidden and has no field; sorting works on the recordset's columns.
    ds->SetSort("L_ROWID DESC");
    ds->Open();
    EXPECT_EQ(ds->Recordset()->Value("L_ROWID").ToInt(), 105);
    EXPECT_EQ(ds->Sort(), "L_ROWID DESC");
}

// The list frame reads node IDs from a clone given the data set's filter and sort and moved to its
// record number, so that a hidden or exact key is read as the grid shows the row.
TEST_F(ADODataSetTest, AClonePositionedByRecNoReadsTheGridsRecord) {
    // Leaves four rows whose start dates all differ, so the descending order has no ties that the
    // clone could settle differently.
    ds->SetFilter("state <> 5");
    ds->SetFiltered(true);
    ds->SetSort("D_KSRQ DESC");
    for (int recNo = 1; recNo <= ds->RecordCount(); ++recNo) {
        ds->SetRecNo(recNo);
        RecordsetPtr clone = ds->Recordset()->Clone();
        // Filter and sort go on the clone before the position, because a record number counts the
        // filtered rows in sorted order. The same number on the bare clone could mean another row.
        clone->SetFilter(ds->Filter());
        clone->SetSort(ds->Sort());
        clone->SetAbsolutePosition(ds->RecNo());
        EXPECT_EQ(clone->Value("L_ROWID"), ds->Recordset()->Value("L_ROWID"));
        EXPECT_EQ(clone->Value("D_KSRQ"), ds->FieldByName("D_KSRQ")->Value());
    }
}

// ---- the painting override ----

TEST_F(ADODataSetTest, ActiveRecordOverrideShowsARowWithoutMoving) {
    ScrollCounter counter;
    ds->SetAfterScroll(TDataSetNotifyEvent(&counter, &ScrollCounter::After));
    ds->SetRecNo(2);
    // SetRecNo above has scrolled already; from here on the count must stay at 0.
    counter.after = 0;
    {
        // The scope takes a position counted from 0, so 3 is RecNo 4.
        TActiveRecordScope scope(ds, 3); // the fourth row
        EXPECT_EQ(ds->RecNo(), 4);
        EXPECT_EQ(ds->FieldByName("VC_NAME")->AsString(), "delta");
        {
            // Scopes nest: the end of the inner one brings back the outer row, not the real
            // current record.
            TActiveRecordScope inner(ds, 0);
            EXPECT_EQ(ds->FieldByName("VC_NAME")->AsString(), "Alpha");
        }
        EXPECT_EQ(ds->RecNo(), 4);
    }
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->FieldByName("VC_NAME")->AsString(), "beta");
    EXPECT_EQ(counter.after, 0);
    EXPECT_EQ(ds->Recordset()->AbsolutePosition(), 2);
    // A position past the last row gives null fields instead of an error. Set without a scope, it
    // has to be cleared by hand.
    ds->SetActiveRecordOverride(99);
    EXPECT_TRUE(ds->FieldByName("VC_NAME")->IsNull());
    ds->ClearActiveRecordOverride();
    EXPECT_EQ(ds->RecNo(), 2);
}

// ---- controls, data sources and links ----

TEST_F(ADODataSetTest, DisableAndEnableControlsNest) {
    TDataSource source(nullptr);
    source.SetDataSet(ds);
    CountingLink link;
    link.SetDataSource(&source);
    ASSERT_TRUE(link.Active());
    ds->DisableControls();
    ds->DisableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
    ds->Next();
    ds->Delete();
    // Two disables need two enables; after the first the link has still been told nothing.
    ds->EnableControls();
    EXPECT_TRUE(ds->ControlsDisabled());
    EXPECT_EQ(link.changed + link.scrolled, 0);
    ds->EnableControls();
    EXPECT_FALSE(ds->ControlsDisabled());
    // The move and the deletion made meanwhile arrive as one general change and no scroll, since
    // the distance moved means little once rows are gone.
    EXPECT_EQ(link.changed, 1);
    EXPECT_EQ(link.scrolled, 0);
    ds->EnableControls(); // unmatched: no effect
    EXPECT_FALSE(ds->ControlsDisabled());
    ds->Next();
    EXPECT_EQ(link.scrolled, 1);
    EXPECT_EQ(link.lastDistance, 1);
    // Nothing happened while disabled: nothing to tell.
    ds->DisableControls();
    ds->EnableControls();
    EXPECT_EQ(link.changed, 1);
}

TEST_F(ADODataSetTest, LinksAndSourceEventsFollowTheDataSet) {
    struct Seen {
        int data{0}, state{0};
        void OnData(TObject*, TField*) { ++data; }
        void OnState(TObject*) { ++state; }
    } seen;
    TDataSource source(nullptr);
    source.SetOnDataChange(TDataChangeEvent(&seen, &Seen::OnData));
    source.SetOnStateChange(TNotifyEvent(&seen, &Seen::OnState));
    CountingLink link;
    link.SetDataSource(&source);
    // A source without a data set leaves its link inactive; attaching an open one activates it,
    // with one call to the link and one state event.
    EXPECT_FALSE(link.Active());
    source.SetDataSet(ds);
    EXPECT_TRUE(link.Active());
    EXPECT_EQ(link.active, 1);
    EXPECT_EQ(seen.state, 1);
    // A Locate reaches the link as a change of the data set, not as a scroll with a distance.
    ds->Locate("L_ZTBH", 3);
    EXPECT_EQ(link.changed, 1);
    EXPECT_EQ(seen.data, 1);
    ds->Close();
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(link.active, 2);
    // A disabled source hides the data set from its links, so opening it does not activate them
    // until the source is enabled again.
    source.SetEnabled(false);
    ds->Open();
    EXPECT_FALSE(link.Active());
    source.SetEnabled(true);
    EXPECT_TRUE(link.Active());
    EXPECT_EQ(GetObjectProp(&source, "DataSet"), ds);
}

TEST(DataSource, ForgetsAFreedDataSetAndTellsItsLinks) {
    TComponent owner(nullptr);
    auto* source = new TDataSource(&owner);
    // Made without an owner so that the test can free it by itself while the source lives on.
    auto* ds = new TADODataSet(nullptr);
    ds->SetRecordset(Periods());
    source->SetDataSet(ds);
    CountingLink link;
    link.SetDataSource(source);
    ASSERT_TRUE(link.Active());
    delete ds;
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    // Two calls: one when the link met the open data set, one when that was freed.
    EXPECT_EQ(link.active, 2);

    // A freed source lets its links go and its data set forget it.
    TADODataSet second(nullptr);
    second.SetRecordset(Periods());
    source->SetDataSet(&second);
    EXPECT_TRUE(link.Active());
    delete source;
    EXPECT_EQ(link.DataSource(), nullptr);
    EXPECT_FALSE(link.Active());
    second.Next(); // no source left to tell
}

TEST(DataSource, OwnerFreesDataSetAndSourceInAnyOrder) {
    auto* owner = new TComponent(nullptr);
    auto* source = new TDataSource(owner);
    auto* ds = new TADODataSet(owner);
    ds->SetRecordset(Periods());
    source->SetDataSet(ds);
    // The link stands on the stack and outlives the source in both halves, so the source must
    // clear the link's pointer when it goes.
    CountingLink link;
    link.SetDataSource(source);
    delete owner; // frees the data set first (last created), then the source
    EXPECT_EQ(link.DataSource(), nullptr);

    owner = new TComponent(nullptr);
    // Made in the opposite order from the first half, so that the source is now the last created
    // and is freed before the data set.
    ds = new TADODataSet(owner);
    ds->SetRecordset(Periods());
    source = new TDataSource(owner);
    source->SetDataSet(ds);
    link.SetDataSource(source);
    EXPECT_TRUE(link.Active());
    delete owner; // the source goes first this time
    EXPECT_EQ(link.DataSource(), nullptr);
    EXPECT_FALSE(link.Active());
}
