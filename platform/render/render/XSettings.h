#pragma once
// Reading the X settings that a settings daemon publishes (the _XSETTINGS_SETTINGS property of the
// _XSETTINGS_S<screen> selection owner): a byte-order mark, a serial, and a list of typed entries.
#include <optional>
#include <string_view>

// The integer setting `name` (e.g. "Net/DoubleClickTime") in a settings blob; nothing when the
// blob is malformed or holds no integer of that name.
std::optional<int> XSettingsInteger(std::string_view blob, std::string_view name);
