// XmlToRecordSet: a business result in the rowset format read into a new recordset.
#include "data/RowsetXml.h"
#include "zn/Business.h"

void XmlToRecordSet(const std::string& xml, RecordsetPtr& recordset) {
    recordset.reset();
    recordset = ReadRowsetXml(xml);
}
