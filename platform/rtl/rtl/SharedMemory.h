#pragma once
// A named shared memory block, as the host keeps its grid colours in one. POSIX shared memory:
// readable and writable by the owning user only (mode 0600), mapped read-write.
#include <cstddef>
#include <string>

class TSharedBlock {
public:
    TSharedBlock() = default;
    ~TSharedBlock() { Close(); }
    TSharedBlock(const TSharedBlock&) = delete;
    TSharedBlock& operator=(const TSharedBlock&) = delete;

    // Opens the block called `name`, or creates it with `size` zero bytes when there is none, and
    // maps all of it, holding a shared lock on it until closed. A block that is already open here is closed
    // first. Failures raise EOSError with the system's code and message and leave this object closed; an
    // existing block smaller than `size` is refused (EINVAL) rather than mapped to fault on a later read, and
    // so is (EACCES) one that another user owns or that others may write.
    void OpenOrCreate(const std::string& name, size_t size);

    bool IsOpen() const { return m_fd >= 0; }
    bool IsMapped() const { return m_data != nullptr; }
    // True when OpenOrCreate made the block rather than finding it.
    bool Created() const { return m_created; }
    void* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    const std::string& Name() const { return m_name; }

    // Unmaps the view; idempotent.
    void Unmap();
    // Unmaps and closes; idempotent. A block this object created loses its name then (as a block
    // of the paging file goes with its creator); others mapping it keep their view.
    void Close();
    // Whether Close removes the name; on for blocks this object created.
    bool RemovesNameOnClose() const { return m_removeName; }
    void SetRemovesNameOnClose(bool on) { m_removeName = on; }

    // The POSIX name used for `name`: "/" and the name, with every byte other than ASCII letters,
    // digits, "-", "_" and "." (and a leading ".") written as "%XX", so that no name can reach
    // outside the shared memory folder. "GlobalMemoryVariantOf-123" maps to "/GlobalMemoryVariantOf-123".
    static std::string PosixName(const std::string& name);
    // Removes the name of a block; false when there was none.
    static bool Unlink(const std::string& name);
    // Removes this user's blocks whose names start with `prefix` and that no process holds open
    // through OpenOrCreate (each such one holds a lock on its block, so a process that died, or
    // whose number a new process has taken, holds none). The count removed.
    static int RemoveAbandoned(const std::string& prefix);

private:
    std::string m_name;
    int m_fd{-1};
    void* m_data{nullptr};
    size_t m_size{0};
    bool m_created{false};
    bool m_removeName{false};
};
