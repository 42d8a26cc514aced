#pragma once
// Names of the business server's own methods beyond the module's, for the host's libraries.

namespace znhost {

// <param name="..."/> → rowset VC_VALUE, VC_TEXT.
inline constexpr const char* MethodDictionary = "GetDictionary";
// <param/> → rowset D_DATE, one row.
inline constexpr const char* MethodDatabaseDate = "GetDatabaseDate";

} // namespace znhost
