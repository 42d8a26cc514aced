#pragma once
// TXMLOperator builds and reads parameter XML: one root element whose attributes carry the
// parameters. Values go through the XML writer, which escapes them; nothing is spliced as text.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rtl/Exceptions.h"
#include "rtl/Variant.h"

namespace pugi {
class xml_document;
}

// Text that is not well-formed XML, or an element or attribute name that is not a valid XML name.
class EXMLError : public Exception {
    using Exception::Exception;
};

// A DOM document; `xml()` is its text as it is sent.
class TXMLDocument {
public:
    TXMLDocument();
    ~TXMLDocument();
    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;

    // Parses `text`; false when it is not well-formed XML with a root element, the document then
    // being empty and ParseError() telling why.
    bool LoadXML(const std::string& text);
    // The document as text, without an XML declaration unless the loaded text had one.
    std::string xml() const;
    const std::string& ParseError() const { return m_parseError; }
    bool HasRoot() const;
    std::string RootName() const;
    // A root attribute's text, nullopt when the document has no root or the root lacks it.
    std::optional<std::string> RootAttribute(const std::string& name) const;

    pugi::xml_document& Native() { return *m_doc; }
    const pugi::xml_document& Native() const { return *m_doc; }

private:
    std::unique_ptr<pugi::xml_document> m_doc;
    std::string m_parseError;
};

class TXMLOperator {
public:
    // Loads `xmlText` ("<Params/>", "<param/>" or a caller's document); throws EXMLError when it is
    // not well-formed XML with a root element.
    explicit TXMLOperator(const std::string& xmlText);

    // Sets attributes names[i] := values[i] on the element at `path` ("" is the root; otherwise
    // child element names below the root separated by "/", created when missing) and, when `text`
    // is not empty, the element's text. `index` chooses among elements of the same name (0 for the
    // first); an element one past the last is created. Each value replaces an earlier one. Dates are
    // written as "yyyy-mm-dd" with " hh:nn:ss[.zzz]" when they carry a time; Null and Empty as "".
    // Throws EXMLError for invalid names, mismatched lists or an index beyond the next element.
    void SetElement(const std::string& path, const std::vector<std::string>& names,
                    const std::vector<Variant>& values, const std::string& text, int index);
    // The attribute's text as a string variant; Null when the element or the attribute is missing.
    Variant GetElementAttr(const std::string& path, const std::string& name, int index) const;

    // The document that is sent.
    TXMLDocument XMLDoc;
};

// The text a variant is written as in parameter XML (see SetElement).
std::string XmlValueText(const Variant& value);
