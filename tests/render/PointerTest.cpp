// The double-click rule and the X settings it takes its time from.
#include <gtest/gtest.h>

#include <string>

#include "render/DoubleClick.h"
#include "render/XSettings.h"

namespace {

// One press as the rule receives it, with the answer expected for it. Times are milliseconds in 32
// bits and may wrap.
struct Press {
    uint32_t time;
    TPoint pt;
    int button;
    uint32_t window;
    bool isDouble;
};

// Presses for a single rule, in order; each answer depends on those before it.
struct Series {
    const char* name;
    std::vector<Press> presses;
};

} // namespace

// Both limits are inclusive: 4 pixels on each axis and 500 ms still pair, 5 pixels or 501 ms do
// not. Across the clock's wrap the unsigned difference still holds: 0x00000010 - 0xFFFFFF00 =
// 0x110, or 272 ms.
TEST(DoubleClickRule, PairsPressesWithinTheDistanceAndTime) {
    const Series cases[] = {
        {"same spot quickly", {{1000, {50, 50}, 1, 7, false}, {1200, {50, 50}, 1, 7, true}}},
        {"4 px each way", {{1000, {50, 50}, 1, 7, false}, {1100, {54, 46}, 1, 7, true}}},
        {"5 px across", {{1000, {50, 50}, 1, 7, false}, {1100, {55, 50}, 1, 7, false}}},
        // Two rows of the grid 19 px apart: two single clicks, however quick.
        {"neighbouring rows", {{1000, {80, 100}, 1, 7, false}, {1050, {80, 119}, 1, 7, false}}},
        {"at the time limit", {{1000, {50, 50}, 1, 7, false}, {1500, {50, 50}, 1, 7, true}}},
        {"past the time", {{1000, {50, 50}, 1, 7, false}, {1501, {50, 50}, 1, 7, false}}},
        {"other button", {{1000, {50, 50}, 1, 7, false}, {1100, {50, 50}, 3, 7, false}}},
        {"other window", {{1000, {50, 50}, 1, 7, false}, {1100, {50, 50}, 1, 8, false}}},
        // A third quick press starts a new pair: every second press is a double click.
        {"quick series",
         {{1000, {50, 50}, 1, 7, false},
          {1100, {50, 50}, 1, 7, true},
          {1200, {50, 50}, 1, 7, false},
          {1300, {50, 50}, 1, 7, true}}},
        // A refused second press is the first of a new pair.
        {"refused then paired",
         {{1000, {50, 50}, 1, 7, false}, {1100, {50, 70}, 1, 7, false}, {1200, {51, 71}, 1, 7, true}}},
        {"clock wraps", {{0xFFFFFF00u, {50, 50}, 1, 7, false}, {0x00000010u, {50, 50}, 1, 7, true}}},
    };
    for (const Series& series : cases) {
        SCOPED_TRACE(series.name);
        // A new rule for each series, or the last press of one could pair with the first of the
        // next.
        TDoubleClickRule rule;
        for (size_t i = 0; i < series.presses.size(); ++i) {
            const Press& p = series.presses[i];
            EXPECT_EQ(rule.Press(p.time, p.pt, p.button, p.window), p.isDouble) << "press " << i;
        }
    }
}

TEST(DoubleClickRule, TakesTheDesktopsTimeAndForgetsOnReset) {
    TDoubleClickRule rule;
    rule.SetTimeMs(250);
    EXPECT_FALSE(rule.Press(0, {1, 1}, 1, 1));
    // 300 ms is past the limit of 250, but this press becomes the first of a new pair, so the one
    // at 500, 200 ms later, completes it.
    EXPECT_FALSE(rule.Press(300, {1, 1}, 1, 1));
    EXPECT_TRUE(rule.Press(500, {1, 1}, 1, 1));
    rule.SetTimeMs(0); // nonsense keeps the default
    EXPECT_EQ(rule.TimeMs(), TDoubleClickRule::kDefaultTimeMs);
    EXPECT_FALSE(rule.Press(1000, {1, 1}, 1, 1));
    // Without the reset the next press, 10 ms later on the same spot, would be a double click.
    rule.Reset();
    EXPECT_FALSE(rule.Press(1010, {1, 1}, 1, 1));
}

namespace {

// Builds a settings blob the way a settings daemon writes it.
class TBlob {
public:
    // Writes the 12-byte header: the byte order mark with three bytes of padding, the serial, and
    // the entry count at offset 8, which starts at zero and is rewritten as entries are added.
    explicit TBlob(bool msbFirst) : m_msb(msbFirst) {
        m_bytes.push_back(msbFirst ? 1 : 0);
        m_bytes.append(3, '\0');
        Card(4, 1); // serial
        m_countAt = m_bytes.size();
        Card(4, 0);
    }
    TBlob& Integer(const std::string& name, int32_t value) {
        Head(0, name);
        Card(4, static_cast<uint32_t>(value));
        return Counted();
    }
    TBlob& Text(const std::string& name, const std::string& value) {
        Head(1, name);
        Card(4, static_cast<uint32_t>(value.size()));
        // The length written before is that of the text alone; the padding after it is not
        // counted.
        m_bytes += value;
        Pad(value.size());
        return Counted();
    }
    TBlob& Color(const std::string& name) {
        Head(2, name);
        // Four 16-bit channels. Their values do not matter, as the entry is only there to be
        // stepped over.
        m_bytes.append(8, '\x7f');
        return Counted();
    }
    std::string Bytes() const { return m_bytes; }

private:
    // Appends the low `width` bytes of v in the blob's order: 400 in four bytes is 90 01 00 00
    // with the lowest first, 00 00 01 90 with the highest first.
    void Card(size_t width, uint32_t v) {
        for (size_t i = 0; i < width; ++i) {
            const size_t shift = 8 * (m_msb ? width - 1 - i : i);
            m_bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
        }
    }
    // Fills up to a multiple of four: 13 bytes take 3 more, and 8 take none thanks to the outer
    // remainder.
    void Pad(size_t n) { m_bytes.append((4 - n % 4) % 4, '\0'); }
    void Head(uint8_t type, const std::string& name) {
        m_bytes.push_back(static_cast<char>(type));
        m_bytes.push_back('\0');
        Card(2, static_cast<uint32_t>(name.size()));
        m_bytes += name;
        Pad(name.size());
        Card(4, 0); // last change serial
    }
    // Card can only append, so the entries after the count are set aside, the count is written
    // anew at its place, and the entries are put back.
    TBlob& Counted() {
        ++m_count;
        const std::string saved = m_bytes.substr(m_countAt + 4);
        m_bytes.resize(m_countAt);
        Card(4, m_count);
        m_bytes += saved;
        return *this;
    }
    bool m_msb;
    std::string m_bytes;
    size_t m_countAt{0};
    uint32_t m_count{0};
};

} // namespace

// The wanted entries come after a text and a colour, so a reader that steps over either by a wrong
// length would miss them.
TEST(XSettings, FindsAnIntegerPastOtherEntriesInEitherByteOrder) {
    for (bool msb : {false, true}) {
        SCOPED_TRACE(msb ? "MSB first" : "LSB first");
        const std::string blob = TBlob(msb)
                                     .Text("Net/ThemeName", "Adwaita")
                                     .Color("Gtk/Colour")
                                     .Integer("Net/CursorBlink", 1)
                                     .Integer("Net/DoubleClickTime", 400)
                                     .Bytes();
        EXPECT_EQ(XSettingsInteger(blob, "Net/DoubleClickTime"), 400);
        EXPECT_EQ(XSettingsInteger(blob, "Net/CursorBlink"), 1);
        EXPECT_EQ(XSettingsInteger(blob, "Net/ThemeName"), std::nullopt); // a text, not an integer
        EXPECT_EQ(XSettingsInteger(blob, "Net/Missing"), std::nullopt);
    }
}

TEST(XSettings, RefusesMalformedBlobs) {
    const std::string good =
        TBlob(false).Text("Net/ThemeName", "Adwaita").Integer("Net/DoubleClickTime", 400).Bytes();
    std::string badOrder = good;
    // Neither of the two byte order marks, 0 and 1.
    badOrder[0] = 7;
    std::string longText = good;
    // The header takes 12 bytes and the first entry's head 24 (4 + 13 for the name + 3 padding + 4
    // serial), so the length's low byte is at 36. The blob has 80 bytes in all.
    longText[36] = 100; // the theme name's length runs past the end
    std::string badType = good;
    // Offset 12 holds the first entry's type. With an unknown type its length is unknown too, so
    // the entry behind it cannot be found.
    badType[12] = 9;
    // Eleven bytes are one short of the header, and the last case cuts the wanted integer itself
    // in half.
    const std::string cases[] = {
        "", good.substr(0, 11), badOrder, longText, badType, good.substr(0, good.size() - 2)};
    for (const std::string& blob : cases) {
        SCOPED_TRACE(blob.size());
        EXPECT_EQ(XSettingsInteger(blob, "Net/DoubleClickTime"), std::nullopt);
    }
}
