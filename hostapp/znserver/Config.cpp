// LoadConfig: the configuration file's keys read into the service's options, numbers checked against
// their ranges, file names taken beside the file.
#include "Config.h"

#include <sys/stat.h>

#include <cstdio>
#include <unistd.h>

#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

namespace znservice {

namespace {

// Names that stand on their own pass unchanged. An empty one has to stay empty, or TService could
// not report the setting as missing. The rest is plain concatenation, so folder must end with its
// slash: '/etc/znserver/' and 'key.pem' give '/etc/znserver/key.pem'.
std::string Beside(const std::string& folder, const std::string& name) {
    if (name.empty() || name[0] == '/' || name == ":memory:" || znserver::IsPostgreSqlLocation(name))
        return name;
    return folder + name;
}

} // namespace

// A missing key leaves its option as it came in. Reading goes on after a fault and the first fault
// is the one returned, so the options may be partly overwritten when the result is not empty.
std::string LoadConfig(const std::string& path, TServiceOptions& o) {
    if (access(path.c_str(), R_OK) != 0) return "the configuration file " + path + " cannot be read";
    TIniFile ini(path);
    const std::string folder = ExtractFilePath(path);
    std::string error;
    auto number = [&](const char* section, const char* key, int& value, int lowest, int highest) {
        const std::string text = ini.ReadString(section, key, "");
        if (text.empty()) return;
        int v = 0;
        // A refused number leaves value alone: Port = 70000 is above 65535, so the port stays 8443
        // and the error names the range.
        if (!TryStrToInt(text, v) || v < lowest || v > highest) {
            if (error.empty())
                error = path + ": [" + section + "] " + key + " takes a number from " +
                        std::to_string(lowest) + " to " + std::to_string(highest) + ", not '" + text + "'";
            return;
        }
        value = v;
    };
    o.listen = ini.ReadString("Server", "Listen", o.listen);
    number("Server", "Port", o.port, 0, 65535);
    o.certificate = Beside(folder, ini.ReadString("Server", "Certificate", o.certificate));
    o.key = Beside(folder, ini.ReadString("Server", "Key", o.key));
    o.plainHttp = ini.ReadBool("Server", "PlainHttp", o.plainHttp);
    o.database = Beside(folder, ini.ReadString("Server", "Database", o.database));

    number("Limits", "Workers", o.workers, 1, 4096);
    number("Limits", "QueueLimit", o.queueLimit, 1, 65536);
    number("Limits", "KeepAliveSeconds", o.keepAliveSeconds, 1, 3600);
    number("Limits", "KeepAliveRequests", o.keepAliveRequests, 1, 1000000);
    // The option counts bytes and the key KiB: 1048576 becomes 1024 here and is multiplied back
    // below, even when the key is missing.
    int maxKib = static_cast<int>(o.maxRequestBytes / 1024);
    number("Limits", "MaxRequestKiB", maxKib, 1, 65536);
    o.maxRequestBytes = static_cast<size_t>(maxKib) * 1024;
    number("Limits", "ReadTimeoutSeconds", o.readTimeoutSeconds, 1, 600);
    number("Limits", "WriteTimeoutSeconds", o.writeTimeoutSeconds, 1, 600);
    number("Limits", "StoreConnections", o.storeConnections, 1, 1024);
    number("Limits", "StoreWaitSeconds", o.storeWaitSeconds, 1, 600);
    number("Limits", "LoginThreads", o.loginThreads, 1, 64);
    number("Limits", "LoginQueue", o.loginQueue, 1, 4096);

    // The timeout counts seconds: 1800 becomes 30 minutes. The upper bound of 43200 minutes is 30
    // days.
    int idleMinutes = static_cast<int>(o.login.idleTimeout.count() / 60);
    number("Login", "IdleTimeoutMinutes", idleMinutes, 1, 60 * 24 * 30);
    o.login.idleTimeout = std::chrono::minutes{idleMinutes};
    const std::string cost = LowerCase(ini.ReadString("Login", "PasswordCost", "default"));
    if (cost == "minimum")
        o.login.cost = znserver::TPasswordCost::Minimum();
    else if (cost != "default" && error.empty())
        error = path + ": [Login] PasswordCost is 'default' or 'minimum', not '" + cost + "'";
    return error;
}

std::string ConfigModeWarning(const std::string& path) {
    struct stat st {};
    // Any permission bit for others counts: 0644 leaves 4 and warns, 0640 leaves 0. A file that
    // cannot be examined gives no warning.
    if (stat(path.c_str(), &st) != 0 || (st.st_mode & S_IRWXO) == 0) return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "warning: the configuration file " + path + " is open to others (mode " + mode +
           "), yet it names the store and the key (chmod 640 " + path + ")";
}

} // namespace znservice
