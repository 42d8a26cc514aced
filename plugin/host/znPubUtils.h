#pragma once
// Host support services of the module: the host's dictionaries, the database and working dates,
// the host's shared memory block (grid colours) and the skinning of dialogs. The host functions
// behind them live in the host libraries libznCommon.so and libznSkin.so, looked up by name at every
// call; when a library or a function is missing, each service falls back quietly.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "rtl/DateTime.h"
#include "vcl/Messages.h"
#include "zn/HostContract.h"

class TStrings;
class TCustomForm;

// File names of the host libraries, found in the host library folder (the host executable's).
inline constexpr const char* kHostCommonLibrary = "libznCommon.so";
inline constexpr const char* kHostSkinLibrary = "libznSkin.so";

// The shared block's name, size and colour offsets are the host contract's (zn/HostContract.h).

// Fills `values` and `texts` from the host dictionary `name` and answers the number of rows. The
// texts of "用户账套", "基金账套" and "管理账套" show their codes ("1_稳盈货币市场基金"); other
// dictionaries show bare texts. Without the host function both lists stay untouched and 0 comes back.
int FillDictionary(const std::string& name, TStrings& values, TStrings& texts);
// The same, codes shown exactly when `showCodes` is set.
int FillDictionary(const std::string& name, TStrings& values, TStrings& texts, bool showCodes);

// The host's database date and time; the local clock without the host function.
TDateTime DatabaseDate();
// The default date everywhere: the database date moved by the host setting "AccountDateStep"
// (section "SysInfo" of the settings file named like the host executable with ".ini"), without
// a time of day. A step that would leave 0001-01-01 to 9999-12-31 is ignored (said once on
// standard error, the host's log).
TDateTime WorkingDate();
// The settings file WorkingDate reads: the one the host names (`IniFilename`), else the host
// executable's full name with the extension ".ini".
std::string HostSettingsFileName();

// Opens the host's shared block of the window `handle`, creating it when the host has not; nothing
// happens when it is open already. Raises EOSError with the system's code and message when it can
// neither be opened nor created, or not be mapped; it then stays closed.
void OpenSharedBlock(HWND handle);
// Unmaps and closes the block; idempotent.
void CloseSharedBlock();
bool SharedBlockMapped();
// The block's name for a window handle, the handle written as a signed 32-bit decimal number.
std::string SharedBlockName(HWND handle);
// The 32-bit little-endian value at `offset` of the mapped block; nullopt when the block is not
// mapped or the value would reach past its end.
std::optional<int32_t> SharedBlockInt32(size_t offset);

// Gives `form` the host's look through the host's SkinDialogForm, only when that function exists
// and the shared block is mapped. Every caller passes 0 as `option`.
void SkinDialog(TCustomForm* form, int option);
