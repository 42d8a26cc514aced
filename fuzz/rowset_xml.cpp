// Rowset XML from a server answer: refused with ERowsetError, or read into a recordset whose every
// cell can be read and shown (through the recordset and through a data set), and which is written
// and read back unchanged.
#include "data/ADODB.h"
#include "data/DataErrors.h"
#include "data/RowsetXml.h"
#include "FuzzCheck.h"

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

bool SameSchema(const Recordset& a, const Recordset& b) {
    if (a.FieldCount() != b.FieldCount()) return false;
    for (int f = 0; f < a.FieldCount(); ++f) {
        const RecordsetField &x = a.Field(f), &y = b.Field(f);
        if (x.name != y.name || x.type != y.type || x.definedSize != y.definedSize ||
            x.precision != y.precision || x.numericScale != y.numericScale || x.attributes != y.attributes)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordsetPtr rs;
    try {
        rs = ReadRowsetXml(FuzzText(data, size));
    } catch (const ERowsetError&) {
        return 0;
    }
    if (!rs) return 0;
    NoOtherException("reading the cells", [&] { ReadEveryCell(rs); });

    std::string written;
    try {
        written = WriteRowsetXml(*rs);
    } catch (const ERecordsetError&) {
        return 0; // a value no document can carry whole is refused, never shortened
    }
    RecordsetPtr back;
    try {
        back = ReadRowsetXml(written);
    } catch (const ERowsetError& e) {
        FUZZ_CHECK(false, std::string("what the writer wrote is refused: ") + e.what());
    }
    FUZZ_CHECK(back, "what the writer wrote holds no rowset");
    FUZZ_CHECK(SameSchema(*rs, *back), "the schema changed on the round trip");
    FUZZ_CHECK(back->RecordCount() == rs->RecordCount(), "the row count changed on the round trip");
    FUZZ_CHECK(WriteRowsetXml(*back) == written, "the rows changed on the round trip");
    return 0;
}
