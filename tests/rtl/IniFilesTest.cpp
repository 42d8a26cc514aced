// Settings files: defaults, the parsing rules, rewrites that keep other lines byte for byte, the host
// code page and UTF-8 files, refusals that never lose the file, permissions and links kept.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "rtl/CodePage.h"
#include "rtl/IniFiles.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory of its own, so files from one test can't affect another and
// the directory can be checked for leftovers.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/zn_rtl_ini_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        // Only the path is set; the file doesn't exist until a test writes it.
        m_file = m_dir + "/host.ini";
    }
    // Needs write permission on the directory, so a test that takes it away must give it back
    // before it ends.
    void TearDown() override { fs::remove_all(m_dir); }

    // Replaces the whole file. Binary mode keeps line ends as given, and the temporary stream is
    // closed at the end of the statement, so the bytes are on disk before the next read.
    void WriteBytes(const std::string& bytes) { std::ofstream(m_file, std::ios::binary) << bytes; }
    std::string ReadBytes() const {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    size_t FilesInDir() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), {}));
    }

    std::string m_dir;
    std::string m_file;
};

TEST_F(IniFileTest, MissingFileOrKeyGivesTheDefault) {
    TIniFile ini(m_file);
    EXPECT_EQ(ini.ReadInteger("SysInfo", "AccountDateStep", 0), 0);
    EXPECT_EQ(ini.ReadString("LastSelect", "FieldName1", "none"), "none");
    EXPECT_FALSE(ini.SectionExists("SysInfo"));
    EXPECT_FALSE(fs::exists(m_file)); // reading never creates the file

    // Written after ini was created and had already answered with defaults; the reads below must
    // still see the new content.
    WriteBytes("[SysInfo]\nAccountDateStep=-1\nBad=12x\n");
    EXPECT_EQ(ini.ReadInteger("SysInfo", "AccountDateStep", 0), -1);
    // "12x" isn't a whole number, so the default is returned rather than the leading 12.
    EXPECT_EQ(ini.ReadInteger("SysInfo", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("SysInfo", "Missing", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Other", "AccountDateStep", 7), 7);
}

TEST_F(IniFileTest, ParsingFollowsTheProfileRules) {
    WriteBytes("; comment\r\n"
               "stray=before any section\r\n"
               " [ SysInfo ] \r\n"
               "  AccountDateStep = 3 \r\n"
               "Quoted=\"  padded  \"\r\n"
               "Single='x'\r\n"
               "Empty=\r\n"
               ";Hidden=1\r\n"
               "NoEquals\r\n"
               "Dup=first\r\n"
               "dup=second\r\n"
               "[sysinfo]\r\n"
               "Later=ignored\r\n");
    // The text above has one line for each rule: blanks around names and values are dropped, one
    // pair of matching quotes is removed, and comments and lines without an equals sign are no
    // keys.
    TIniFile ini(m_file);
    EXPECT_EQ(ini.ReadInteger("SYSINFO", "accountdatestep", 0), 3); // names ignore case
    EXPECT_EQ(ini.ReadString("SysInfo", "Quoted", ""), "  padded  ");
    EXPECT_EQ(ini.ReadString("SysInfo", "Single", ""), "x");
    // A key with nothing after the equals sign exists with an empty value, so the default "d"
    // isn't used.
    EXPECT_EQ(ini.ReadString("SysInfo", "Empty", "d"), "");
    EXPECT_TRUE(ini.ValueExists("SysInfo", "Empty"));
    EXPECT_FALSE(ini.ValueExists("SysInfo", "Hidden"));
    EXPECT_FALSE(ini.ValueExists("SysInfo", "NoEquals"));
    EXPECT_EQ(ini.ReadString("SysInfo", "Dup", ""), "first");
    EXPECT_EQ(ini.ReadString("SysInfo", "Later", "d"), "d"); // only the first copy of a section counts
    TStringList keys;
    ini.ReadSection("sysinfo", keys);
    // Keys come in file order with the spelling of the file. Dup is listed once, and neither the
    // stray line above the first section nor the second [sysinfo] adds anything.
    EXPECT_EQ(keys.ToVector(),
              (std::vector<std::string>{"AccountDateStep", "Quoted", "Single", "Empty", "Dup"}));
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.ToVector(), (std::vector<std::string>{"SysInfo"}));
}

TEST_F(IniFileTest, WriteReadRoundTripKeepsOtherLines) {
    WriteBytes("; settings\n[LastSelect]\niCount=1\n\n[Other]\nx=1\n");
    TIniFile ini(m_file);
    ini.WriteInteger("lastselect", "ICOUNT", 2); // an existing key keeps its spelling
    ini.WriteString("LastSelect", "FieldName2", "D_KSRQ");
    // Reading drops outer blanks, so the value is stored inside quotes to keep them.
    ini.WriteString("LastSelect", "FieldValue2", "  blanks kept  ");
    // Reading also removes one pair of quotes, so a value that has its own is stored with a second
    // pair around it.
    ini.WriteString("LastSelect", "FieldValue3", "\"quoted\"");
    ini.WriteBool("New", "Flag", true);
    EXPECT_EQ(ini.ReadInteger("LastSelect", "iCount", 0), 2);
    EXPECT_EQ(ini.ReadString("LastSelect", "FieldValue2", ""), "  blanks kept  ");
    EXPECT_EQ(ini.ReadString("LastSelect", "FieldValue3", ""), "\"quoted\"");
    EXPECT_TRUE(ini.ReadBool("New", "Flag", false));
    // New keys go after the last key of their section, before the blank line that separates it
    // from [Other]. A new section goes to the end of the file after a blank line. The comment and
    // [Other] are unchanged.
    EXPECT_EQ(ReadBytes(), "; settings\n[LastSelect]\niCount=2\nFieldName2=D_KSRQ\n"
                           "FieldValue2=\"  blanks kept  \"\nFieldValue3=\"\"quoted\"\"\n\n"
                           "[Other]\nx=1\n\n[New]\nFlag=1\n");
    ini.DeleteKey("LastSelect", "fieldname2");
    EXPECT_FALSE(ini.ValueExists("LastSelect", "FieldName2"));
    ini.EraseSection("OTHER");
    EXPECT_FALSE(ini.SectionExists("Other"));
    EXPECT_TRUE(ini.SectionExists("New"));
    EXPECT_EQ(FilesInDir(), 1u); // no temporary file left behind
}

TEST_F(IniFileTest, BlanksAroundNamesAreIgnoredOnWritingToo) {
    TIniFile ini(m_file);
    ini.WriteString(" SysInfo ", " AccountDateStep ", "1");
    ini.WriteString(" SysInfo ", " AccountDateStep ", "2"); // the same key: replaced, not added
    EXPECT_EQ(ini.ReadInteger("SysInfo", "AccountDateStep", 0), 2);
    EXPECT_EQ(ini.ReadInteger(" SysInfo", "AccountDateStep ", 0), 2);
    // Both names were trimmed before being stored and compared, so the second write found the key
    // of the first.
    EXPECT_EQ(ReadBytes(), "[SysInfo]\nAccountDateStep=2\n");
}

TEST_F(IniFileTest, ChineseTextIsStoredInTheHostCodePage) {
    TIniFile ini(m_file);
    ini.WriteString("LastSelect", "FieldValue1", "短期理财");
    ini.WriteString("账套", "名称", "基金账套");
    EXPECT_EQ(ReadBytes().find("短期"), std::string::npos);             // not UTF-8 on disk
    EXPECT_NE(ReadBytes().find("\xB6\xCC\xC6\xDA"), std::string::npos); // GB18030 bytes of 短期
    // A second object has nothing in memory from the writes, so its answers come from decoding the
    // bytes on disk.
    TIniFile again(m_file);
    EXPECT_EQ(again.ReadString("LastSelect", "FieldValue1", ""), "短期理财");
    EXPECT_EQ(again.ReadString("账套", "名称", ""), "基金账套");
}

TEST_F(IniFileTest, UndecodableLinesSurviveARewriteUntouched) {
    const std::string odd = "[A]\nodd=\xFF\xFE\n";
    WriteBytes(odd);
    TIniFile ini(m_file);
    // Each of the two bytes reads as one U+FFFD replacement character, which is EF BF BD in UTF-8.
    // That is for reading only: the rewrite below must copy the original FF FE, or the old value
    // would be lost for good.
    EXPECT_EQ(ini.ReadString("A", "odd", ""), "\xEF\xBF\xBD\xEF\xBF\xBD");
    ini.WriteString("A", "new", "1");
    EXPECT_EQ(ReadBytes(), odd + "new=1\n");
}

TEST_F(IniFileTest, Utf8FileWithByteOrderMarkStaysUtf8) {
    WriteBytes("\xEF\xBB\xBF[S]\r\nk=账套\r\n");
    TIniFile ini(m_file);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "账套");
    ini.WriteString("S", "k2", "基金");
    // The mark, the encoding and the CR LF line ends are all kept, and the added line follows
    // them.
    EXPECT_EQ(ReadBytes(), "\xEF\xBB\xBF[S]\r\nk=账套\r\nk2=基金\r\n");
    EXPECT_THROW(ini.WriteString("S", "k3", "\xE5\xE5"), EIniFileException);
}

TEST_F(IniFileTest, RefusesWhatWouldNotReadBackAndNeverLosesTheFile) {
    WriteBytes("[S]\nk=1\n");
    TIniFile ini(m_file);
    // Stored as a=b=x, this would read back as key "a" with the value "b=x".
    EXPECT_THROW(ini.WriteString("S", "a=b", "x"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "", "x"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S]", "a", "x"), EIniFileException);
    // The line break would end the value early and turn the rest into a section of its own.
    EXPECT_THROW(ini.WriteString("S", "a", "x\n[T]\ny=1"), EIniFileException);
    // Bytes that are no UTF-8 text would come back as other characters.
    EXPECT_THROW(ini.WriteString("S", "a", "n\x8C\xBB"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S\xE5\xE5", "a", "x"), EIniFileException);
    EXPECT_THROW(ini.WriteString("S", "\xFF", "x"), EIniFileException);
    // None of the refused writes above may have changed a byte.
    EXPECT_EQ(ReadBytes(), "[S]\nk=1\n");

    if (::geteuid() != 0) { // root may write anywhere
        // Takes write permission from the directory only; the file itself stays writable. The
        // write must report the failure and leave the old value in place.
        ASSERT_EQ(::chmod(m_dir.c_str(), 0500), 0);
        EXPECT_THROW(ini.WriteString("S", "k", "2"), EIniFileException);
        // Restored here so that TearDown can delete the directory.
        ASSERT_EQ(::chmod(m_dir.c_str(), 0700), 0);
        EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    }
    TIniFile missingDir(m_dir + "/no/such/dir/x.ini");
    // Missing directories aren't created on the way; the write fails instead.
    EXPECT_THROW(missingDir.WriteString("S", "k", "1"), EIniFileException);
}

TEST_F(IniFileTest, WriteKeepsPermissionsAndFollowsLinks) {
    WriteBytes("[S]\nk=1\n");
    ASSERT_EQ(::chmod(m_file.c_str(), 0640), 0);
    const std::string link = m_dir + "/link.ini";
    fs::create_symlink(m_file, link);
    TIniFile viaLink(link);
    // The write must change the file the link points to. Replacing the link itself with a regular
    // file would leave the real settings at their old value.
    viaLink.WriteString("S", "k", "2");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(TIniFile(m_file).ReadString("S", "k", ""), "2");
    struct stat st {};
    ASSERT_EQ(::stat(m_file.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions, which must be the
    // 0640 set above.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A new file is its owner's alone.
    const std::string fresh = m_dir + "/fresh.ini";
    TIniFile(fresh).WriteString("S", "k", "1");
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
