#pragma once
// A new file written in the folder it is meant for but without a name until it is whole, so that a
// crash or a full disk never leaves a partial file for the user to find. Unnamed (O_TMPFILE) where
// the file system has it; elsewhere under a hidden name ".writing-<hex><extension>" that the file
// holds a lock on while its writer lives, so that a later Create in that folder can tell a stale one
// and remove it. A writer that opens files by name writes to Path().
#include <string>

class TNewFile {
public:
    TNewFile() = default;
    ~TNewFile(); // an unpublished file goes
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // False with `error` naming `folder` and the system's reason when the folder takes no new file.
    bool Create(const std::string& folder, const std::string& extension, std::string& error);
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // "/proc/self/fd/N": the file for a writer that opens by name.
    const std::string& Path() const { return m_path; }

    // Flushes the file to the disk and names it `name` + `extension` in its folder, or the first
    // free "name (2)" + `extension`, "name (3)" ...; never replaces a file. `name` must be a plain
    // file name. The final path, or an empty text with `error` naming the path tried and the
    // system's reason.
    std::string Publish(const std::string& name, const std::string& extension, std::string& error);
    // Flushes the file and gives it the name `path` in its folder, replacing a file of that name.
    bool Replace(const std::string& path, std::string& error);

private:
    bool Sync(const std::string& target, std::string& error);
    void Discard() noexcept;

    int m_fd{-1};
    std::string m_folder;
    std::string m_path;
    std::string m_hidden; // the fallback's name; empty for an unnamed file
};

// The hidden temporaries of this program in `folder` whose writer is gone, removed; a file whose
// lock is held, or that changed in the last minute, is left.
void RemoveStaleNewFiles(const std::string& folder);
