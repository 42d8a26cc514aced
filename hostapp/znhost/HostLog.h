#pragma once
// A window session's log: everything written to standard error (the host's, the module's and the
// libraries' lines alike) still reaches standard error and is also appended to a file the user can
// send. The file is private to the user and starts afresh once it passes a megabyte.
#include <string>
#include <thread>

class TStderrLog {
public:
    TStderrLog() = default;
    TStderrLog(const TStderrLog&) = delete;
    TStderrLog& operator=(const TStderrLog&) = delete;
    // Ends the copy: what was written so far is in the file, and standard error is the original.
    ~TStderrLog();

    // Starts copying standard error to `file` (its folder made private when missing). False, with
    // the reason in `error`, when the file cannot be opened; standard error is then untouched.
    bool Start(const std::string& file, std::string* error);

private:
    int m_originalStderr{-1};
    int m_fileFd{-1};
    int m_readFd{-1};
    std::thread m_copier;
};
