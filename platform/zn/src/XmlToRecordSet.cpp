// XmlToRecordSet: a business result in the rowset format read into a new recordset.
#include "data/RowsetXml.h"
#include "zn/Business.h"

void XmlToRecordSet(const std::string& xml, RecordsetPtr& recordset) {
    // Read first: a refused answer leaves the caller's rows as they were.
    RecordsetPtr read = ReadRowsetXml(xml);
    recordset = std::move(read);
}
