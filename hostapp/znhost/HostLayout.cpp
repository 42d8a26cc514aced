// The host's folders: the build tree's beside the executable, the installed host's in the
// system's and the user's XDG places.
#include "HostLayout.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

namespace {

// Chooses where the host's files live and reads its settings. HostLayoutFor takes one of two
// paths: an ini file beside the executable keeps everything there, otherwise the folders are built
// from ParentFolder, XdgFolder and DocumentsFolder. The latter two fall back on HomeFolder, and
// the environment is reached through the caller's TGetEnv. Working out a layout creates nothing on
// disk; MakePrivateFolder is the step that does. THostSettings then looks a key up in the user's
// file before the system's.
std::string HomeFolder(const TGetEnv& getenv) {
    if (const char* home = getenv("HOME"); home && *home == '/') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
    return "/";
}

// Keeps the trailing "/" so that callers can append directly: "/usr/bin/" is cut to "/usr/bin" and
// gives "/usr/". The root, or a name without a slash, gives "/".
std::string ParentFolder(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    const size_t slash = f.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : f.substr(0, slash + 1);
}

} // namespace

std::string XdgFolder(const TGetEnv& getenv, const char* variable, const char* belowHome) {
    // XDG base folders must be absolute; a relative value is ignored.
    if (const char* value = getenv(variable); value && *value == '/')
        return IncludeTrailingPathDelimiter(value);
    // An unset or empty variable also ends here: with HOME=/home/u and ".config" the result is
    // "/home/u/.config/".
    return IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(HomeFolder(getenv)) + belowHome);
}

std::string DocumentsFolder(const TGetEnv& getenv) {
    const std::string home = IncludeTrailingPathDelimiter(HomeFolder(getenv));
    // A missing file needs no check of its own: the first getline fails and the home folder is
    // returned.
    std::ifstream in(XdgFolder(getenv, "XDG_CONFIG_HOME", ".config") + "user-dirs.dirs");
    std::string line;
    // The file's lines read XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path, as
    // xdg-user-dirs writes them; a value naming the home folder itself means there is none.
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=\"";
        // The key must start the line, so commented-out entries are passed over.
        if (line.compare(0, key.size(), key) != 0) continue;
        const size_t end = line.find('"', key.size());
        if (end == std::string::npos) break;
        std::string value = line.substr(key.size(), end - key.size());
        // Only a leading $HOME is expanded, since no shell reads the value: "$HOME/Documents"
        // loses its first 5 characters and becomes "/home/u/Documents".
        if (value.compare(0, 5, "$HOME") == 0)
            value = HomeFolder(getenv) + value.substr(5);
        else if (value.empty() || value[0] != '/')
            break;
        return IncludeTrailingPathDelimiter(value);
    }
    return home;
}

// Walks the path one "/" at a time, making each prefix in turn: "/a/b/" makes "/a" with 0755, then
// "/a/b" with 0700, both narrowed by the umask. A folder that already exists keeps its mode. An
// empty name skips the loop and fails at the stat.
bool MakePrivateFolder(const std::string& folder, std::string* error) {
    std::string path;
    size_t start = 0;
    while (start < folder.size()) {
        size_t slash = folder.find('/', start + 1);
        if (slash == std::string::npos) slash = folder.size();
        path = folder.substr(0, slash);
        start = slash;
        if (path.empty() || path == "/") continue;
        // True when nothing but slashes follows, so a trailing "/" does not cost the real last
        // folder its private mode.
        const bool last = folder.find_first_not_of('/', slash) == std::string::npos;
        if (::mkdir(path.c_str(), last ? 0700 : 0755) != 0 && errno != EEXIST) {
            if (error) *error = path + "：" + std::strerror(errno);
            return false;
        }
        if (last) break;
    }
    struct stat st {};
    // EEXIST was accepted above and can also mean a plain file of that name, so the result must be
    // shown to be a folder.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = folder + "：" + std::strerror(errno ? errno : ENOTDIR);
        return false;
    }
    return true;
}

THostLayout HostLayoutFor(const std::string& executable, const std::string& systemSettings,
                          const TGetEnv& getenv) {
    THostLayout layout;
    const std::string folder = ExtractFilePath(executable);
    const std::string besideIni = ChangeFileExt(executable, ".ini");
    // The file's presence alone decides. In this branch installed stays false, and systemSettings
    // and logFile stay empty.
    if (FileExists(besideIni)) {
        layout.libraryFolder = folder;
        layout.userSettings = besideIni;
        layout.dataFolder = folder;
        layout.documentsFolder = folder;
        return layout;
    }
    layout.installed = true;
    // For "/usr/bin/znhost" this is "/usr/lib/znhost/", so the installation can sit under another
    // prefix without a setting.
    layout.libraryFolder = ParentFolder(folder) + "lib/" + kHostPackage + "/";
    layout.systemSettings = systemSettings;
    layout.userSettings = XdgFolder(getenv, "XDG_CONFIG_HOME", ".config") + kHostPackage + "/znhost.ini";
    layout.dataFolder = XdgFolder(getenv, "XDG_DATA_HOME", ".local/share") + kHostPackage + "/";
    layout.documentsFolder = DocumentsFolder(getenv);
    layout.logFile = XdgFolder(getenv, "XDG_STATE_HOME", ".local/state") + kHostPackage + "/znhost.log";
    return layout;
}

THostSettings::THostSettings(std::string systemFile, std::string userFile)
    : m_systemFile(std::move(systemFile)), m_userFile(std::move(userFile)) {}

std::string THostSettings::ReadString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const {
    const TIniFile user(m_userFile);
    // With no system file the user's file answers even for a missing key, which yields the
    // default.
    if (user.ValueExists(section, key) || m_systemFile.empty())
        return user.ReadString(section, key, defaultValue);
    return TIniFile(m_systemFile).ReadString(section, key, defaultValue);
}

int THostSettings::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
    // A key present in the user's file hides the system's even when its value is not a number: the
    // result is then the default, not the system's value.
    const TIniFile user(m_userFile);
    if (user.ValueExists(section, key) || m_systemFile.empty())
        return user.ReadInteger(section, key, defaultValue);
    return TIniFile(m_systemFile).ReadInteger(section, key, defaultValue);
}
