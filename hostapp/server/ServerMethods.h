#pragma once
// Names of the business server's own methods beyond the module's, for the host's libraries.

namespace znhost {

// <param name="..."/> → rowset VC_VALUE, VC_TEXT.
inline constexpr const char* MethodDictionary = "GetDictionary";
// <param/> → rowset D_DATE, one row.
inline constexpr const char* MethodDatabaseDate = "GetDatabaseDate";
// The host's own questions, as named methods so that a desktop asks a remote server as it asks
// the embedded one. <param/> → rowset L_USERID, VC_NAME, L_FORMGRANT of the caller, one row.
inline constexpr const char* MethodUserInfo = "ZnUserInfo";
// <param/> → rowset L_ZTBH, VC_NAME, VC_TYPE, L_GRANT: the caller's account sets and rights.
inline constexpr const char* MethodUserSets = "ZnUserSets";

} // namespace znhost
