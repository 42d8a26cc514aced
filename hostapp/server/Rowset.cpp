// The server's typed result columns and its day and time values as the runtime's date values.
#include "Rowset.h"

namespace znserver {

using namespace std::chrono;

namespace {

RecordsetField Column(std::string name, int type, int size) {
    RecordsetField f;
    f.name = std::move(name);
    f.type = type;
    f.definedSize = size;
    return f;
}

// Day 0 of the runtime's date values.
constexpr Day DateEpoch{year{1899} / December / 30};

} // namespace

RecordsetField IntegerColumn(std::string name) {
    RecordsetField f = Column(std::move(name), adInteger, 4);
    f.precision = 10;
    return f;
}

RecordsetField TextColumn(std::string name, int size) {
    return Column(std::move(name), adVarWChar, size);
}

RecordsetField DateTimeColumn(std::string name) {
    return Column(std::move(name), adDBTimeStamp, 16);
}

TDateTime ToDateTime(Day day) {
    return static_cast<TDateTime>((day - DateEpoch).count());
}

TDateTime ToDateTime(sys_seconds value) {
    // Rounding down keeps the time of day non-negative before 1970 too: 1899-12-31 06:00 gives day
    // 1 plus 21600 / 86400, so 1.25.
    Day day = floor<days>(value);
    return ToDateTime(day) + static_cast<double>((value - day).count()) / 86400.0;
}

} // namespace znserver
