#pragma once
// The framework's typed exceptions. Each carries the user's message as its what().
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text that does not convert to the asked type (dates, numbers).
class EConvertError : public Exception {
    using Exception::Exception;
};

// Variant errors: bad array bounds or indexes, arithmetic overflow in a conversion.
class EVariantError : public Exception {
    using Exception::Exception;
};

// A variant that cannot be converted to the asked type.
class EVariantTypeCastError : public EVariantError {
    using EVariantError::EVariantError;
};

// A list or string-list index out of bounds.
class EListError : public Exception {
    using Exception::Exception;
};

// Component naming and ownership errors.
class EComponentError : public Exception {
    using Exception::Exception;
};

// A class name the registry does not know, or a class it cannot make.
class EClassNotFound : public Exception {
    using Exception::Exception;
};

// A property that a class does not publish, or of the wrong kind.
class EPropertyError : public Exception {
    using Exception::Exception;
};

// An operating-system call that failed; carries errno.
class EOSError : public Exception {
public:
    EOSError(int code, const std::string& message) : Exception(message), m_code(code) {}
    int ErrorCode() const { return m_code; }

private:
    int m_code{0};
};

// Raises EOSError for errno `code` with "System Error.  Code: N.\n<strerror>" as the framework words it;
// a non-empty context is appended on a line of its own.
[[noreturn]] void RaiseLastOSError(int code, const std::string& context = {});
