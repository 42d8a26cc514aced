// Where znhost keeps its files: the build tree's folder, the installed host's XDG folders, and the
// system settings file read under the user's, key by key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "HostLayout.h"
#include "rtl/IniFiles.h"

namespace fs = std::filesystem;

namespace {

// Builds small file trees in a scratch folder and checks which paths HostLayoutFor and
// DocumentsFolder derive, how THostSettings joins two settings files and what MakePrivateFolder
// creates. The fixture gives each test a fresh tree with bin and home folders, and a map of
// variables that Env wraps as the lookup function, so tests edit the map and not the process
// environment. What separates the build tree's layout from the installed one here is an .ini file
// beside the executable's path.
class HostLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. Tests within one
        // process share the path, so they must run one after another.
        dir = fs::temp_directory_path() / ("znhost-layout-" + std::to_string(getpid()));
        // A run that ended before TearDown may have left a folder under the same process id.
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "home");
        env["HOME"] = (dir / "home").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    TGetEnv Env() const {
        // The map is read at each call, so later changes to env are seen. The returned pointer
        // belongs to the map's string and holds only until that entry changes or goes. A missing
        // name gives nullptr, which differs from a variable set to empty.
        return [this](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        };
    }
    void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the code under test opens it.
        std::ofstream(file) << text;
    }

    fs::path dir;
    std::map<std::string, std::string> env;
};

TEST_F(HostLayout, ABuildTreeKeepsEverythingBesideTheExecutable) {
    const std::string exe = (dir / "bin" / "znhost").string();
    // The znhost executable itself is never created; only its path is passed on.
    Write(exe + ".ini", "[Server]\n");
    const THostLayout layout = HostLayoutFor(exe, "/etc/znhost/znhost.ini", Env());
    EXPECT_FALSE(layout.installed);
    const std::string folder = (dir / "bin").string() + "/";
    EXPECT_EQ(layout.libraryFolder, folder);
    EXPECT_EQ(layout.userSettings, exe + ".ini");
    // Empty although a system path was passed in: a build tree does not take the system's
    // settings.
    EXPECT_EQ(layout.systemSettings, "");
    EXPECT_EQ(layout.dataFolder, folder);
    EXPECT_EQ(layout.documentsFolder, folder);
    EXPECT_EQ(layout.logFile, "");
}

TEST_F(HostLayout, AnInstalledHostUsesTheUsersXdgFolders) {
    const std::string exe = (dir / "bin" / "znhost").string();
    // Copied out because the loop below replaces env as a whole.
    const std::string home = env["HOME"];
    // Folders come out with exactly one closing slash, whether the variable had one ("/x/state/")
    // or not ("/x/config"). The last row also covers a variable set to empty and one not set; both
    // fall back to the folder under home.
    struct Case {
        const char* name;
        std::map<std::string, std::string> vars;
        std::string config, data, state;
    } cases[] = {
        {"unset", {}, home + "/.config/", home + "/.local/share/", home + "/.local/state/"},
        {"set",
         {{"XDG_CONFIG_HOME", "/x/config"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_STATE_HOME", "/x/state/"}},
         "/x/config/",
         "/x/data/",
         "/x/state/"},
        // A relative value is ignored, as the base directory rules say.
        {"relative",
         {{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", ""}},
         home + "/.config/",
         home + "/.local/share/",
         home + "/.local/state/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from HOME alone, so variables of the row before do not leak into this one.
        env = {{"HOME", home}};
        env.insert(c.vars.begin(), c.vars.end());
        const THostLayout layout = HostLayoutFor(exe, "/etc/znhost/znhost.ini", Env());
        EXPECT_TRUE(layout.installed);
        // Derived from the executable's place, not from the environment: dir/bin/znhost leads to
        // dir/lib/znhost/.
        EXPECT_EQ(layout.libraryFolder, dir.string() + "/lib/znhost/");
        EXPECT_EQ(layout.systemSettings, "/etc/znhost/znhost.ini");
        EXPECT_EQ(layout.userSettings, c.config + "znhost/znhost.ini");
        EXPECT_EQ(layout.dataFolder, c.data + "znhost/");
        EXPECT_EQ(layout.logFile, c.state + "znhost/znhost.log");
        // No user-dirs.dirs exists in this test, so documents fall back to the home folder.
        EXPECT_EQ(layout.documentsFolder, home + "/");
    }
}

TEST_F(HostLayout, DocumentsAreWhereUserDirsSays) {
    const std::string home = env["HOME"];
    // $HOME is replaced by the looked-up value and other bytes pass unchanged. A relative path or
    // a missing closing quote counts as no entry and gives the home folder.
    struct Case {
        const char* file; // user-dirs.dirs, nullptr for none
        std::string expected;
    } cases[] = {
        {nullptr, home + "/"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n", home + "/文档/"},
        {"# comment\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs/"},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", home + "/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", home + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "none");
        // Removes the file of the row before, so a row with nullptr finds none wherever it stands
        // in the table.
        fs::remove_all(dir / "home" / ".config");
        if (c.file) Write(dir / "home" / ".config" / "user-dirs.dirs", c.file);
        EXPECT_EQ(DocumentsFolder(Env()), c.expected);
    }
}

TEST_F(HostLayout, TheSystemFilesKeysShowThroughWhereTheUsersFileHasNone) {
    const fs::path system = dir / "etc" / "znhost.ini", user = dir / "user" / "znhost.ini";
    Write(system, "[Server]\nUrl=https://server.example:8443\nLoginUser=3\n[SysInfo]\nLocale=zh\n");
    Write(user, "[Server]\nLoginUser=2\n[SysInfo]\nLocale=\n");
    const THostSettings settings(system.string(), user.string());
    // The user's file has a [Server] section but no Url, so the two files are joined by key and
    // not by section.
    EXPECT_EQ(settings.ReadString("Server", "Url", ""), "https://server.example:8443");
    EXPECT_EQ(settings.ReadInteger("Server", "LoginUser", 1), 2);
    // A key the user set empty stays empty: it is there.
    EXPECT_EQ(settings.ReadString("SysInfo", "Locale", "en"), "");
    // In neither file, so the caller's default comes back.
    EXPECT_EQ(settings.ReadString("Folders", "Export", "export"), "export");
    // Without a system file only the user's counts; a missing system file is no error.
    EXPECT_EQ(THostSettings("", user.string()).ReadString("Server", "Url", "none"), "none");
    EXPECT_EQ(
        THostSettings((dir / "missing.ini").string(), user.string()).ReadInteger("Server", "LoginUser", 1),
        2);
}

TEST_F(HostLayout, PrivateFoldersAreTheUsersAlone) {
    const fs::path folder = dir / "home" / ".local" / "share" / "znhost";
    std::string error;
    // The parents .local and share do not exist yet either, so the whole chain has to be made.
    ASSERT_TRUE(MakePrivateFolder(folder.string() + "/", &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries; 0700 leaves group and others
    // nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakePrivateFolder(folder.string(), &error)) << "an existing folder is fine";
    // A plain file where a parent folder is needed makes creation fail even for root, which a test
    // built on permissions would not.
    Write(dir / "file", "x");
    EXPECT_FALSE(MakePrivateFolder((dir / "file" / "sub").string(), &error));
    EXPECT_NE(error.find((dir / "file").string()), std::string::npos) << error;
}

} // namespace
