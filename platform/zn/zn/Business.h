#pragma once
// The business call and the conversion of its result XML into a recordset.
#include <string>

#include "data/Recordset.h"
#include "rtl/Variant.h"

// Runs `method` on the host's server with `paramXml`. Negative means failure, `errorText` then
// holding the server's message (possibly empty); otherwise `result` holds the result XML as text.
// Never throws: a missing transport or one that throws yields -1 and a clear error text.
int BussinessMethod(const std::string& method, const std::string& paramXml, Variant& result,
                    std::string& errorText);

// Turns result XML (the rowset format, UTF-8) into a recordset. `recordset` is left null when the
// text holds no rowset: there is no data. Malformed XML or a rowset that contradicts its schema
// raises ERowsetError, whose message says what and where, and leaves `recordset` as it was.
void XmlToRecordSet(const std::string& xml, RecordsetPtr& recordset);
