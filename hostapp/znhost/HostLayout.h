#pragma once
// Where znhost finds its plug-in and keeps its settings, store, documents and log. A build tree
// (a znhost.ini beside the executable) keeps everything beside the executable; an installed host
// (bin/znhost with its libraries in lib/znhost) reads the system settings file first and the
// user's over it, key by key, and keeps the user's files in the XDG folders of that user.
#include <functional>
#include <string>

// Reads an environment variable; null when unset. Tests give their own.
using TGetEnv = std::function<const char*(const char*)>;

struct THostLayout {
    bool installed{false};
    std::string libraryFolder;   // the plug-in and the host libraries, with a trailing "/"
    std::string systemSettings;  // read under the user's file; empty in a build tree
    std::string userSettings;    // the host's settings file: read over the system's, written by the module
    std::string dataFolder;      // where a relative store name lives, with a trailing "/"
    std::string documentsFolder; // where relative export and print folders live, with a trailing "/"
    std::string logFile;         // a window session's log; empty in a build tree
};

inline constexpr const char* kHostPackage = "znhost";
// Where an office sets what every desktop of the machine shares, such as the server's address.
inline constexpr const char* kSystemSettingsFile = "/etc/znhost/znhost.ini";

// The layout of the host at `executable`: a build tree when `<executable>.ini` exists, else the
// installed layout under the executable's parent folder, with `systemSettings` as the system file.
THostLayout HostLayoutFor(const std::string& executable, const std::string& systemSettings,
                          const TGetEnv& getenv);

// An XDG base folder: the variable's value when it is an absolute path, else `belowHome` in the
// user's home; with a trailing "/".
std::string XdgFolder(const TGetEnv& getenv, const char* variable, const char* belowHome);
// The user's documents folder as xdg-user-dirs records it (XDG_DOCUMENTS_DIR in user-dirs.dirs of
// the configuration folder), else the home folder; with a trailing "/".
std::string DocumentsFolder(const TGetEnv& getenv);

// Makes `folder` and its missing parents; the last one is made private to the user (0700). False,
// with the system's reason in `error`, when it cannot be made.
bool MakePrivateFolder(const std::string& folder, std::string* error);

// A setting read from the user's file, else the system file, else the default.
class THostSettings {
public:
    THostSettings(std::string systemFile, std::string userFile);
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // The value read as an integer; the default when missing or not a number.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    const std::string& UserFile() const { return m_userFile; }

private:
    std::string m_systemFile;
    std::string m_userFile;
};
