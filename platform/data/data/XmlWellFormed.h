#pragma once
// pugixml is fast but lenient: it keeps a second root, drops text after the root, lets the last of
// two equal attributes win, keeps an undefined entity as text and takes "<" in an attribute value.
// Parsing with kXmlCheckedParse and then running these checks refuses every such document. They
// read the references themselves, decoding each text in place exactly once.
#include <cstddef>
#include <optional>
#include <string>

#include <pugixml.hpp>

// References are left as written (XmlDecodeInPlace reads them strictly), a document type is kept
// (to be refused) and so is content outside the root element. With in-place parsing, pass the size
// including one terminating NUL, or text at the very end is cut.
inline constexpr unsigned kXmlCheckedParse =
    (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_doctype | pugi::parse_fragment;

struct XmlFault {
    std::string reason;      // a phrase to follow "Malformed XML: "
    pugi::xml_node node;     // where it was found
    const char* at{nullptr}; // the offending text, when inside the parse buffer
};

// Exactly one root element, and nothing but comments and processing instructions beside it: no
// second root, no text, no document type (entities that a DTD declares are not expanded here).
std::optional<XmlFault> XmlCheckTopLevel(const pugi::xml_document& doc);

// Decodes the references of raw text in place (the five predefined entities and character
// references to characters XML allows) and terminates it; for an attribute value a raw "<" is
// refused too. On failure `fault.at` points at the offending character and the text is unchanged
// up to there.
bool XmlDecodeInPlace(char* text, bool attributeValue, XmlFault& fault);

// No attribute name stands twice on `element` (values untouched).
std::optional<XmlFault> XmlCheckNoneTwice(pugi::xml_node element);
// `element`'s attributes: no name twice, every value decoded.
std::optional<XmlFault> XmlCheckAttributes(pugi::xml_node element);

// Everything below `node`: each element's attributes and each text, decoded. Iterative, so that
// nesting depth costs no stack.
std::optional<XmlFault> XmlCheckContent(pugi::xml_node node);
