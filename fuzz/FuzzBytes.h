#pragma once
// The fuzzer's bytes read in turn by the targets that build their input from them: zeros once the
// input is used up, so every input builds something.
#include <cstdint>
#include <cstring>
#include <string_view>

struct TFuzzBytes {
    std::string_view data;
    size_t at{0};
    uint8_t Next() { return at < data.size() ? static_cast<uint8_t>(data[at++]) : 0; }
    bool AtEnd() const { return at >= data.size(); }
    size_t Pick(size_t count) { return Next() % count; }
    template <class T> T Raw() {
        unsigned char bytes[sizeof(T)];
        for (unsigned char& b : bytes)
            b = Next();
        T v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
};
