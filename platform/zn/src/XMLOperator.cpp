// TXMLDocument over pugixml, and TXMLOperator's parameter XML: names checked, values converted to
// text and refused when XML cannot carry them, elements found by path.
#include "zn/XMLOperator.h"

#include <cstdio>
#include <sstream>

#include <pugixml.hpp>

#include "data/XmlWellFormed.h"
#include "rtl/DateTime.h"
#include "rtl/Utf8.h"

namespace {

// Every byte of a multi-byte UTF-8 character is 0x80 or above and is accepted without a look at
// which character it forms; broken UTF-8 is left to the Utf8FindNonXmlChar test in CheckName.
bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
// Names come from code, but a broken name would produce a document the server cannot read.
void CheckName(const std::string& name) {
    bool ok = !name.empty() && IsNameStart(static_cast<unsigned char>(name[0])) &&
              Utf8FindNonXmlChar(name) == std::string::npos;
    for (size_t i = 1; ok && i < name.size(); ++i)
        ok = IsNameChar(static_cast<unsigned char>(name[i]));
    if (!ok) throw EXMLError("'" + name + "' is not a valid XML name");
}

// Empty steps are dropped, so "/a//b/" gives "a" and "b". Both "" and "/" give no steps, which
// FindElement and SetElement take to mean the root element.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // After a trailing slash start equals the size, which find still allows: it reports no slash,
    // nothing is added and the loop ends.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// The `index`-th child element of `parent` named `name`, or an empty node.
pugi::xml_node NthChild(pugi::xml_node parent, const std::string& name, int index) {
    // The count is compared before it is raised, so index 0 is the first match. A negative index
    // matches nothing and gives the empty node.
    int seen = 0;
    for (pugi::xml_node child = parent.child(name.c_str()); child; child = child.next_sibling(name.c_str()))
        if (seen++ == index) return child;
    return {};
}

int CountChildren(pugi::xml_node parent, const std::string& name) {
    int n = 0;
    for (pugi::xml_node child = parent.child(name.c_str()); child; child = child.next_sibling(name.c_str()))
        ++n;
    return n;
}

// The element at `path` below the root, index applying to the last step; empty when missing.
pugi::xml_node FindElement(const pugi::xml_document& doc, const std::string& path, int index) {
    // With path "a/b" and index 2 this takes the first "a" and then the third "b" inside it. It
    // does not go back to try a second "a" when the first has too few "b" elements.
    pugi::xml_node node = doc.document_element();
    const std::vector<std::string> parts = SplitPath(path);
    if (parts.empty()) return index == 0 ? node : pugi::xml_node();
    for (size_t i = 0; node && i < parts.size(); ++i)
        node = NthChild(node, parts[i], i + 1 == parts.size() ? index : 0);
    return node;
}

// A text that XML cannot carry whole (a control character, a NUL, malformed UTF-8) is refused: the
// server would refuse the document, or read the value shortened.
void CheckText(const std::string& text, const std::string& what) {
    const size_t bad = Utf8FindNonXmlChar(text);
    if (bad != std::string::npos)
        throw EXMLError(what + " holds " + Utf8DescribeNonXmlChar(text, bad) + " at byte " +
                        std::to_string(bad) + ", which XML cannot carry");
}

} // namespace

// A date at exactly midnight is written without a time, and milliseconds appear only when they are
// not zero: "2024-03-05", "2024-03-05 14:30:00", "2024-03-05 14:30:00.250". Null and empty values
// become empty text, so SetElement writes such an attribute as empty and does not leave it out.
std::string XmlValueText(const Variant& value) {
    if (value.IsNull() || value.IsEmpty()) return {};
    if (value.VarType() == varDate) {
        const TDateTime d = value.ToDate();
        int y, m, day, h, n, s, ms;
        DecodeDate(d, y, m, day);
        DecodeTime(d, h, n, s, ms);
        char buf[40];
        if (h == 0 && n == 0 && s == 0 && ms == 0)
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, day);
        else if (ms == 0)
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, day, h, n, s);
        else
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, day, h, n, s, ms);
        return buf;
    }
    return value.ToString();
}

// ---- TXMLDocument ----

TXMLDocument::TXMLDocument() : m_doc(std::make_unique<pugi::xml_document>()) {}
TXMLDocument::~TXMLDocument() = default;

// Parses the text, then runs the further well-formedness checks on the resulting tree. On failure
// the document is left empty, the previous content is gone too, and m_parseError tells why.
bool TXMLDocument::LoadXML(const std::string& text) {
    m_doc->reset();
    // A negative offset means that the position is unknown, and the message then leaves it out.
    const auto refuse = [&](const std::string& why, std::ptrdiff_t offset) {
        m_parseError = why + (offset >= 0 ? " at offset " + std::to_string(offset) : std::string());
        m_doc->reset();
        return false;
    };
    // pugixml works on zero-terminated text, so a NUL inside the text is caught before parsing and
    // reported with its position.
    if (const size_t nul = text.find('\0'); nul != std::string::npos)
        return refuse("a NUL character", static_cast<std::ptrdiff_t>(nul));
    const pugi::xml_parse_result r = m_doc->load_buffer(
        text.data(), text.size(), kXmlCheckedParse | pugi::parse_declaration, pugi::encoding_utf8);
    if (!r) return refuse(r.description(), r.offset);
    // Each check runs only when the ones before it found nothing, so the first fault is the one
    // reported.
    std::optional<XmlFault> fault = XmlCheckTopLevel(*m_doc);
    if (!fault) fault = XmlCheckAttributes(m_doc->document_element());
    if (!fault) fault = XmlCheckContent(m_doc->document_element());
    // The offset is read from the node while the arguments are evaluated, before refuse resets the
    // document and the node with it.
    if (fault) return refuse(fault->reason, fault->node.offset_debug());
    m_parseError.clear();
    return true;
}

std::string TXMLDocument::xml() const {
    std::ostringstream out;
    m_doc->save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // format_no_declaration only stops pugixml from adding a declaration; one that the loaded
    // text carried is a node of the document and is written back.
    return out.str();
}

bool TXMLDocument::HasRoot() const {
    return static_cast<bool>(m_doc->document_element());
}

std::string TXMLDocument::RootName() const {
    return m_doc->document_element().name();
}

// An attribute that is present but empty gives an empty string, and only a missing one gives
// nullopt. Without a root, pugixml's null node yields a null attribute, so the result is nullopt
// as well.
std::optional<std::string> TXMLDocument::RootAttribute(const std::string& name) const {
    const pugi::xml_attribute a = m_doc->document_element().attribute(name.c_str());
    if (!a) return std::nullopt;
    return std::string(a.value());
}

// ---- TXMLOperator ----

TXMLOperator::TXMLOperator(const std::string& xmlText) {
    if (!XMLDoc.LoadXML(xmlText)) throw EXMLError("Invalid XML document: " + XMLDoc.ParseError());
}

// Finds or creates the element at path, then sets its attributes and text. The names, the values
// and the text are all checked before the first node is touched. The index applies to the last
// step only; earlier steps use the first child of that name.
void TXMLOperator::SetElement(const std::string& path, const std::vector<std::string>& names,
                              const std::vector<Variant>& values, const std::string& text, int index) {
    if (names.size() != values.size()) throw EXMLError("SetElement: names and values differ in number");
    if (index < 0) throw EXMLError("SetElement: negative element index");
    for (const std::string& n : names)
        CheckName(n);
    const std::vector<std::string> parts = SplitPath(path);
    for (const std::string& p : parts)
        CheckName(p);
    // Convert every value first so that a value that has no text changes nothing.
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        texts.push_back(XmlValueText(values[i]));
        CheckText(texts.back(), "The value of '" + names[i] + "'");
    }
    CheckText(text, "The text of '" + (path.empty() ? XMLDoc.RootName() : path) + "'");

    pugi::xml_node node = XMLDoc.Native().document_element();
    if (parts.empty()) {
        if (index != 0) throw EXMLError("SetElement: the root element has only index 0");
    } else {
        for (size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            const int want = last ? index : 0;
            pugi::xml_node next = NthChild(node, parts[i], want);
            if (!next) {
                // An element can only be added directly after the existing ones. With two "row"
                // children, index 2 appends a third, while index 3 throws. An earlier step wants
                // index 0, so when it is missing the count is 0 and it is created.
                if (CountChildren(node, parts[i]) != want)
                    throw EXMLError("SetElement: element index " + std::to_string(want) + " of '" + parts[i] +
                                    "' is beyond the next element");
                next = node.append_child(parts[i].c_str());
            }
            node = next;
        }
    }
    // An attribute that exists is overwritten in place and those not named stay as they are. When
    // a name is given twice, the later value wins.
    for (size_t i = 0; i < names.size(); ++i) {
        pugi::xml_attribute a = node.attribute(names[i].c_str());
        if (!a) a = node.append_attribute(names[i].c_str());
        a.set_value(texts[i].c_str(), texts[i].size());
    }
    // Empty text means that the element's present text is kept, so this call cannot be used to
    // clear it.
    if (!text.empty()) node.text().set(text.c_str());
}

// Null stands for a missing element as well as a missing attribute, while an empty attribute gives
// an empty string. The value comes back as text, even when SetElement was given a number or a
// date.
Variant TXMLOperator::GetElementAttr(const std::string& path, const std::string& name, int index) const {
    const pugi::xml_node node = FindElement(XMLDoc.Native(), path, index);
    if (!node) return Variant::Null();
    const pugi::xml_attribute a = node.attribute(name.c_str());
    if (!a) return Variant::Null();
    return Variant(std::string(a.value()));
}
