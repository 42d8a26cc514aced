// TIniFile: each call parses the file afresh into lines that keep their original bytes, and each
// write replaces the file through a temporary beside it, so unchanged lines survive byte for byte.
#include "rtl/IniFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "rtl/CodePage.h"
#include "rtl/Scope.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"

namespace {

// Only a file that starts with these bytes is treated as UTF-8. Parse strips them before splitting
// lines and Save puts them back, so they never show up in the first line's text.
const std::string kBom = "\xEF\xBB\xBF";

// The file as lines. Each line keeps its original bytes, so that rewriting the file leaves every
// line that was not changed exactly as it was, undecodable bytes included.
struct IniDoc {
    // Kept in step with text: entry i of both is the same line, without its line end. Change them
    // only through SetLine, InsertLine and EraseLines, or an index found in text would hit another
    // line in raw, which is what Save writes.
    std::vector<std::string> raw;
    std::vector<std::string> text; // UTF-8
    // Set by Parse before it decodes the first line. A document loaded from a missing file keeps
    // false, so a new file is written in the host code page.
    bool utf8{false};
    // One line end for the whole document, as raw does not record each line's own: Save puts it
    // after every line, the last one included.
    std::string lineEnd{"\n"};

    std::string Decode(std::string_view bytes) const {
        return utf8 ? Utf8Sanitize(bytes) : ConvertToUtf8(bytes, HostCodePage());
    }
    std::string Encode(std::string_view s) const {
        return utf8 ? std::string(s) : ConvertFromUtf8(s, HostCodePage());
    }
    void SetLine(size_t i, const std::string& s) {
        raw[i] = Encode(s);
        text[i] = s;
    }
    // Inserts before line i; i equal to the line count appends.
    void InsertLine(size_t i, const std::string& s) {
        raw.insert(raw.begin() + static_cast<std::ptrdiff_t>(i), Encode(s));
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(i), s);
    }
    // Removes the half-open range [from, to), the same form of range that FindSection gives.
    void EraseLines(size_t from, size_t to) {
        raw.erase(raw.begin() + static_cast<std::ptrdiff_t>(from),
                  raw.begin() + static_cast<std::ptrdiff_t>(to));
        text.erase(text.begin() + static_cast<std::ptrdiff_t>(from),
                   text.begin() + static_cast<std::ptrdiff_t>(to));
    }
};

// Never returns, so callers need no return after it. Callers whose cleanup makes further system
// calls must pick up errno first.
[[noreturn]] void WriteError(const std::string& fileName, int err) {
    throw EIniFileException("Unable to write to " + fileName + ": " + std::strerror(err));
}

// Reads the whole file; false when it does not exist. Other read errors give `err`.
bool ReadBytes(const std::string& fileName, std::string& bytes, int& err) {
    err = 0;
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A path that runs through something other than a folder (ENOTDIR) counts as a missing
        // file too.
        err = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        return false;
    }
    bytes.clear();
    char buf[8192];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Taken before the close below, which may change errno.
            err = errno;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// Expects a fresh `doc`, as lines are appended to it. A final line end adds no empty line:
// "a\nb\n" and "a\nb" both give the two lines a and b.
void Parse(std::string bytes, IniDoc& doc) {
    if (bytes.compare(0, kBom.size(), kBom) == 0) {
        doc.utf8 = true;
        bytes.erase(0, kBom.size());
    }
    // A single CRLF anywhere makes CRLF the line end for the whole file when it is saved.
    if (bytes.find("\r\n") != std::string::npos) doc.lineEnd = "\r\n";
    size_t p = 0;
    while (p < bytes.size()) {
        size_t e = bytes.find('\n', p);
        std::string line = bytes.substr(p, e == std::string::npos ? std::string::npos : e - p);
        // Lines are split at '\n' alone, so the '\r' of a CRLF pair is still there and would
        // otherwise end up in raw and be doubled by Save.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Must come before the push to raw, which moves `line` away.
        doc.text.push_back(doc.Decode(line));
        doc.raw.push_back(std::move(line));
        if (e == std::string::npos) break;
        p = e + 1;
    }
}

// Loads the file for reading; a missing or unreadable file reads as empty.
IniDoc LoadForRead(const std::string& fileName) {
    IniDoc doc;
    std::string bytes;
    int err = 0;
    if (ReadBytes(fileName, bytes, err)) Parse(std::move(bytes), doc);
    return doc;
}

// Loads the file for a change; a file that exists but cannot be read is an error, since rewriting
// it from nothing would lose it.
IniDoc LoadForWrite(const std::string& fileName) {
    IniDoc doc;
    std::string bytes;
    int err = 0;
    if (ReadBytes(fileName, bytes, err))
        Parse(std::move(bytes), doc);
    else if (err != 0)
        WriteError(fileName, err);
    return doc;
}

// Writes the lines to a temporary file beside the target and renames it over the target.
void Save(const std::string& fileName, const IniDoc& doc) {
    std::string target = fileName;
    struct stat st {};
    bool existed = ::stat(fileName.c_str(), &st) == 0;
    if (existed) {
        // Replace what a symbolic link points to, not the link.
        char resolved[PATH_MAX];
        if (::realpath(fileName.c_str(), resolved)) target = resolved;
    }
    // The file is put together from raw, not text, so a line whose bytes do not decode goes back
    // as it was read.
    std::string content = doc.utf8 ? kBom : std::string{};
    for (const std::string& line : doc.raw)
        content += line + doc.lineEnd;

    // In the target's own folder, so the rename below stays within one file system, where it swaps
    // the file in one step: a reader sees the old content or the new, never a part. mkstemp
    // overwrites the X's in place, so tmp then holds the real name.
    std::string tmp = target + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) WriteError(fileName, errno);
    // For failures while fd is open: it drops the temporary and throws, leaving the target
    // untouched. The error is passed by value, so close and unlink cannot change it.
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        WriteError(fileName, err);
    };
    // A file kept its mode; a new one is its owner's alone, as settings may say where a user works.
    if (::fchmod(fd, existed ? (st.st_mode & 07777) : 0600) != 0) fail(errno);
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        // write may take fewer bytes than offered; the loop goes on from the first byte not yet
        // written.
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // a file that is still incomplete.
    if (::fsync(fd) != 0) fail(errno);
    // Not through fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        WriteError(fileName, err);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        WriteError(fileName, err);
    }
}

// Blanks around the line and inside the brackets are dropped, and text after ']' is ignored: " [
// Main ] x" gives "Main". Without a ']' the rest of the line is the name, so "[Main" gives "Main"
// as well.
bool IsSectionLine(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.find(']');
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// Splits at the first '=', so "a = b=c" gives key "a" and value "b=c". Comment lines, section
// lines, lines without '=' and lines with an empty key are refused. key may have been overwritten
// even when the result is false.
bool IsKeyLine(const std::string& line, std::string& key, std::string& value) {
    std::string t = TrimLeft(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    if (key.empty()) return false;
    // One pair of equal quotes is removed after trimming, and only one, which undoes what
    // WriteString adds: "\"\"x\"\"" reads as "\"x\"". A lone quote character is shorter than two
    // and stays.
    value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return true;
}

// The lines [header, end) of the first copy of a section; false when missing. Names are compared
// without the blanks around them, on both sides, as the file's own names are read.
bool FindSection(const IniDoc& doc, const std::string& section, size_t& header, size_t& end) {
    const std::string wanted = Trim(section);
    std::string name;
    for (size_t i = 0; i < doc.text.size(); ++i) {
        if (!IsSectionLine(doc.text[i], name) || !SameText(name, wanted)) continue;
        header = i;
        end = i + 1;
        // `name` is reused as scratch here; the match is already settled. The section runs to the
        // next section line of whatever name, or to the end of the file.
        while (end < doc.text.size() && !IsSectionLine(doc.text[end], name))
            ++end;
        return true;
    }
    return false;
}

// Index of the first line of `ident` in the section's lines; false when missing.
bool FindKey(const IniDoc& doc, size_t header, size_t end, const std::string& ident, size_t& at,
             std::string* value) {
    const std::string wanted = Trim(ident);
    std::string key, v;
    for (size_t i = header + 1; i < end; ++i) {
        if (IsKeyLine(doc.text[i], key, v) && SameText(key, wanted)) {
            at = i;
            if (value) *value = v;
            return true;
        }
    }
    return false;
}

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// Refuses names that would read back as something else: "a]b" would be read as section "a", "a=b"
// as key "a", and a key starting with ';' or '[' as a comment or a section. The emptiness test on
// ident comes first because the later ones look at its first character.
void CheckNames(const std::string& fileName, const std::string& section, const std::string& ident) {
    if (Trim(section).empty() || HasLineBreak(section) || section.find(']') != std::string::npos)
        throw EIniFileException("Invalid section name \"" + section + "\" for " + fileName);
    if (Trim(ident).empty() || HasLineBreak(ident) || ident.find('=') != std::string::npos ||
        Trim(ident)[0] == ';' || Trim(ident)[0] == '[')
        throw EIniFileException("Invalid key name \"" + ident + "\" for " + fileName);
}

} // namespace

// Does not touch the file; a missing one shows up only as defaults on reading and is created by
// the first write.
TIniFile::TIniFile(std::string fileName) : m_fileName(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
    IniDoc doc = LoadForRead(m_fileName);
    size_t header = 0, end = 0, at = 0;
    std::string value;
    // A key that is present with nothing after its '=' returns an empty string, not the default.
    if (FindSection(doc, section, header, end) && FindKey(doc, header, end, ident, at, &value)) return value;
    return defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const {
    return StrToIntDef(ReadString(section, ident, ""), defaultValue);
}

// Goes through ReadInteger, with the default carried as 1 or 0, so any number other than 0 reads
// as true.
bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& ident, double defaultValue) const {
    return StrToFloatDef(ReadString(section, ident, ""), defaultValue);
}

// All checks come before the first change to the lines, and Save comes last, so a refused name or
// value leaves the file as it was.
void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    CheckNames(m_fileName, section, ident);
    if (HasLineBreak(value))
        throw EIniFileException("A value for " + m_fileName + " cannot hold a line break");
    IniDoc doc = LoadForWrite(m_fileName);
    // What the file's encoding would change (bytes that are no UTF-8 text) would read back as
    // another name or value.
    for (const std::string* text : {&section, &ident, &value})
        if (doc.Decode(doc.Encode(*text)) != *text)
            throw EIniFileException("A name or value for " + m_fileName +
                                    " is not text its code page can hold");
    // Blanks around a value, or quotes at both ends, would be lost on reading: quote it.
    std::string stored = value;
    // With the outer pair added, " x " is stored as "\" x \"" and IsKeyLine gives back " x " with
    // its blanks.
    if (stored != Trim(stored) ||
        (stored.size() >= 2 && (stored[0] == '"' || stored[0] == '\'') && stored.back() == stored[0]))
        stored = "\"" + stored + "\"";
    size_t header = 0, end = 0, at = 0;
    if (FindSection(doc, section, header, end)) {
        if (FindKey(doc, header, end, ident, at, nullptr)) {
            std::string key, old;
            // Reads the key as the file spells it, so writing "NAME" over "Name=1" keeps "Name".
            // Blanks around the key and the '=' are not kept.
            IsKeyLine(doc.text[at], key, old);
            doc.SetLine(at, key + "=" + stored);
        } else {
            // Steps back over blank lines at the section's end, so the new key joins the others
            // and the gap before the next section stays. With the header at 0, "a=1" at 1, a blank
            // at 2 and end 3, the key goes in at 2. The bound keeps it below the header.
            size_t insertAt = end;
            while (insertAt > header + 1 && Trim(doc.text[insertAt - 1]).empty())
                --insertAt;
            doc.InsertLine(insertAt, Trim(ident) + "=" + stored);
        }
    } else {
        // A blank line sets the new section off, unless the file is empty or already ends with
        // one.
        if (!doc.text.empty() && !Trim(doc.text.back()).empty()) doc.InsertLine(doc.text.size(), "");
        doc.InsertLine(doc.text.size(), "[" + Trim(section) + "]");
        doc.InsertLine(doc.text.size(), Trim(ident) + "=" + stored);
    }
    Save(m_fileName, doc);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    WriteString(section, ident, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

void TIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
    WriteString(section, ident, FloatToStr(value));
}

bool TIniFile::SectionExists(const std::string& section) const {
    IniDoc doc = LoadForRead(m_fileName);
    size_t header = 0, end = 0;
    return FindSection(doc, section, header, end);
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
    IniDoc doc = LoadForRead(m_fileName);
    size_t header = 0, end = 0, at = 0;
    return FindSection(doc, section, header, end) && FindKey(doc, header, end, ident, at, nullptr);
}

// Gives each key once, in file order and in its first spelling, from the first copy of the section
// only. A missing section leaves the list empty.
void TIniFile::ReadSection(const std::string& section, TStrings& idents) const {
    IniDoc doc = LoadForRead(m_fileName);
    TUpdateScope update(idents);
    idents.Clear();
    size_t header = 0, end = 0;
    if (FindSection(doc, section, header, end)) {
        // Names are compared without regard to case through SameText, so "Name" and "NAME" count
        // as one key, matching what FindKey would find.
        std::vector<std::string> seen;
        std::string key, value;
        for (size_t i = header + 1; i < end; ++i) {
            if (!IsKeyLine(doc.text[i], key, value)) continue;
            bool dup = false;
            for (const std::string& s : seen)
                dup = dup || SameText(s, key);
            if (dup) continue;
            seen.push_back(key);
            idents.Add(key);
        }
    }
}

// Sections that occur more than once are listed once, under the first spelling; the list is
// cleared first, so it can serve as the record of names already seen.
void TIniFile::ReadSections(TStrings& sections) const {
    IniDoc doc = LoadForRead(m_fileName);
    TUpdateScope update(sections);
    sections.Clear();
    std::string name;
    for (const std::string& line : doc.text) {
        if (!IsSectionLine(line, name)) continue;
        bool dup = false;
        for (int i = 0; i < sections.Count(); ++i)
            dup = dup || SameText(sections.Get(i), name);
        if (!dup) sections.Add(name);
    }
}

// Each line is "key=value" with the value as ReadString would give it, quotes removed; a repeated
// key appears once, with its first value. The file is loaded twice, and a key gone by the second
// load is left out.
void TIniFile::ReadSectionValues(const std::string& section, TStrings& values) const {
    TStringList keys;
    ReadSection(section, keys);
    IniDoc doc = LoadForRead(m_fileName);
    TUpdateScope update(values);
    values.Clear();
    size_t header = 0, end = 0, at = 0;
    if (FindSection(doc, section, header, end)) {
        std::string value;
        for (int i = 0; i < keys.Count(); ++i)
            if (FindKey(doc, header, end, keys[i], at, &value)) values.Add(keys[i] + "=" + value);
    }
}

void TIniFile::EraseSection(const std::string& section) {
    IniDoc doc = LoadForWrite(m_fileName);
    bool changed = false;
    size_t header = 0, end = 0;
    // FindSection sees only the first copy, so the search is repeated until none is left;
    // otherwise the next copy would take the erased one's place for readers.
    while (FindSection(doc, section, header, end)) {
        doc.EraseLines(header, end);
        changed = true;
    }
    // With nothing erased the file is not rewritten, and a missing file is not created.
    if (changed) Save(m_fileName, doc);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
    IniDoc doc = LoadForWrite(m_fileName);
    size_t header = 0, end = 0, at = 0;
    if (!FindSection(doc, section, header, end)) return;
    bool changed = false;
    // Removes every repeat of the key in the section's first copy, as a remaining one would become
    // the value that is read.
    while (FindKey(doc, header, end, ident, at, nullptr)) {
        doc.EraseLines(at, at + 1);
        --end;
        changed = true;
    }
    if (changed) Save(m_fileName, doc);
}
