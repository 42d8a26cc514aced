#pragma once
// znserver's configuration file: INI sections [Server], [Limits] and [Login] (the example beside
// this file says every key). Relative file names are taken beside the configuration file.
#include <string>

#include "Service.h"

namespace znservice {

// Reads `path` over `options`; "" when it reads, else why not.
std::string LoadConfig(const std::string& path, TServiceOptions& options);
// The warning to log when others than the owner and group can read `path` (it may name the store
// and the key); "" when they cannot.
std::string ConfigModeWarning(const std::string& path);

} // namespace znservice
