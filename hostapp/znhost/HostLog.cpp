// Standard error copied to a log file through a pipe read by a thread of its own, so that a line
// written by any library reaches both places in the order written.
#include "HostLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HostLayout.h"
#include "rtl/SysUtils.h"

namespace {

constexpr off_t kLogLimit = 1 << 20;

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

} // namespace

bool TStderrLog::Start(const std::string& file, std::string* error) {
    if (!MakePrivateFolder(ExtractFilePath(file), error)) return false;
    struct stat st {};
    const bool large = ::stat(file.c_str(), &st) == 0 && st.st_size > kLogLimit;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (large ? O_TRUNC : O_APPEND);
    m_fileFd = ::open(file.c_str(), flags, 0600);
    if (m_fileFd < 0) {
        if (error) *error = file + "：" + std::strerror(errno);
        return false;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        ::close(m_fileFd);
        m_fileFd = -1;
        return false;
    }
    std::fflush(stderr);
    m_originalStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    m_readFd = fds[0];
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);

    char stamp[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const size_t n = std::strftime(stamp, sizeof stamp, "-- znhost %Y-%m-%d %H:%M:%S --\n", &local);
    WriteAll(m_fileFd, stamp, n);

    m_copier = std::thread([this] {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_readFd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            WriteAll(m_originalStderr, buffer, static_cast<size_t>(got));
            WriteAll(m_fileFd, buffer, static_cast<size_t>(got));
        }
    });
    return true;
}

TStderrLog::~TStderrLog() {
    if (m_originalStderr < 0) {
        if (m_fileFd >= 0) ::close(m_fileFd);
        return;
    }
    // Putting the original back closes the pipe's last writer, so the copier reads to its end.
    std::fflush(stderr);
    ::dup2(m_originalStderr, STDERR_FILENO);
    if (m_copier.joinable()) m_copier.join();
    ::close(m_readFd);
    ::close(m_fileFd);
    ::close(m_originalStderr);
}
