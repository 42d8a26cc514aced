// RaiseLastOSError: the system's error text for a code, thrown as EOSError.
#include "rtl/Exceptions.h"

#include <cstring>

void RaiseLastOSError(int code, const std::string& context) {
    std::string message = "System Error.  Code: " + std::to_string(code) + ".\n" + std::strerror(code);
    if (!context.empty()) message += "\n" + context;
    throw EOSError(code, message);
}
