// TNewFile: creating the unnamed or hidden file, syncing it, and giving it its name without ever
// replacing another writer's file; RemoveStaleNewFiles clears hidden files whose writer is gone.
#include "rtl/NewFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kHiddenPrefix = ".writing-";
// A hidden temporary unchanged this long and unlocked has lost its writer.
constexpr auto kStaleAfter = std::chrono::minutes{1};

// The system's text for `err`, in the user's language where the system has one.
std::string Reason(int err) {
    return std::system_category().message(err);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string HiddenName(const std::string& extension) {
    std::random_device rd;
    char name[32];
    std::snprintf(name, sizeof name, "%08x%08x", rd(), rd());
    return std::string(kHiddenPrefix) + name + extension;
}

// Gives `from` the name `to` unless `to` exists: EEXIST then, never a replaced file.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link fails on an existing name just as well.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

} // namespace

TNewFile::~TNewFile() {
    Discard();
}

void TNewFile::Discard() noexcept {
    if (!m_hidden.empty()) ::unlink(Join(m_folder, m_hidden).c_str());
    m_hidden.clear();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool TNewFile::Create(const std::string& folder, const std::string& extension, std::string& error) {
    Discard();
    m_folder = folder.empty() ? std::string(".") : folder;
    RemoveStaleNewFiles(m_folder);
    // Private to its owner, as every file of the user's that this program makes.
    int fd = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here: a hidden one, locked for as long as this writer holds it.
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            const std::string hidden = HiddenName(extension);
            fd = ::open(Join(m_folder, hidden).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW,
                        0600);
            if (fd >= 0)
                m_hidden = hidden;
            else if (errno != EEXIST)
                break;
        }
    }
    if (fd < 0) {
        error = m_folder + ": " + Reason(errno);
        return false;
    }
    // Held until the file is published or dropped: whatever name it has meanwhile is not stale.
    ::flock(fd, LOCK_EX | LOCK_NB);
    m_fd = fd;
    m_path = "/proc/self/fd/" + std::to_string(fd);
    return true;
}

bool TNewFile::Sync(const std::string& target, std::string& error) {
    if (m_fd < 0) {
        error = target + ": " + Reason(EBADF);
        return false;
    }
    // A full disk or a failing device shows here at the latest, before the file has a name.
    if (::fsync(m_fd) != 0 && errno != EINVAL) {
        error = target + ": " + Reason(errno);
        return false;
    }
    return true;
}

std::string TNewFile::Publish(const std::string& name, const std::string& extension, std::string& error) {
    const std::string first = Join(m_folder, name + extension);
    if (!Sync(first, error)) return {};
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate =
            n == 1 ? first : Join(m_folder, name + " (" + std::to_string(n) + ")" + extension);
        int err = 0;
        if (m_hidden.empty()) {
            // Linking fails when the name is taken, so two writers never replace each other's file.
            if (::linkat(AT_FDCWD, m_path.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) != 0)
                err = errno;
        } else {
            err = RenameNoReplace(Join(m_folder, m_hidden), candidate);
            if (err == 0) m_hidden.clear();
        }
        if (err == 0) {
            Discard();
            return candidate;
        }
        if (err != EEXIST) {
            error = candidate + ": " + Reason(err);
            return {};
        }
    }
    error = first + ": " + Reason(EEXIST);
    return {};
}

bool TNewFile::Replace(const std::string& path, std::string& error) {
    if (!Sync(path, error)) return false;
    if (m_hidden.empty()) {
        // An unnamed file cannot be renamed: it gets a hidden name first, then takes the target's.
        for (int attempt = 0; attempt < 16 && m_hidden.empty(); ++attempt) {
            const std::string hidden = HiddenName("");
            if (::linkat(AT_FDCWD, m_path.c_str(), AT_FDCWD, Join(m_folder, hidden).c_str(),
                         AT_SYMLINK_FOLLOW) == 0)
                m_hidden = hidden;
            else if (errno != EEXIST)
                break;
        }
        if (m_hidden.empty()) {
            error = path + ": " + Reason(errno);
            return false;
        }
    }
    if (::rename(Join(m_folder, m_hidden).c_str(), path.c_str()) != 0) {
        error = path + ": " + Reason(errno);
        return false;
    }
    m_hidden.clear();
    Discard();
    return true;
}

void RemoveStaleNewFiles(const std::string& folder) {
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const auto now = std::chrono::system_clock::now();
    // Bounded like any scan of a folder others write to.
    for (int seen = 0; seen < 100000; ++seen) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name.substr(0, kHiddenPrefix.size()) != kHiddenPrefix) continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                           std::chrono::system_clock::from_time_t(st.st_mtime) + kStaleAfter < now &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale) ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}
