#pragma once
// The server's result columns and values, written as rowset XML by the data layer's writer.
#include <chrono>
#include <string>

#include "Calendar.h"
#include "data/Recordset.h"
#include "rtl/DateTime.h"

namespace znserver {

RecordsetField IntegerColumn(std::string name);
RecordsetField TextColumn(std::string name, int size);
RecordsetField DateTimeColumn(std::string name);

// A calendar day, or a day and time, as the runtime's date value.
TDateTime ToDateTime(Day day);
TDateTime ToDateTime(std::chrono::sys_seconds value);

} // namespace znserver
