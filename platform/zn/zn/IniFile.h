#pragma once
// The host's settings file and the settings-file access of the host maker's library.
#include <string>

#include "rtl/IniFiles.h"

// The host's settings file (full name); empty when no host is registered.
std::string IniFilename();

// A settings file read and written in the host's code page, each write going to disk at once.
class TznIniFile : public TIniFile {
    ZN_CLASS(TznIniFile, TIniFile)
public:
    explicit TznIniFile(std::string fileName) : TIniFile(std::move(fileName)) {}
};

// Reads an integer key into `value`, which the caller presets: a missing file, section or key, or a
// value that is not an integer, leaves it unchanged.
void ReadIniValue(const std::string& fileName, const std::string& section, const std::string& key,
                  int& value);
