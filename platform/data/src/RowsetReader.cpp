// The rowset reader: one pass over the document, straight into the row store's columns. Markup is
// checked as it goes by (the same well-formedness rules the XML checks of this layer apply after a
// pugixml parse), the schema is kept as a small tree until it is read, and rows never become a tree:
// each attribute's name is matched against the columns and its value converted where it lies.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/RowsetXml.h"
#include "RecordsetAccess.h"
#include "RecordStore.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"

using namespace data_internal;

namespace {

std::string ComposeWhat(const std::string& reason, int line, int position, int row,
                        const std::string& column) {
    std::string inDocument, inRecordset;
    if (line > 0) inDocument = "line " + std::to_string(line);
    if (line > 0 && position > 0) inDocument += ", character " + std::to_string(position);
    if (row > 0) inRecordset = "row " + std::to_string(row);
    if (!column.empty())
        inRecordset += (inRecordset.empty() ? "" : ", ") + std::string("column '") + column + "'";
    if (inDocument.empty() && inRecordset.empty()) return reason;
    return reason + " (" + inDocument + (inDocument.empty() || inRecordset.empty() ? "" : "; ") +
           inRecordset + ")";
}

} // namespace

ERowsetError::ERowsetError(TRowsetErrorKind kind, const std::string& what, std::ptrdiff_t offset, int line,
                           int position, int row, std::string column)
    : ERecordsetError(ComposeWhat(what, line, position, row, column),
                      kind == rwkBadValue ? rekBadValue : rekOther),
      m_kind(kind), m_offset(offset), m_line(line), m_position(position), m_row(row),
      m_column(std::move(column)), m_reason(what) {}

namespace {

// ---- characters ----

enum : uint8_t { kSpace = 1, kSymbol = 2, kStart = 4 };

// Blanks, name characters and name starts as the markup reads them: names are ASCII letters, digits,
// '_', ':', '-', '.' and every byte of a multi-byte character, starting with no digit, '-' or '.'.
constexpr auto kClass = [] {
    std::array<uint8_t, 256> t{};
    for (int c : {' ', '\t', '\n', '\r'})
        t[static_cast<size_t>(c)] = kSpace;
    for (int c = 0; c < 256; ++c) {
        const bool letter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (letter) t[static_cast<size_t>(c)] = kSymbol | kStart;
        if (other) t[static_cast<size_t>(c)] = kSymbol;
    }
    return t;
}();

inline bool Is(char c, uint8_t what) {
    return (kClass[static_cast<unsigned char>(c)] & what) != 0;
}

bool SameUri(std::string_view a, std::string_view b) {
    return SameText(a, b);
}

std::string_view PrefixOf(std::string_view qname) {
    size_t colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view LocalOf(std::string_view qname) {
    size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

bool DigitValue(char c, bool hex, uint32_t& digit) {
    if (c >= '0' && c <= '9')
        digit = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
        digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
        digit = static_cast<uint32_t>(c - 'A' + 10);
    else
        return false;
    return true;
}

// ---- the store's values ----

// "[-]digits", at most 18 digits: the common form, read without the general parser.
inline bool FastInt(const char* p, const char* e, int64_t& value) {
    const bool negative = p < e && *p == '-';
    p += negative;
    if (p == e || e - p > 18) return false;
    uint64_t m = 0;
    for (; p < e; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9) return false;
        m = m * 10 + d;
    }
    value = negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
    return true;
}

// "[-]digits[.digits]", at least one and at most 18 digits.
inline bool FastDecimal(const char* p, const char* e, Decimal& value) {
    const bool negative = p < e && *p == '-';
    p += negative;
    uint64_t m = 0;
    int digits = 0, scale = -1;
    for (; p < e; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d <= 9) {
            if (++digits > 18) return false;
            m = m * 10 + d;
            scale += scale >= 0;
        } else if (*p == '.' && scale < 0) {
            scale = 0;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    value.mantissa = negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
    value.scale = static_cast<uint8_t>(scale < 0 ? 0 : scale);
    return true;
}

// "yyyy-mm-dd" or "yyyy-mm-ddThh:nn:ss" with up to three digits of a fraction; more digits, blanks or
// offsets take the general parser, which rounds and trims.
inline bool FastDateTime(const char* p, const char* e, int64_t& days, int& ms) {
    const ptrdiff_t n = e - p;
    if (n != 10 && (n < 19 || n > 23 || n == 20)) return false;
    // Each digit's value, its test folded in without a branch: a list carries millions of dates.
    const auto digit = [p](int i) { return static_cast<unsigned>(static_cast<unsigned char>(p[i])) - '0'; };
    const unsigned y1 = digit(0), y2 = digit(1), y3 = digit(2), y4 = digit(3), m1 = digit(5), m2 = digit(6),
                   d1 = digit(8), d2 = digit(9);
    if (((y1 > 9) | (y2 > 9) | (y3 > 9) | (y4 > 9) | (m1 > 9) | (m2 > 9) | (d1 > 9) | (d2 > 9)) ||
        p[4] != '-' || p[7] != '-')
        return false;
    if (!CivilToDays(static_cast<int>(y1 * 1000 + y2 * 100 + y3 * 10 + y4), static_cast<int>(m1 * 10 + m2),
                     static_cast<int>(d1 * 10 + d2), days))
        return false;
    ms = 0;
    if (n == 10) return true;
    const unsigned h1 = digit(11), h2 = digit(12), n1 = digit(14), n2 = digit(15), s1 = digit(17),
                   s2 = digit(18);
    if (((h1 > 9) | (h2 > 9) | (n1 > 9) | (n2 > 9) | (s1 > 9) | (s2 > 9)) || (p[10] != 'T' && p[10] != ' ') ||
        p[13] != ':' || p[16] != ':')
        return false;
    const unsigned h = h1 * 10 + h2, mi = n1 * 10 + n2, sec = s1 * 10 + s2;
    if (h > 23 || mi > 59 || sec > 59) return false;
    ms = static_cast<int>(((h * 60 + mi) * 60 + sec) * 1000);
    if (n == 19) return true;
    if (p[19] != '.') return false;
    static constexpr int kUnit[] = {100, 10, 1};
    for (int i = 20; i < n; ++i) {
        const unsigned d = digit(i);
        if (d > 9) return false;
        ms += static_cast<int>(d) * kUnit[i - 20];
    }
    return true;
}

// ---- the reader ----

class Reader {
public:
    explicit Reader(std::string_view xml) : m_begin(xml.data()), m_end(xml.data() + xml.size()), m_xml(xml) {}

    RecordsetPtr Read() {
        if (TrimBlanks(m_xml).empty()) return nullptr;
        const char* p = m_begin;
        if (m_end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
        m_frames.push_back(Frame{nullptr, 0, Mode::Top, -1, -1});
        p = Run(p, 0);
        if (m_frames.size() > 1) {
            const Frame& open = m_frames.back();
            Fail(rwkMalformedXml,
                 "Malformed XML: the element <" + std::string(open.name, open.nameLength) +
                     "> is never closed",
                 m_end);
        }
        if (!m_rootSeen) Fail(rwkMalformedXml, "Malformed XML: no root element", m_end);
        if (!m_schemaSeen && !m_dataSeen) return nullptr;
        if (!m_schemaSeen) Fail(rwkNoSchema, "The rowset has a data section but no schema", m_dataAt);
        if (m_dataDeferred) {
            // The data section came before the schema: read it again now that the columns are known.
            m_frames.assign({Frame{nullptr, 0, Mode::Top, -1, -1},
                             Frame{nullptr, 0, Mode::Root, m_rootScope, -1},
                             Frame{m_dataName, m_dataNameLength, Mode::Data, m_dataScope, -1}});
            Run(m_dataContent, 2);
        }
        GiveBackRoom();
        return RecordsetAccess::Wrap(std::move(m_store));
    }

private:
    // What an open element is to the rowset, which decides what its content may be.
    enum class Mode : uint8_t {
        Top,    // the document, outside the root element
        Root,   // the root element
        Schema, // the schema or an element inside it: kept as a small tree until it closes
        Check,  // content no reading step looks at: only checked
        Data,   // the data section
        Insert,
        Delete,
        Update,
        Original,
    };

    struct Frame {
        const char* name;
        uint32_t nameLength;
        Mode mode;
        int scope; // namespace scope, -1 where namespaces are never asked about
        int node;  // schema tree node, -1 outside the schema
        bool pending{false};
        uint32_t pendingRow{0}; // an update's original row, while `pending`
    };

    // The namespace declarations of one element and the scope around it.
    struct Scope {
        int parent;
        std::vector<std::pair<std::string, std::string>> declarations; // prefix ("" for the default), URI
    };

    struct Attribute {
        std::string_view name;
        std::string value; // decoded
    };

    // An element of the schema, kept until the schema closes.
    struct Node {
        std::string_view name;
        const char* at;
        int scope;
        std::vector<Attribute> attributes;
        std::vector<int> children;
    };

    struct ColumnPlan {
        std::string alias;
        int ordinal{0};
        bool hasOrdinal{false};
    };

    // ---- faults ----

    [[noreturn]] void Fail(TRowsetErrorKind kind, const std::string& reason, const char* at, int row = 0,
                           const std::string& column = {}) const {
        std::ptrdiff_t offset = -1;
        int line = 0, position = 0;
        if (at && at >= m_begin && at <= m_end) {
            offset = at - m_begin;
            line = 1 + static_cast<int>(std::count(m_begin, at, '\n'));
            const char* lineStart = at;
            while (lineStart > m_begin && lineStart[-1] != '\n')
                --lineStart;
            position = 1;
            for (const char* q = lineStart; q < at; ++q)
                position += !Utf8IsContinuationByte(static_cast<unsigned char>(*q));
        }
        throw ERowsetError(kind, reason, offset, line, position, row, column);
    }

    [[noreturn]] void Malformed(const std::string& what, const char* at, int row = 0,
                                const std::string& column = {}) const {
        // Inside a row's tag the row, and inside a column's value the column, are part of where.
        if (row == 0) row = m_faultRow;
        const std::string& where = column.empty() && m_faultColumn ? *m_faultColumn : column;
        Fail(rwkMalformedXml, "Malformed XML: " + what, at, row, where);
    }

    // Every character of the document must be one XML 1.0 allows: well-formed UTF-8, no control
    // character but tab, line feed and carriage return, neither U+FFFE nor U+FFFF. Values check their
    // bytes as they are scanned (ScanValue); everything else is checked here.
    void CheckChars(const char* b, const char* e) const {
        const std::string_view text(b, static_cast<size_t>(e - b));
        const size_t bad = Utf8FindNonXmlChar(text);
        if (bad != std::string_view::npos) NotXmlChar(b + bad);
    }

    [[noreturn]] void NotXmlChar(const char* at) const {
        const std::string_view rest(at, static_cast<size_t>(m_end - at));
        Malformed(Utf8DescribeNonXmlChar(rest.substr(0, std::min<size_t>(rest.size(), 4)), 0) +
                      ", which XML does not allow",
                  at);
    }

    // The position after the multi-byte character at `p`, which XML allows; refused otherwise.
    const char* MultiByte(const char* p) const {
        const auto at = [&](ptrdiff_t i) { return p + i < m_end ? static_cast<unsigned char>(p[i]) : 0u; };
        const unsigned c = at(0), c1 = at(1);
        const auto cont = [](unsigned x) { return (x & 0xC0) == 0x80; };
        if (c >= 0xC2 && c < 0xE0 && cont(c1)) return p + 2;
        if (c >= 0xE0 && c < 0xF0 && cont(c1) && cont(at(2))) {
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) NotXmlChar(p); // overlong, surrogate
            if (c == 0xEF && c1 == 0xBF && at(2) >= 0xBE) NotXmlChar(p);              // U+FFFE, U+FFFF
            return p + 3;
        }
        if (c >= 0xF0 && c < 0xF5 && cont(c1) && cont(at(2)) && cont(at(3)) && !(c == 0xF0 && c1 < 0x90) &&
            !(c == 0xF4 && c1 >= 0x90))
            return p + 4;
        NotXmlChar(p);
    }

    // From a byte of 0x80 or more in a value: the run of multi-byte characters checked, the position
    // of the first ASCII byte after it. Three-byte characters of the common planes (Chinese text)
    // take the short path.
    const char* MultiByteRun(const char* p) const {
        while (p < m_end && static_cast<unsigned char>(*p) >= 0x80) {
            const unsigned c = static_cast<unsigned char>(*p);
            if (c >= 0xE1 && c <= 0xEC && m_end - p >= 3 &&
                (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80 &&
                (static_cast<unsigned char>(p[2]) & 0xC0) == 0x80)
                p += 3;
            else
                p = MultiByte(p);
        }
        return p;
    }

    // ---- references ----

    // The reference at `p` ('&'), before `e`: its character and the position after it; a fault
    // otherwise.
    const char* ReadReference(const char* p, const char* e, char32_t& cp) const {
        static constexpr struct {
            std::string_view name;
            char value;
        } kEntities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
        const char* q = p + 1;
        if (q < e && *q == '#') {
            const bool hex = q + 1 < e && q[1] == 'x';
            const char* d = q + (hex ? 2 : 1);
            uint32_t value = 0, digit = 0;
            int digits = 0;
            for (; d < e && DigitValue(*d, hex, digit); ++d, ++digits)
                value = std::min<uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
            if (digits == 0 || d == e || *d != ';') Malformed("a malformed character reference", p);
            if (!IsXmlChar(value)) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "a character reference to U+%04X, which XML does not allow",
                              static_cast<unsigned>(value));
                Malformed(buf, p);
            }
            cp = value;
            return d + 1;
        }
        for (const auto& entity : kEntities)
            if (static_cast<size_t>(e - q) >= entity.name.size() &&
                std::memcmp(q, entity.name.data(), entity.name.size()) == 0) {
                cp = static_cast<unsigned char>(entity.value);
                return q + entity.name.size();
            }
        size_t n = 0;
        while (q + n < e && n < 64 && !std::strchr(";&< '\"", q[n]))
            ++n;
        if (q + n < e && q[n] == ';' && n > 0)
            Malformed("the undefined entity '&" + std::string(q, n) + ";'", p);
        Malformed("an '&' that begins no reference", p);
    }

    // Checks the references of a text (its content between markup) without keeping it.
    void CheckText(const char* b, const char* e) const {
        CheckChars(b, e);
        for (const char* q = b;
             (q = static_cast<const char*>(std::memchr(q, '&', static_cast<size_t>(e - q))));) {
            char32_t cp;
            q = ReadReference(q, e, cp);
        }
    }

    // ---- attribute values ----

    // The first byte at or after `p` that ends or complicates a plain value: either quote, '&', '<', a
    // byte below 0x20 (tab, line feed, carriage return, or one XML refuses) or one of 0x80 and more
    // (a multi-byte character to check); `m_end` when there is none.
    [[gnu::always_inline]] inline const char* FindSpecial(const char* p) const {
#if defined(__SSE2__)
        const __m128i quote1 = _mm_set1_epi8('\''), quote2 = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&'),
                      lt = _mm_set1_epi8('<'), space = _mm_set1_epi8(' ');
        while (m_end - p >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Signed, bytes of 0x80 and more are below the space too.
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote1), _mm_cmpeq_epi8(x, quote2)),
                             _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, lt)),
                                          _mm_cmplt_epi8(x, space)));
            const int mask = _mm_movemask_epi8(hit);
            if (mask) return p + std::countr_zero(static_cast<unsigned>(mask));
            p += 16;
        }
#endif
        for (; p < m_end; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '\'' || c == '"' || c == '&' || c == '<' || c < 0x20 || c >= 0x80) return p;
        }
        return m_end;
    }

    // The value that starts at `v` and ends at the `quote`: the position of the closing quote, with
    // [v, closing) plain (no reference, no blank to convert) when `decoded` stays false; otherwise the
    // value, blanks made spaces and references read, is in m_value.
    const char* ScanValue(const char* v, char quote, bool& decoded) {
        decoded = false;
        for (const char* s = v;;) {
            s = FindSpecial(s);
            if (s == m_end) Malformed("an attribute value without its closing quote", v - 1);
            if (*s == quote) return s;
            if (*s == '\'' || *s == '"') {
                ++s;
                continue;
            }
            if (static_cast<unsigned char>(*s) >= 0x80) {
                s = MultiByteRun(s);
                continue;
            }
            if (static_cast<unsigned char>(*s) < 0x20 && *s != '\t' && *s != '\n' && *s != '\r')
                NotXmlChar(s);
            decoded = true;
            return DecodeValue(v, s, quote);
        }
    }

    // The slow path of ScanValue from `s`, the first byte needing work: blanks become spaces (a CR LF
    // pair one space), references are read, '<' and characters XML does not allow are refused.
    const char* DecodeValue(const char* v, const char* s, char quote) {
        m_value.assign(v, s);
        while (true) {
            if (s == m_end) Malformed("an attribute value without its closing quote", v - 1);
            const char c = *s;
            if (c == quote) return s;
            switch (c) {
            case '\r':
                m_value += ' ';
                s += (s + 1 < m_end && s[1] == '\n') ? 2 : 1;
                continue;
            case '\n':
            case '\t':
                m_value += ' ';
                ++s;
                continue;
            case '<':
                Malformed("a '<' in an attribute value", s);
            case '&': {
                char32_t cp;
                s = ReadReference(s, m_end, cp);
                Utf8Append(m_value, cp);
                continue;
            }
            default:
                if (static_cast<unsigned char>(c) >= 0x80) {
                    const char* next = MultiByteRun(s);
                    m_value.append(s, next);
                    s = next;
                    continue;
                }
                if (static_cast<unsigned char>(c) < 0x20) NotXmlChar(s);
                m_value += c;
                ++s;
            }
        }
    }

    // ---- markup ----

    const char* SkipSpace(const char* p) const {
        while (p < m_end && Is(*p, kSpace))
            ++p;
        return p;
    }

    const char* ScanName(const char* p) const {
        while (p < m_end && Is(*p, kSymbol))
            ++p;
        return p;
    }

    // After a name and its blanks: "=", blanks and an opening quote; the position after the quote.
    const char* ExpectValueStart(const char* p, const char* name, char& quote) const {
        p = SkipSpace(p);
        if (p == m_end || *p != '=') Malformed("an attribute without a value", name);
        p = SkipSpace(p + 1);
        if (p == m_end || (*p != '"' && *p != '\'')) Malformed("an attribute value without quotes", p);
        quote = *p;
        return p + 1;
    }

    // After a value's closing quote: a name may not follow without a blank.
    void AfterValue(const char* p) const {
        if (p < m_end && Is(*p, kStart)) Malformed("attributes without a blank between them", p);
    }

    // The attributes of a start tag, from after its name: each name and decoded value into `out` (when
    // given) or only checked. Returns the position after the tag and whether it closed itself.
    const char* ReadAttributes(const char* p, std::vector<Attribute>* out, bool& empty) {
        m_names.clear();
        while (true) {
            p = SkipSpace(p);
            if (p == m_end) Malformed("a start tag without its end", p);
            if (Is(*p, kStart)) {
                const char* name = p;
                p = ScanName(p);
                CheckChars(name, p);
                char quote;
                const char* v = ExpectValueStart(p, name, quote);
                bool decoded;
                const char* close = ScanValue(v, quote, decoded);
                m_names.emplace_back(name, static_cast<size_t>(p - name));
                if (out) out->push_back({m_names.back(), decoded ? m_value : std::string(v, close)});
                p = close + 1;
                AfterValue(p);
                continue;
            }
            if (*p == '/') {
                if (p + 1 == m_end || p[1] != '>') Malformed("a '/' in a start tag that does not end it", p);
                empty = true;
                p += 2;
                break;
            }
            if (*p == '>') {
                empty = false;
                ++p;
                break;
            }
            Malformed("an unexpected character in a start tag", p);
        }
        CheckNamesOnce(m_names);
        return p;
    }

    // No attribute name stands twice on one element.
    void CheckNamesOnce(const std::vector<std::string_view>& names) const {
        const auto twice = [&](std::string_view name) {
            Malformed("the attribute '" + std::string(name) + "' stands twice on one element", name.data());
        };
        if (names.size() <= 16) {
            for (size_t i = 0; i < names.size(); ++i)
                for (size_t j = i + 1; j < names.size(); ++j)
                    if (names[i] == names[j]) twice(names[j]);
            return;
        }
        std::unordered_set<std::string_view> seen;
        seen.reserve(names.size());
        for (std::string_view n : names)
            if (!seen.insert(n).second) twice(n);
    }

    // ---- namespaces ----

    int AddScope(int parent, const std::vector<Attribute>& attributes) {
        Scope s{parent, {}};
        for (const Attribute& a : attributes) {
            if (a.name == "xmlns")
                s.declarations.emplace_back(std::string(), a.value);
            else if (a.name.starts_with("xmlns:"))
                s.declarations.emplace_back(std::string(a.name.substr(6)), a.value);
        }
        m_scopes.push_back(std::move(s));
        return static_cast<int>(m_scopes.size()) - 1;
    }

    // The URI bound to `prefix` in `scope`; null when it is not bound.
    const std::string* Resolve(int scope, std::string_view prefix) const {
        for (int s = scope; s >= 0; s = m_scopes[static_cast<size_t>(s)].parent)
            for (const auto& [declared, uri] : m_scopes[static_cast<size_t>(s)].declarations)
                if (declared == prefix) return &uri;
        static const std::string kXml = "http://www.w3.org/XML/1998/namespace";
        return prefix == "xml" ? &kXml : nullptr;
    }

    bool NameIs(std::string_view qname, int scope, std::string_view ns, std::string_view local) const {
        if (LocalOf(qname) != local) return false;
        const std::string* uri = Resolve(scope, PrefixOf(qname));
        return uri ? SameUri(*uri, ns) : ns.empty();
    }

    // The value of attribute {ns}local, or null. Unprefixed attributes are in no namespace.
    const std::string* AttrNs(const std::vector<Attribute>& attributes, int scope, std::string_view ns,
                              std::string_view local) const {
        for (const Attribute& a : attributes) {
            if (LocalOf(a.name) != local) continue;
            std::string_view prefix = PrefixOf(a.name);
            if (prefix.empty()) {
                if (ns.empty()) return &a.value;
                continue;
            }
            if (prefix == "xmlns") continue;
            const std::string* uri = Resolve(scope, prefix);
            if (uri && SameUri(*uri, ns)) return &a.value;
        }
        return nullptr;
    }

    static const std::string* Attr(const std::vector<Attribute>& attributes, std::string_view name) {
        for (const Attribute& a : attributes)
            if (a.name == name) return &a.value;
        return nullptr;
    }

    // ---- the walk ----

    // Reads markup from `p` until the frame stack is back to `depth` frames (or the document ends).
    const char* Run(const char* p, size_t depth) {
        while (p < m_end) {
            if (*p != '<') {
                const char* mark = p;
                p = SkipSpace(p);
                if (p == m_end || *p == '<') continue;
                const char* lt =
                    static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(m_end - p)));
                const char* e = lt ? lt : m_end;
                OnText(mark, p, e);
                p = e;
                continue;
            }
            ++p;
            if (p == m_end) Malformed("a '<' at the end of the document", p - 1);
            if (Is(*p, kStart)) {
                p = StartTag(p);
            } else if (*p == '/') {
                p = EndTag(p + 1);
                if (m_frames.size() == depth) return p;
            } else if (*p == '?') {
                p = Instruction(p + 1);
            } else if (*p == '!') {
                p = Exclamation(p + 1);
            } else {
                Malformed("a '<' that begins no markup", p - 1);
            }
        }
        return p;
    }

    // Text between markup, from `mark`; `p` is its first non-blank byte.
    void OnText(const char* mark, const char* p, const char* e) {
        switch (m_frames.back().mode) {
        case Mode::Top:
            CheckChars(mark, e);
            Malformed(m_rootSeen ? "content after the root element" : "content before the root element", p);
        case Mode::Data:
            CheckChars(mark, e);
            Fail(rwkUnexpectedContent, "Unexpected text in the data section", p);
        default:
            CheckText(mark, e);
        }
    }

    const char* Instruction(const char* p) {
        if (p == m_end || !Is(*p, kStart)) Malformed("a processing instruction without a target", p - 2);
        const char* target = p;
        p = ScanName(p);
        const char* end = p;
        while (end + 1 < m_end && !(end[0] == '?' && end[1] == '>'))
            ++end;
        if (end + 1 >= m_end) Malformed("a processing instruction without its end", target - 2);
        CheckChars(target, end);
        return end + 2;
    }

    // The first `c c >` from `from` on (a comment's or a CDATA section's end); refused as `what`,
    // at `open`, when there is none.
    const char* Closing(const char* from, char c, const char* what, const char* open) {
        for (const char* q = from;; ++q) {
            q = static_cast<const char*>(std::memchr(q, c, static_cast<size_t>(m_end - q)));
            if (!q || m_end - q < 3) Malformed(what, open);
            if (q[1] == c && q[2] == '>') return q;
        }
    }

    const char* Exclamation(const char* p) {
        const char* open = p - 2;
        const auto rest = static_cast<size_t>(m_end - p);
        if (rest >= 2 && p[0] == '-' && p[1] == '-') {
            const char* body = p + 2;
            const char* q = Closing(body, '-', "a comment without its end", open);
            CheckChars(body, q);
            return q + 3;
        }
        if (rest >= 7 && std::memcmp(p, "[CDATA[", 7) == 0) {
            const char* body = p + 7;
            const char* q = Closing(body, ']', "a CDATA section without its end", open);
            CheckChars(body, q);
            const Mode mode = m_frames.back().mode;
            if (mode == Mode::Top)
                Malformed(m_rootSeen ? "content after the root element" : "content before the root element",
                          open);
            if (mode == Mode::Data &&
                !TrimBlanks(std::string_view(body, static_cast<size_t>(q - body))).empty())
                Fail(rwkUnexpectedContent, "Unexpected text in the data section", open);
            return q + 3;
        }
        if (rest >= 7 && std::memcmp(p, "DOCTYPE", 7) == 0)
            Malformed("a document type declaration, which is not accepted", open);
        Malformed("a '<!' that begins no markup", open);
    }

    const char* EndTag(const char* p) {
        const char* at = p - 2;
        const Frame& f = m_frames.back();
        if (f.mode == Mode::Top) Malformed("an end tag outside every element", at);
        const char* name = p;
        p = ScanName(p);
        if (static_cast<size_t>(p - name) != f.nameLength || std::memcmp(name, f.name, f.nameLength) != 0)
            Malformed("the end tag </" + std::string(name, p) + "> does not close <" +
                          std::string(f.name, f.nameLength) + ">",
                      at);
        p = SkipSpace(p);
        if (p == m_end || *p != '>') Malformed("an end tag without its '>'", at);
        Close();
        return p + 1;
    }

    // The element on top of the stack has ended.
    void Close() {
        const Frame f = m_frames.back();
        m_frames.pop_back();
        if (f.mode == Mode::Schema && m_frames.back().mode == Mode::Root) ReadSchema(f.node);
    }

    void Open(const char* name, const char* nameEnd, bool empty, Mode mode, int scope, int node = -1) {
        m_frames.push_back(Frame{name, static_cast<uint32_t>(nameEnd - name), mode, scope, node});
        if (empty) Close();
    }

    const char* StartTag(const char* name) {
        Frame& parent = m_frames.back();
        const Mode mode = parent.mode;
        const int parentScope = parent.scope;
        // Rows, the bulk of a document, are known by their name before anything else is read.
        if (mode == Mode::Data || mode == Mode::Insert || mode == Mode::Update || mode == Mode::Original) {
            const char* nameEnd;
            if (IsRowName(name, parentScope, nameEnd)) return RowTag(name, nameEnd);
        }
        const char* nameEnd = ScanName(name);
        CheckChars(name, nameEnd);
        const std::string_view qname(name, static_cast<size_t>(nameEnd - name));
        if (nameEnd == m_end) Malformed("a start tag without its end", name - 1);
        if (!Is(*nameEnd, kSpace) && *nameEnd != '/' && *nameEnd != '>')
            Malformed("an unexpected character in a start tag", nameEnd);
        bool empty = false;
        if (mode == Mode::Check || mode == Mode::Delete) {
            const char* p = ReadAttributes(nameEnd, nullptr, empty);
            if (mode == Mode::Delete && !IsRowName(qname, parentScope))
                Fail(rwkUnexpectedContent, "Unexpected element <" + std::string(qname) + "> in a delete",
                     name - 1);
            Open(name, nameEnd, empty, Mode::Check, -1);
            return p;
        }
        m_attributes.clear();
        const char* p = ReadAttributes(nameEnd, &m_attributes, empty);
        if (mode == Mode::Top) {
            if (m_rootSeen) Malformed("a second root element <" + std::string(qname) + ">", name - 1);
            m_rootSeen = true;
            m_rootScope = AddScope(-1, m_attributes);
            Open(name, nameEnd, empty, Mode::Root, m_rootScope);
            return p;
        }
        const int scope = AddScope(parentScope, m_attributes);
        switch (mode) {
        case Mode::Root:
            if (!m_schemaSeen && NameIs(qname, scope, kRowsetSchemaNs, "Schema")) {
                m_schemaSeen = true;
                Open(name, nameEnd, empty, Mode::Schema, scope, AddNode(qname, name - 1, scope, -1));
            } else if (!m_dataSeen && NameIs(qname, scope, kRowsetNs, "data")) {
                m_dataSeen = true;
                m_dataAt = name - 1;
                if (m_store) {
                    Open(name, nameEnd, empty, Mode::Data, scope);
                } else {
                    m_dataDeferred = !empty;
                    m_dataContent = p;
                    m_dataScope = scope;
                    m_dataName = name;
                    m_dataNameLength = static_cast<uint32_t>(nameEnd - name);
                    Open(name, nameEnd, empty, Mode::Check, -1);
                }
            } else {
                Open(name, nameEnd, empty, Mode::Check, -1);
            }
            return p;
        case Mode::Schema:
            Open(name, nameEnd, empty, Mode::Schema, scope, AddNode(qname, name - 1, scope, parent.node));
            return p;
        case Mode::Data:
            if (NameIs(qname, scope, kRowsetNs, "insert"))
                Open(name, nameEnd, empty, Mode::Insert, scope);
            else if (NameIs(qname, scope, kRowsetNs, "delete"))
                Open(name, nameEnd, empty, Mode::Delete, scope);
            else if (NameIs(qname, scope, kRowsetNs, "update"))
                Open(name, nameEnd, empty, Mode::Update, scope);
            else
                Unexpected(qname, name - 1, "the data section");
            return p;
        case Mode::Update:
            if (!NameIs(qname, scope, kRowsetNs, "original")) Unexpected(qname, name - 1, "an update");
            parent.pending = false;
            Open(name, nameEnd, empty, Mode::Original, scope);
            return p;
        case Mode::Insert:
            Unexpected(qname, name - 1, "an insert");
        case Mode::Original:
            Unexpected(qname, name - 1, "an original row");
        default:
            Malformed("an element where none can stand", name - 1);
        }
    }

    [[noreturn]] void Unexpected(std::string_view qname, const char* at, const char* where) const {
        Fail(rwkUnexpectedContent, "Unexpected element <" + std::string(qname) + "> in " + where, at);
    }

    int AddNode(std::string_view qname, const char* at, int scope, int parent) {
        m_nodes.push_back(Node{qname, at, scope, m_attributes, {}});
        const int index = static_cast<int>(m_nodes.size()) - 1;
        if (parent >= 0) m_nodes[static_cast<size_t>(parent)].children.push_back(index);
        return index;
    }

    // ---- rows ----

    // Whether the element named at `name` is a row in `scope`; `nameEnd` is set when it is. Rows under
    // one parent share their name and its binding, so the verdict is kept for the next.
    bool IsRowName(const char* name, int scope, const char*& nameEnd) {
        if (!m_store) return false;
        const size_t n = m_rowQName.size();
        if (scope == m_rowScope && n && static_cast<size_t>(m_end - name) > n &&
            std::memcmp(name, m_rowQName.data(), n) == 0 && !Is(name[n], kSymbol)) {
            nameEnd = name + n;
            return m_rowQNameOk;
        }
        nameEnd = ScanName(name);
        return IsRowName(std::string_view(name, static_cast<size_t>(nameEnd - name)), scope);
    }

    bool IsRowName(std::string_view qname, int scope) {
        if (!m_store) return false;
        if (scope == m_rowScope && qname == m_rowQName) return m_rowQNameOk;
        bool ok = false;
        if (LocalOf(qname) == m_rowName) {
            const std::string* uri = Resolve(scope, PrefixOf(qname));
            ok = uri && SameUri(*uri, kRowsetRowNs);
        }
        m_rowScope = scope;
        m_rowQName.assign(qname);
        m_rowQNameOk = ok;
        return ok;
    }

    // A row's start tag, its name read: a new row, or (in an update after its original) the changed
    // cells of the pending one.
    const char* RowTag(const char* name, const char* nameEnd) {
        Frame& parent = m_frames.back();
        uint32_t row;
        if (parent.mode == Mode::Update && parent.pending) {
            ++m_rowNumber; // the changes count as a row of the document for error positions
            row = parent.pendingRow;
            parent.pending = false;
        } else {
            if (parent.mode == Mode::Original) {
                Frame& update = m_frames[m_frames.size() - 2];
                if (update.pending)
                    Fail(rwkUnexpectedContent, "An original of an update holds more than one row", name - 1);
                row = NewRow(name - 1);
                update.pending = true;
                update.pendingRow = row;
            } else {
                row = NewRow(name - 1);
            }
        }
        const int rowScope = parent.scope;
        bool empty = false;
        const char* p = ReadCells(name, nameEnd, row, rowScope, empty);
        Open(name, nameEnd, empty, Mode::Check, -1);
        return p;
    }

    uint32_t NewRow(const char* at) {
        ++m_rowNumber;
        const std::ptrdiff_t offset = at - m_begin;
        if (m_rowNumber == 1) m_firstRowOffset = offset;
        if (m_rowNumber > kSampleRows && m_store->rows >= m_store->presized) MakeRoom(offset);
        return m_store->AppendNullRow();
    }

    // After the first rows, the bytes they took tell about how many rows the document holds, and the
    // columns get cells for all of them at once rather than in doubling steps, each of which holds
    // the old cells and the new together. The bytes after a row need not be rows (blanks, comments),
    // so a guess is trusted only as far as its cells take no more memory than the document itself;
    // beyond that no step more than doubles the rows read so far, and memory stays proportional to
    // what the document has proved to hold. A guess too high is given back at the end (GiveBackRoom).
    void MakeRoom(std::ptrdiff_t offset) {
        if (m_firstRowOffset < 0 || offset <= m_firstRowOffset) return;
        const double rowsRead = m_store->rows;
        const double perRow = static_cast<double>(offset - m_firstRowOffset) / rowsRead;
        const double size = static_cast<double>(m_end - m_begin);
        const double expected = rowsRead + (size - static_cast<double>(offset)) / perRow * 1.02 + 16;
        double cellBytes = 1; // the deleted flag
        for (const Column& c : m_store->columns)
            cellBytes +=
                1 + static_cast<double>(c.kind == Kind::Decimal                           ? sizeof(Decimal)
                                        : c.kind == Kind::String || c.kind == Kind::Bytes ? sizeof(StrRef)
                                                                                          : sizeof(int64_t));
        const double trusted = std::max(2 * rowsRead + 16, size / cellBytes);
        const auto rows = static_cast<uint32_t>(std::min({expected, trusted, 4e9}));
        m_store->PresizeRows(rows);
        for (Column& c : m_store->columns) {
            if (c.kind != Kind::String && c.kind != Kind::Bytes) continue;
            const size_t perRowText = c.arena.size() / std::max<uint32_t>(m_store->rows, 1) + 1;
            c.arena.reserve(perRowText * rows + perRowText * rows / 16);
        }
    }

    // Room made for rows that did not come, when it is more than an eighth, goes back a column at a
    // time (so that only one column is ever held twice).
    void GiveBackRoom() {
        const uint32_t rows = m_store->rows, room = std::max(m_store->presized, rows);
        m_store->TrimPresized();
        const auto shrink = [](auto& v) {
            if (v.capacity() - v.size() > v.size() / 8 + 64) v.shrink_to_fit();
        };
        shrink(m_store->deleted);
        for (Column& c : m_store->columns) {
            if (room - rows > rows / 8) {
                shrink(c.nulls);
                shrink(c.ints);
                shrink(c.dbls);
                shrink(c.decs);
                shrink(c.strs);
            }
            shrink(c.arena);
        }
    }

    // A name of up to 8 bytes with the byte after it, compared a word at a time: `mask` covers the
    // name's bytes, and the byte after must be no name character.
    bool AliasAt(const char* p, size_t col) const {
        const Alias& a = m_aliasesAt[col];
        if (a.length <= 8 && m_end - p >= 9) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
            return (w & a.mask) == a.word && !Is(p[a.length], kSymbol);
        }
        return static_cast<size_t>(m_end - p) > a.length && std::memcmp(p, a.text.data(), a.length) == 0 &&
               !Is(p[a.length], kSymbol);
    }

    // The column an attribute name stands for, or -1.
    int FindColumn(std::string_view name) const {
        if (m_aliases.size() <= 16) {
            for (size_t c = 0; c < m_aliases.size(); ++c)
                if (m_aliases[c] == name) return static_cast<int>(c);
            return -1;
        }
        auto it = m_aliasIndex.find(name);
        return it == m_aliasIndex.end() ? -1 : it->second;
    }

    // The attributes of a row: each column's value stored into `row`, the others checked. Writers put
    // the attributes of every row in one order, most often the columns' own: the column that followed
    // this one in the last row is tried first, then the next column.
    const char* ReadCells(const char* rowName, const char* p, uint32_t row, int rowScope, bool& empty) {
        const int columnCount = static_cast<int>(m_aliases.size());
        const uint32_t stamp = ++m_cellsStamp;
        int previous = columnCount; // the slot of the row's start in m_followedBy
        bool declares = false;
        m_names.clear();
        m_rowDeclarations.clear();
        m_faultRow = m_rowNumber;
        if (p < m_end && !Is(*p, kSpace) && *p != '/' && *p != '>')
            Malformed("an unexpected character in a start tag", p);
        while (true) {
            p = SkipSpace(p);
            if (p == m_end) Malformed("a start tag without its end", rowName - 1, m_rowNumber);
            if (!Is(*p, kStart)) {
                if (*p == '/') {
                    if (p + 1 == m_end || p[1] != '>')
                        Malformed("a '/' in a start tag that does not end it", p);
                    empty = true;
                    p += 2;
                    break;
                }
                if (*p == '>') {
                    empty = false;
                    ++p;
                    break;
                }
                Malformed("an unexpected character in a start tag", p, m_rowNumber);
            }
            const char* name = p;
            const int predicted = m_followedBy[static_cast<size_t>(previous)];
            const int next = previous == columnCount ? 0 : previous + 1;
            int col;
            if (predicted < columnCount && AliasAt(p, static_cast<size_t>(predicted))) {
                col = predicted;
                p += m_aliasesAt[static_cast<size_t>(col)].length;
            } else if (next < columnCount && AliasAt(p, static_cast<size_t>(next))) {
                col = next;
                p += m_aliasesAt[static_cast<size_t>(col)].length;
            } else {
                p = ScanName(p);
                CheckChars(name, p);
                col = FindColumn(std::string_view(name, static_cast<size_t>(p - name)));
            }
            char quote;
            const char* v;
            if (p + 1 < m_end && p[0] == '=' && (p[1] == '\'' || p[1] == '"')) {
                quote = p[1];
                v = p + 2;
            } else {
                v = ExpectValueStart(p, name, quote);
            }
            bool decoded;
            m_faultColumn = col >= 0 ? &m_store->fields[static_cast<size_t>(col)].name : nullptr;
            const char* close = ScanValue(v, quote, decoded);
            m_faultColumn = nullptr;
            const std::string_view attrName(name, static_cast<size_t>(p - name));
            if (attrName.starts_with("xmlns") && (attrName.size() == 5 || attrName[5] == ':'))
                m_rowDeclarations.emplace_back(attrName.size() == 5 ? std::string_view() : attrName.substr(6),
                                               decoded ? m_value : std::string(v, close));
            if (col < 0) {
                // Not declared by the schema: ignored, once checked.
                m_names.push_back(attrName);
                declares = declares || attrName.starts_with("xmlns");
            } else {
                if (m_seenInRow[static_cast<size_t>(col)] == stamp)
                    Malformed("the attribute '" + std::string(attrName) + "' stands twice on one row", name,
                              m_rowNumber, m_store->fields[static_cast<size_t>(col)].name);
                m_seenInRow[static_cast<size_t>(col)] = stamp;
                m_followedBy[static_cast<size_t>(previous)] = col;
                previous = col;
                if (decoded)
                    StoreCellGeneral(col, row, m_value, v);
                else
                    StoreCell(col, row, v, close);
            }
            p = close + 1;
            AfterValue(p);
        }
        if (!m_names.empty()) CheckNamesOnce(m_names);
        m_faultRow = 0;
        if (declares) {
            // A row that declares namespaces itself: its name must still be in the row namespace.
            const std::string_view qname(rowName, m_rowQName.size());
            const std::string_view prefix = PrefixOf(qname);
            const std::string* uri = nullptr;
            for (const auto& [declared, value] : m_rowDeclarations)
                if (declared == prefix) {
                    uri = &value;
                    break;
                }
            if (!uri) uri = Resolve(rowScope, prefix);
            if (!uri || !SameUri(*uri, kRowsetRowNs))
                Fail(rwkUnexpectedContent,
                     "Unexpected element <" + std::string(qname) + "> in the data section", rowName - 1);
        }
        return p;
    }

    // A plain value [b, e) (no reference, no blank to convert) in its column: the common forms are
    // read here, anything else takes the general path.
    [[gnu::hot]] void StoreCell(int col, uint32_t row, const char* b, const char* e) {
        Column& c = m_columns[col];
        switch (c.kind) {
        case Kind::String:
            c.SetStr(row, std::string_view(b, static_cast<size_t>(e - b)));
            c.nulls[row] = 0;
            return;
        case Kind::Int: {
            int64_t v;
            if (FastInt(b, e, v) && FitsIntType(c.type, v)) {
                c.ints[row] = v;
                c.nulls[row] = 0;
                return;
            }
            break;
        }
        case Kind::Date: {
            int64_t days;
            int ms;
            if (FastDateTime(b, e, days, ms)) {
                // A date-only or time-only column keeps only its part, as DateOrTimeOnly does.
                c.dbls[row] = c.type == adDBDate
                                  ? JoinDateTime(days, 0)
                                  : (c.type == adDBTime ? JoinDateTime(0, ms) : JoinDateTime(days, ms));
                c.nulls[row] = 0;
                return;
            }
            break;
        }
        case Kind::Decimal:
            if (FastDecimal(b, e, c.decs[row])) {
                c.nulls[row] = 0;
                return;
            }
            break;
        case Kind::Currency: {
            static constexpr int64_t kScale[] = {10000, 1000, 100, 10, 1};
            Decimal d;
            if (FastDecimal(b, e, d) && d.scale <= 4) {
                int64_t raw;
                if (!__builtin_mul_overflow(static_cast<int64_t>(d.mantissa), kScale[d.scale], &raw)) {
                    c.ints[row] = raw;
                    c.nulls[row] = 0;
                    return;
                }
            }
            break;
        }
        default:
            break;
        }
        StoreCellGeneral(col, row, std::string_view(b, static_cast<size_t>(e - b)), b);
    }

    void StoreCellGeneral(int col, uint32_t row, std::string_view value, const char* at) {
        Column& c = m_columns[col];
        const bool ok = c.StoreText(row, value, m_scratch);
        if (!ok) {
            const std::string& name = m_store->fields[static_cast<size_t>(col)].name;
            std::string shown =
                value.size() > 64 ? std::string(value.substr(0, 64)) + "..." : std::string(value);
            Fail(rwkBadValue, "'" + shown + "' is not a valid " + TypeNameOf(c.type) + " value", at,
                 m_rowNumber, name);
        }
        c.nulls[row] = 0;
    }

    // ---- schema ----

    static bool FlagValue(const std::string* text) {
        if (!text) return false;
        bool b = false;
        return ParseBool(TrimBlanks(*text), b) && b;
    }

    int IntValue(const Node& node, const std::string& text, const char* what,
                 const std::string& column) const {
        int64_t v = 0;
        if (!ParseInt64(TrimBlanks(text), v) || v < INT32_MIN || v > INT32_MAX)
            Fail(rwkBadSchema, std::string("The schema's ") + what + " '" + text + "' is not an integer",
                 node.at, 0, column);
        return static_cast<int>(v);
    }

    int CountValue(const Node& node, const std::string& text, const char* what,
                   const std::string& column) const {
        const int v = IntValue(node, text, what, column);
        if (v < 0)
            Fail(rwkBadSchema, std::string("The schema's ") + what + " '" + text + "' is negative", node.at,
                 0, column);
        return v;
    }

    bool NodeIs(int node, std::string_view ns, std::string_view local) const {
        const Node& n = m_nodes[static_cast<size_t>(node)];
        return NameIs(n.name, n.scope, ns, local);
    }

    static std::string NameOf(const Node& n) {
        const std::string* name = Attr(n.attributes, "name");
        return name ? *name : std::string();
    }

    void ReadSchema(int schemaIndex) {
        const Node& schema = m_nodes[static_cast<size_t>(schemaIndex)];
        int rowType = -1;
        std::unordered_map<std::string, int> shared; // AttributeTypes declared beside the row type
        for (int child : schema.children) {
            if (NodeIs(child, kRowsetSchemaNs, "ElementType")) {
                const std::string name = NameOf(m_nodes[static_cast<size_t>(child)]);
                if (rowType < 0 || name == "row") {
                    if (rowType < 0 || NameOf(m_nodes[static_cast<size_t>(rowType)]) != "row")
                        rowType = child;
                }
            } else if (NodeIs(child, kRowsetSchemaNs, "AttributeType")) {
                shared.emplace(NameOf(m_nodes[static_cast<size_t>(child)]), child);
            }
        }
        if (rowType < 0) Fail(rwkBadSchema, "The schema declares no row type (ElementType)", schema.at);
        const Node& rowNode = m_nodes[static_cast<size_t>(rowType)];
        m_rowName = NameOf(rowNode);
        if (m_rowName.empty()) Fail(rwkBadSchema, "The schema's row type has no name", rowNode.at);

        std::vector<RecordsetField> fields;
        std::vector<ColumnPlan> plans;
        for (int child : rowNode.children) {
            int type;
            if (NodeIs(child, kRowsetSchemaNs, "AttributeType")) {
                type = child;
            } else if (NodeIs(child, kRowsetSchemaNs, "attribute")) {
                const Node& ref = m_nodes[static_cast<size_t>(child)];
                const std::string* typeName = Attr(ref.attributes, "type");
                std::string key(LocalOf(typeName ? *typeName : std::string()));
                auto it = shared.find(key);
                if (it == shared.end())
                    Fail(rwkBadSchema, "The row type refers to an undeclared column type '" + key + "'",
                         ref.at);
                type = it->second;
            } else {
                continue;
            }
            ColumnPlan plan;
            fields.push_back(ReadColumn(m_nodes[static_cast<size_t>(type)], plan));
            plans.push_back(std::move(plan));
        }
        if (fields.empty()) Fail(rwkBadSchema, "The schema declares no columns", rowNode.at);

        // rs:number gives the column order when every column carries one.
        const bool allNumbered =
            std::all_of(plans.begin(), plans.end(), [](const ColumnPlan& p) { return p.hasOrdinal; });
        std::vector<size_t> order(fields.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        if (allNumbered)
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return plans[a].ordinal < plans[b].ordinal; });
        std::vector<RecordsetField> sorted;
        sorted.reserve(fields.size());
        for (size_t i : order) {
            sorted.push_back(std::move(fields[i]));
            m_aliases.push_back(std::move(plans[i].alias));
        }
        for (size_t i = 0; i < m_aliases.size(); ++i)
            if (!m_aliasIndex.emplace(m_aliases[i], static_cast<int>(i)).second)
                Fail(rwkBadSchema, "Column '" + m_aliases[i] + "' is declared twice", rowNode.at, 0,
                     m_aliases[i]);
        for (const std::string& alias : m_aliases) {
            Alias a{alias, alias.size(), 0, 0};
            if (alias.size() <= 8) {
                for (size_t i = 0; i < alias.size(); ++i)
                    a.word |= static_cast<uint64_t>(static_cast<unsigned char>(alias[i])) << (8 * i);
                a.mask = alias.size() == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * alias.size())) - 1;
            }
            m_aliasesAt.push_back(std::move(a));
        }
        m_seenInRow.assign(m_aliases.size(), 0);
        m_followedBy.assign(m_aliases.size() + 1, static_cast<int>(m_aliases.size()));
        m_store = std::make_shared<RecordStore>();
        try {
            m_store->Init(std::move(sorted));
        } catch (const ERecordsetError& e) {
            Fail(rwkBadSchema, e.what(), schema.at);
        }
        m_columns = m_store->columns.data();
        // The tree has served; the data section may be most of the document.
        m_nodes.clear();
        m_nodes.shrink_to_fit();
    }

    RecordsetField ReadColumn(const Node& type, ColumnPlan& plan) const {
        RecordsetField f;
        const std::string alias = NameOf(type);
        if (alias.empty()) Fail(rwkBadSchema, "A column of the schema has no name", type.at);
        plan.alias = alias;
        const std::string* realName = AttrNs(type.attributes, type.scope, kRowsetNs, "name");
        f.name = realName && !realName->empty() ? *realName : alias;
        if (const std::string* number = AttrNs(type.attributes, type.scope, kRowsetNs, "number")) {
            plan.ordinal = IntValue(type, *number, "column number", f.name);
            plan.hasOrdinal = true;
        }
        // Type facets may stand on the AttributeType or on its datatype child; the child wins.
        const Node* datatype = nullptr;
        for (int c : type.children)
            if (NodeIs(c, kRowsetSchemaNs, "datatype")) {
                datatype = &m_nodes[static_cast<size_t>(c)];
                break;
            }
        auto facet = [&](std::string_view ns, std::string_view local) -> const std::string* {
            if (datatype)
                if (const std::string* v = AttrNs(datatype->attributes, datatype->scope, ns, local)) return v;
            return AttrNs(type.attributes, type.scope, ns, local);
        };
        auto own = [&](std::string_view local) {
            return AttrNs(type.attributes, type.scope, kRowsetNs, local);
        };
        const std::string* dtFacet = facet(kRowsetDataTypeNs, "type");
        const std::string dtType = dtFacet ? *dtFacet : "";
        const std::string* dbFacet = facet(kRowsetNs, "dbtype");
        const std::string dbType = dbFacet ? LowerCase(*dbFacet) : "";
        // "char" is a fixed-length text by its type, whatever the facets say.
        bool fixed = FlagValue(facet(kRowsetNs, "fixedlength")) || LowerCase(TrimBlanks(dtType)) == "char";
        bool isLong = FlagValue(facet(kRowsetNs, "long"));
        f.type = RowsetTypeCode(LowerCase(TrimBlanks(dtType)), dbType, fixed, isLong);
        if (TypeTellsLength(f.type)) {
            fixed = IsFixedLengthType(f.type);
            isLong = IsLongType(f.type);
        }
        if (f.type == adEmpty)
            Fail(rwkBadSchema, "Column '" + f.name + "' has an unsupported data type '" + dtType + "'",
                 type.at, 0, f.name);
        if (const std::string* v = facet(kRowsetDataTypeNs, "maxLength")) {
            int64_t n = 0;
            if (!ParseInt64(TrimBlanks(*v), n) || n < 0)
                Fail(rwkBadSchema, "The schema's maximum length '" + *v + "' is not an integer", type.at, 0,
                     f.name);
            f.definedSize = n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
        } else {
            f.definedSize = DefaultFieldSize(f.type);
        }
        // A negative digit count describes no column; it would not survive being written either.
        if (const std::string* v = facet(kRowsetNs, "precision"))
            f.precision = CountValue(type, *v, "precision", f.name);
        if (const std::string* v = facet(kRowsetNs, "scale"))
            f.numericScale = CountValue(type, *v, "scale", f.name);
        if (f.type == adCurrency && !facet(kRowsetNs, "precision")) f.precision = 19;
        if (f.type == adCurrency && !facet(kRowsetNs, "scale")) f.numericScale = 4;

        const bool nullable = FlagValue(own("nullable")) || FlagValue(facet(kRowsetNs, "maybenull"));
        uint32_t attrs = 0;
        if (nullable) attrs |= adFldIsNullable | adFldMayBeNull;
        if (FlagValue(own("write"))) attrs |= adFldUpdatable;
        if (FlagValue(own("writeunknown"))) attrs |= adFldUnknownUpdatable;
        if (FlagValue(own("maydefer"))) attrs |= adFldMayDefer;
        if (fixed) attrs |= adFldFixed;
        if (isLong) attrs |= adFldLong;
        f.keyColumn = FlagValue(own("keycolumn"));
        if (f.keyColumn) attrs |= adFldKeyColumn;
        f.attributes = attrs;
        f.hidden = FlagValue(own("hidden"));
        f.autoIncrement = FlagValue(own("autoincrement"));
        if (const std::string* v = own("basecatalog")) f.baseCatalog = *v;
        if (const std::string* v = own("basetable")) f.baseTable = *v;
        if (const std::string* v = own("basecolumn")) f.baseColumn = *v;
        return f;
    }

    // ---- state ----

    struct Alias {
        std::string text;
        size_t length;
        uint64_t word; // the first eight bytes, little-endian, for names of up to eight
        uint64_t mask;
    };

    struct ViewHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };

    static constexpr int kSampleRows = 64;

    const char* m_begin;
    const char* m_end;
    std::string_view m_xml;
    std::vector<Frame> m_frames;
    std::vector<Scope> m_scopes;
    std::vector<Node> m_nodes;
    std::vector<Attribute> m_attributes;
    std::vector<std::string_view> m_names;
    std::vector<std::pair<std::string_view, std::string>> m_rowDeclarations;
    std::string m_value;                       // a decoded attribute value
    int m_faultRow{0};                         // the row whose tag is being read
    const std::string* m_faultColumn{nullptr}; // the column whose value is being read
    std::string m_scratch;
    bool m_rootSeen{false};
    bool m_schemaSeen{false};
    bool m_dataSeen{false};
    bool m_dataDeferred{false};
    int m_rootScope{-1};
    const char* m_dataAt{nullptr};
    const char* m_dataContent{nullptr};
    int m_dataScope{-1};
    const char* m_dataName{nullptr};
    uint32_t m_dataNameLength{0};

    std::shared_ptr<RecordStore> m_store;
    Column* m_columns{nullptr}; // the store's columns while rows are read
    std::string m_rowName;
    std::vector<std::string> m_aliases;
    std::vector<Alias> m_aliasesAt;
    std::unordered_map<std::string, int, ViewHash, std::equal_to<>> m_aliasIndex;
    int m_rowScope{-2};
    std::string m_rowQName;
    bool m_rowQNameOk{false};
    int m_rowNumber{0};
    std::ptrdiff_t m_firstRowOffset{-1};
    std::vector<uint32_t> m_seenInRow; // per column: the row tag that last stored it
    // Per column, and last for the start of a row: the column that followed it in the last row.
    std::vector<int> m_followedBy;
    uint32_t m_cellsStamp{0};
};

} // namespace

RecordsetPtr ReadRowsetXml(std::string_view xml) {
    Reader reader(xml);
    return reader.Read();
}
