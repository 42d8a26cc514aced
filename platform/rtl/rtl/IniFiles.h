#pragma once
// Settings (INI) files as the platform's profile functions read them: "[Section]" lines and
// "Key=Value" lines, section and key names compared ignoring the case of ASCII letters, blanks
// around names and values ignored, one pair of matching quotes around a value removed, the first
// of duplicate sections or keys winning, lines starting with ";" being comments.
//
// Every call reads the file afresh and every write goes to disk at once, so several objects and
// processes may share one file. The text is in the host code page (CodePage.h); a file that starts
// with a UTF-8 byte order mark is read and written as UTF-8 instead. A write never loses the file:
// the new contents go to a temporary file beside it that is then renamed over the old one, which
// keeps the old file's mode; a new file is readable and writable by its owner only (0600).
#include <string>

#include "rtl/Classes.h"

// A settings file that cannot be written, or a name or value that a settings file cannot hold.
class EIniFileException : public Exception {
    using Exception::Exception;
};

class TIniFile : public TObject {
    ZN_CLASS(TIniFile, TObject)
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return m_fileName; }

    // A missing file, section or key gives the default.
    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& defaultValue) const;
    // The value read as an integer (decimal or "$"/"0x" hex); the default when missing or not a number.
    int ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const;
    // An integer value, 0 meaning false; the default when missing or not a number.
    bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;
    double ReadFloat(const std::string& section, const std::string& ident, double defaultValue) const;

    // Write the value, creating the file, the section and the key as needed. Throws
    // EIniFileException when the file cannot be written, and for an empty section or key, a key
    // holding "=", a section holding "]", any of them holding a line break, or one that the file's
    // encoding cannot hold (bytes that are no UTF-8 text), which would make the file read back
    // differently.
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, int value);
    void WriteBool(const std::string& section, const std::string& ident, bool value);
    void WriteFloat(const std::string& section, const std::string& ident, double value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& ident) const;
    // The key names of a section, in file order (the list is cleared first).
    void ReadSection(const std::string& section, TStrings& idents) const;
    void ReadSections(TStrings& sections) const;
    // "Key=Value" items of a section.
    void ReadSectionValues(const std::string& section, TStrings& values) const;
    // Removes the section with its keys (every copy of it); nothing happens when it is missing.
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& ident);
    // Writes go to disk at once; kept for callers that flush explicitly.
    void UpdateFile() {}

private:
    std::string m_fileName;
};
