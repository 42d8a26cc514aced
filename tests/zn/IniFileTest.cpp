// ReadIniValue's defaults, and the host's settings file written in the host's code page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "rtl/CodePage.h"
#include "TestOutput.h"
#include "zn/FakeHost.h"
#include "zn/IniFile.h"

namespace fs = std::filesystem;

namespace {
// Removes what an earlier run left, so a test starts without the file; removing a missing file is
// no error. The folder is shared, so tests must use different names.
fs::path TestFile(const std::string& name) {
    const fs::path dir = ZnTestRoot() / "ini";
    fs::create_directories(dir);
    fs::remove(dir / name);
    return dir / name;
}
} // namespace

TEST(ZnIniFile, ReadIniValueKeepsThePresetUnlessTheKeyHoldsAnInteger) {
    const fs::path file = TestFile("host.ini");
    {
        std::ofstream out(file);
        out << "[SysInfo]\nAccountDateStep=-1\nBad=abc\n";
    }
    // Starts at a value other than the stored -1, so the check proves that the key was read.
    int step = 0;
    ReadIniValue(file.string(), "SysInfo", "AccountDateStep", step);
    EXPECT_EQ(step, -1);
    // One variable serves all the failing reads, as each must leave 5 in it: a missing key, a
    // value that is no integer, a missing section, a missing file and an empty file name.
    int kept = 5;
    ReadIniValue(file.string(), "SysInfo", "Missing", kept);
    EXPECT_EQ(kept, 5);
    ReadIniValue(file.string(), "SysInfo", "Bad", kept);
    EXPECT_EQ(kept, 5);
    ReadIniValue(file.string(), "Other", "AccountDateStep", kept);
    EXPECT_EQ(kept, 5);
    ReadIniValue((file.parent_path() / "none.ini").string(), "SysInfo", "AccountDateStep", kept);
    EXPECT_EQ(kept, 5);
    ReadIniValue("", "SysInfo", "AccountDateStep", kept);
    EXPECT_EQ(kept, 5);
}

TEST(ZnIniFile, TheHostsSettingsFileIsWrittenInItsCodePage) {
    const fs::path file = TestFile("settings.ini");
    TFakeHostServices host;
    host.IniFile = file.string();
    ASSERT_EQ(IniFilename(), file.string());
    ASSERT_EQ(HostCodePage(), "GB18030");
    {
        // This object is gone before the second one is made, so the values read back come from the
        // file and not from its memory.
        TznIniFile ini(IniFilename());
        ini.WriteString("LastSelect", "FieldName1", "账套");
        ini.WriteInteger("LastSelect", "iCount", 1);
    }
    TznIniFile ini(IniFilename());
    EXPECT_EQ(ini.ReadString("LastSelect", "FieldName1", ""), "账套");
    EXPECT_EQ(ini.ReadInteger("LastSelect", "iCount", 0), 1);
    // Reading the text back would also succeed if both directions used UTF-8, so the raw bytes are
    // checked too.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find(ConvertFromUtf8("账套", "GB18030")), std::string::npos);
    EXPECT_EQ(bytes.find("账套"), std::string::npos); // not UTF-8 on disk
}

TEST(ZnIniFile, RegisteringAHostAppliesItsCodePage) {
    TFakeHostServices outer;
    {
        TFakeHostServices host(false);
        // Set before the scope registers the host, because registering is what applies the code
        // page.
        host.CodePage = "UTF-8";
        THostServicesScope scope(&host);
        EXPECT_EQ(HostCodePage(), "UTF-8");
    }
    // The end of the scope brings back the outer host together with its code page.
    EXPECT_EQ(HostCodePage(), "GB18030");
}
