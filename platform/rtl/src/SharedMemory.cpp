// TSharedBlock over POSIX shared memory: creating or opening a block only when it is ours and
// private, a lock held while it is open, and removal of blocks whose users have all gone.
#include "rtl/SharedMemory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "rtl/Exceptions.h"

namespace {

// Where the system keeps the names of shared memory blocks.
constexpr const char* kShmFolder = "/dev/shm";

// Whether `posix` names the block open as `fd`.
bool StillNamed(int fd, const std::string& posix) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat((kShmFolder + posix).c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::string OctalMode(mode_t mode) {
    char text[8];
    // Four octal digits and the ending NUL fit in the buffer, since the mask limits the value to
    // 07777.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}
} // namespace

// Bytes outside the plain set become a percent sign and two hex digits: "App/x" gives "/App%2Fx".
// The percent sign is escaped too, so different names cannot end up the same. A dot is escaped
// only at the start.
std::string TSharedBlock::PosixName(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "/";
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || (c == '.' && i > 0);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool TSharedBlock::Unlink(const std::string& name) {
    return ::shm_unlink(PosixName(name).c_str()) == 0;
}

int TSharedBlock::RemoveAbandoned(const std::string& prefix) {
    const std::string start = PosixName(prefix).substr(1);
    DIR* dir = ::opendir(kShmFolder);
    if (!dir) return 0;
    int removed = 0;
    for (int seen = 0; seen < 100000; ++seen) { // bounded like any scan of a shared folder
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name.compare(0, start.size(), start) != 0) continue;
        const std::string posix = "/" + name;
        const int fd = ::shm_open(posix.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
        if (fd < 0) continue;
        struct stat st {};
        // Only our own; the exclusive lock is free only when no process has the block open through
        // OpenOrCreate, and holding it keeps a new opener off until the name is gone.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, posix) && ::shm_unlink(posix.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

void TSharedBlock::OpenOrCreate(const std::string& name, size_t size) {
    Close();
    const std::string context = "Shared memory block " + name;
    if (name.empty() || size == 0) RaiseLastOSError(EINVAL, context);
    const std::string posix = PosixName(name);
    if (posix.size() - 1 > NAME_MAX) RaiseLastOSError(ENAMETOOLONG, context);

    int fd = -1;
    bool created = false;
    // Another process may create or remove the block between our calls; a few rounds settle it.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        created = false;
        fd = ::shm_open(posix.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0) {
            if (errno != ENOENT) RaiseLastOSError(errno, context);
            fd = ::shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno != EEXIST) RaiseLastOSError(errno, context);
                continue;
            }
            created = true;
        }
        // Held while the block is open: a block whose lock is free has no living user, whatever
        // process now has the number in its name (RemoveAbandoned). A block being removed is
        // locked by its remover, or its name is gone already: then a new one is made.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0 || !StillNamed(fd, posix)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) RaiseLastOSError(EAGAIN, context);

    auto fail = [&](int err, const std::string& detail) {
        ::close(fd);
        if (created) ::shm_unlink(posix.c_str());
        RaiseLastOSError(err, detail);
    };
    size_t mapSize = size;
    if (created) {
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) fail(errno, context);
    } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0) fail(errno, context);
        // A block of this predictable name made beforehand by someone else could feed us what
        // they like: trust it only when it is ours and no one else may write it.
        if (st.st_uid != ::geteuid())
            fail(EACCES, context + " belongs to another user (uid " + std::to_string(st.st_uid) + ")");
        if (st.st_mode & (S_IWGRP | S_IWOTH))
            fail(EACCES, context + " may be written by other users (mode " + OctalMode(st.st_mode) + ")");
        if (st.st_size < 0 || static_cast<size_t>(st.st_size) < size)
            fail(EINVAL, context + " holds " + std::to_string(st.st_size) + " bytes, " +
                             std::to_string(size) + " needed");
        mapSize = static_cast<size_t>(st.st_size);
    }
    void* data = ::mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) fail(errno, context);

    m_name = name;
    m_fd = fd;
    m_data = data;
    m_size = mapSize;
    m_created = created;
    m_removeName = created;
}

void TSharedBlock::Unmap() {
    if (!m_data) return;
    ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

void TSharedBlock::Close() {
    Unmap();
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    // Processes that still have the block mapped keep it; the name is free for a new block.
    if (m_removeName) ::shm_unlink(PosixName(m_name).c_str());
    m_removeName = false;
    m_created = false;
}
