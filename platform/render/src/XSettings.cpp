// A bounds-checked reader of the X settings blob, finding one integer setting by name.
#include "render/XSettings.h"

#include <cstdint>

namespace {

// A bounds-checked reader in the blob's byte order.
class TReader {
public:
    TReader(std::string_view data, bool msbFirst) : m_data(data), m_msb(msbFirst) {}
    bool Skip(size_t n) {
        if (m_data.size() - m_pos < n) return false;
        m_pos += n;
        return true;
    }
    bool Card(size_t width, uint32_t& out) {
        if (m_data.size() - m_pos < width) return false;
        out = 0;
        for (size_t i = 0; i < width; ++i) {
            const uint32_t byte = static_cast<uint8_t>(m_data[m_pos + (m_msb ? i : width - 1 - i)]);
            out = (out << 8) | byte;
        }
        m_pos += width;
        return true;
    }
    bool Text(size_t n, std::string_view& out) {
        if (m_data.size() - m_pos < n) return false;
        out = m_data.substr(m_pos, n);
        m_pos += n;
        return true;
    }
    // Entries pad their texts to four bytes.
    bool Pad(size_t n) { return Skip((4 - n % 4) % 4); }

private:
    std::string_view m_data;
    bool m_msb;
    size_t m_pos{0};
};

enum : uint8_t { kInteger = 0, kString = 1, kColor = 2 };

} // namespace

std::optional<int> XSettingsInteger(std::string_view blob, std::string_view name) {
    if (blob.size() < 12) return std::nullopt;
    const char order = blob[0];
    if (order != 0 && order != 1) return std::nullopt; // LSBFirst 0, MSBFirst 1
    TReader r(blob, order == 1);
    uint32_t serial = 0, count = 0;
    if (!r.Skip(4) || !r.Card(4, serial) || !r.Card(4, count)) return std::nullopt;
    // Each entry takes at least 12 bytes, so a count beyond that is a lie; the loop stops at the end.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type = 0, nameLength = 0, lastChange = 0;
        std::string_view entryName;
        if (!r.Card(1, type) || !r.Skip(1) || !r.Card(2, nameLength) || !r.Text(nameLength, entryName) ||
            !r.Pad(nameLength) || !r.Card(4, lastChange))
            return std::nullopt;
        switch (type) {
        case kInteger: {
            uint32_t value = 0;
            if (!r.Card(4, value)) return std::nullopt;
            if (entryName == name) return static_cast<int>(static_cast<int32_t>(value));
            break;
        }
        case kString: {
            uint32_t length = 0;
            std::string_view text;
            if (!r.Card(4, length) || !r.Text(length, text) || !r.Pad(length)) return std::nullopt;
            break;
        }
        case kColor:
            if (!r.Skip(8)) return std::nullopt;
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}
