// The checks pugixml leaves out: one root and nothing after it, no attribute twice, and character and
// entity references decoded in place, refusing unknown ones and "<" in attribute values.
#include "data/XmlWellFormed.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "rtl/Utf8.h"

namespace {

// The value of a decimal or (with `hex`) hexadecimal digit.
bool DigitValue(char c, bool hex, int& digit) {
    // digit is written only on true; the caller's loop ends at the first character that is no
    // digit, the terminating zero included.
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
    else
        return false;
    return true;
}

// The reference starting at `p` ('&'): its character and length; false with a reason otherwise.
bool ReadReference(const char* p, char32_t& cp, size_t& length, std::string& reason) {
    static constexpr struct {
        // The semicolon is part of the name, so neither "&lt" without it nor "&ltx;" passes for
        // "&lt;".
        std::string_view name;
        char value;
    } kEntities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"apos;", '\''}, {"quot;", '"'}};
    const char* q = p + 1;
    if (*q == '#') {
        // Only a small x marks hexadecimal; after "&#X" no decimal digit follows and the reference
        // is malformed.
        const bool hex = q[1] == 'x';
        const char* d = q + (hex ? 2 : 1);
        // Because of the cap, the largest intermediate result is 0x110000 * 16 + 15, far below the
        // 32-bit limit, so no run of digits can wrap round to a valid character.
        uint32_t value = 0;
        int digits = 0, digit = 0;
        for (; DigitValue(*d, hex, digit); ++d) {
            // Saturates beyond the last code point, so that a huge number is refused as one.
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(digit), 0x110000);
            ++digits;
        }
        if (digits == 0 || *d != ';') {
            reason = "a malformed character reference";
            return false;
        }
        if (!IsXmlChar(value)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "a character reference to U+%04X, which XML does not allow",
                          static_cast<unsigned>(value));
            reason = buf;
            return false;
        }
        cp = value;
        // Counts from the '&' through the ';': "&#65;" gives 5.
        length = static_cast<size_t>(d + 1 - p);
        return true;
    }
    for (const auto& e : kEntities)
        if (std::strncmp(q, e.name.data(), e.name.size()) == 0) {
            cp = static_cast<unsigned char>(e.value);
            length = 1 + e.name.size();
            return true;
        }
    // From here on only the wording of the refusal is decided. "&nbsp;" is named as an undefined
    // entity, while in "a & b" the blank follows at once, n stays 0 and the '&' begins nothing.
    // The limit of 64 keeps the message short.
    size_t n = 0;
    while (q[n] && q[n] != ';' && q[n] != '&' && q[n] != '<' && q[n] != ' ' && q[n] != '\'' && q[n] != '"' &&
           n < 64)
        ++n;
    if (q[n] == ';' && n > 0)
        reason = "the undefined entity '&" + std::string(q, n) + ";'";
    else
        reason = "an '&' that begins no reference";
    return false;
}

} // namespace

std::optional<XmlFault> XmlCheckTopLevel(const pugi::xml_document& doc) {
    int elements = 0;
    // Looks only at the direct children of the document; comments and processing instructions
    // reach the default case and may stand on either side of the root.
    for (pugi::xml_node n : doc.children()) {
        switch (n.type()) {
        case pugi::node_element:
            if (++elements > 1)
                return XmlFault{"a second root element <" + std::string(n.name()) + ">", n, nullptr};
            break;
        case pugi::node_doctype:
            return XmlFault{"a document type declaration, which is not accepted", n, nullptr};
        case pugi::node_pcdata:
        case pugi::node_cdata: {
            // Skips leading blanks so that the fault points at the first character that is really
            // out of place.
            const char* at = n.value();
            while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r')
                ++at;
            return XmlFault{elements ? "content after the root element" : "content before the root element",
                            n, at};
        }
        default:
            break;
        }
    }
    if (elements == 0) return XmlFault{"no root element", doc, nullptr};
    return std::nullopt;
}

bool XmlDecodeInPlace(char* text, bool attributeValue, XmlFault& fault) {
    // Plain text is left untouched (it may be a constant empty string).
    char* p = attributeValue ? std::strpbrk(text, "&<") : std::strchr(text, '&');
    if (!p) return true;
    // out never overtakes p, which is what makes decoding in place possible. In "a&amp;b" the '&'
    // is written at index 1, p goes on at index 6, and the text ends as "a&b".
    char* out = p;
    while (*p) {
        if (*p == '<' && attributeValue) {
            fault.reason = "a '<' in an attribute value";
            fault.at = p;
            return false;
        }
        if (*p != '&') {
            *out++ = *p++;
            continue;
        }
        char32_t cp = 0;
        size_t length = 0;
        if (!ReadReference(p, cp, length, fault.reason)) {
            // Earlier references may already be decoded and no new terminator has been written, so
            // after a failure the text is no longer usable as a value.
            fault.at = p;
            return false;
        }
        // Moving past the whole reference means its result is not read again: "&amp;lt;" becomes
        // "&lt;" and not "<". For the same reason each text may be decoded only once, and pugixml
        // must have left the references as they were.
        p += length;
        std::string utf8;
        Utf8Append(utf8, cp);
        // A reference is never shorter than the character it stands for, so the text only shrinks.
        std::memcpy(out, utf8.data(), utf8.size());
        out += utf8.size();
    }
    *out = 0;
    return true;
}

std::optional<XmlFault> XmlCheckNoneTwice(pugi::xml_node element) {
    size_t count = 0;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        ++count;
    const auto twice = [&](const char* name) {
        return XmlFault{"the attribute '" + std::string(name) + "' stands twice on <" + element.name() + ">",
                        element, nullptr};
    };
    // Up to 16 attributes need at most 120 comparisons and no allocation; beyond that the set
    // keeps the work from growing with the square of the count.
    if (count <= 16) {
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
            for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
                if (std::strcmp(a.name(), b.name()) == 0) return twice(a.name());
        return std::nullopt;
    }
    // The views point at the names inside the document, which outlives this set, so nothing is
    // copied.
    std::unordered_set<std::string_view> names;
    names.reserve(count);
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        if (!names.insert(a.name()).second) return twice(a.name());
    return std::nullopt;
}

std::optional<XmlFault> XmlCheckAttributes(pugi::xml_node element) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        XmlFault fault;
        if (!XmlDecodeInPlace(const_cast<char*>(a.value()), true, fault)) {
            // The decoder sees only the text and sets reason and position; the element is added
            // here.
            fault.node = element;
            return fault;
        }
    }
    return XmlCheckNoneTwice(element);
}

std::optional<XmlFault> XmlCheckContent(pugi::xml_node node) {
    // Covers what lies below node, not the attributes of node itself, which need their own call of
    // XmlCheckAttributes. An empty node passes at once.
    pugi::xml_node n = node.first_child();
    while (n) {
        if (n.type() == pugi::node_element) {
            if (auto fault = XmlCheckAttributes(n)) return fault;
        } else if (n.type() == pugi::node_pcdata) {
            // Only ordinary text is decoded. CDATA sections are passed over, because an '&' in
            // them is a plain character.
            XmlFault fault;
            if (!XmlDecodeInPlace(const_cast<char*>(n.value()), false, fault)) {
                fault.node = n;
                return fault;
            }
        }
        // Depth first without recursion: down, else along, else up until a sibling follows.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != node && !n.next_sibling())
            n = n.parent();
        // Back at the starting node the walk is over; going on to its sibling would leave the
        // subtree.
        if (n == node) break;
        n = n.next_sibling();
    }
    return std::nullopt;
}
