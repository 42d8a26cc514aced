#pragma once
// What every fuzz target shares: a failed invariant stops the run with the input kept, and an
// exception other than the documented one is a fault, reported with its text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#define FUZZ_CHECK(cond, what)                                                                               \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__,                      \
                         std::string(what).c_str());                                                         \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

inline std::string_view FuzzText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Cuts the first line off `text` (without its "\n"); `text` keeps the rest.
inline std::string_view TakeLine(std::string_view& text) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

// Runs `body`; an exception it lets escape is a fault of the code under test.
template <class F> void NoOtherException(const char* what, const F& body) {
    try {
        body();
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string(what) + " threw " + e.what());
    }
}
