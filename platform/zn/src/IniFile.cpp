// The host's settings-file name and ReadIniValue, which keeps the default when there is no file.
#include "zn/IniFile.h"

#include "zn/HostServices.h"

std::string IniFilename() {
    IHostServices* host = HostServices();
    return host ? host->IniFilename() : std::string();
}

void ReadIniValue(const std::string& fileName, const std::string& section, const std::string& key,
                  int& value) {
    if (fileName.empty()) return;
    value = TznIniFile(fileName).ReadInteger(section, key, value);
}
