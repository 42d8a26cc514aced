// The rowset reader as it was before the one-pass reader: pugixml's DOM, then the rowset read from
// it. Kept, unchanged in what it accepts and gives, as the reference the new reader is compared with.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <pugixml.hpp>

#include "data/RowsetReference.h"
#include "data/RowsetXml.h"
#include "data/XmlWellFormed.h"
#include "RecordsetAccess.h"
#include "RecordStore.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"

using namespace data_internal;

namespace {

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

class Reader {
public:
    explicit Reader(std::string_view xml) : m_xml(xml) {}

private:
    // ---- namespaces ----
    // Each element's own namespace declarations, gathered once when it is first asked about, so that
    // resolving a prefix costs the depth of the element, not every attribute of every ancestor (a
    // root with thousands of attributes over thousands of columns stays linear).
    const std::vector<std::pair<std::string_view, const char*>>& DeclarationsOf(pugi::xml_node n) const {
        auto [it, added] = m_declarations.try_emplace(n.internal_object());
        if (added)
            for (pugi::xml_attribute a : n.attributes()) {
                std::string_view name = a.name();
                if (name == "xmlns")
                    it->second.emplace_back(std::string_view(), a.value());
                else if (name.starts_with("xmlns:"))
                    it->second.emplace_back(name.substr(6), a.value());
            }
        return it->second;
    }

    // The namespace URI bound to `prefix` where `node` stands; null when it is not bound.
    const char* ResolvePrefix(pugi::xml_node node, std::string_view prefix) const {
        for (pugi::xml_node n = node; n; n = n.parent()) {
            if (n.type() != pugi::node_element) continue;
            for (const auto& [declared, uri] : DeclarationsOf(n))
                if (declared == prefix) return uri;
        }
        if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
        return nullptr;
    }

    bool ElementIs(pugi::xml_node node, std::string_view ns, std::string_view local) const {
        if (node.type() != pugi::node_element) return false;
        std::string_view qname = node.name();
        if (LocalOf(qname) != local) return false;
        const char* uri = ResolvePrefix(node, PrefixOf(qname));
        return uri ? SameUri(uri, ns) : ns.empty();
    }

    // The value of attribute {ns}local on `node`, or null. Unprefixed attributes are in no namespace.
    const char* AttrNs(pugi::xml_node node, std::string_view ns, std::string_view local) const {
        for (pugi::xml_attribute a : node.attributes()) {
            std::string_view qname = a.name();
            if (LocalOf(qname) != local) continue;
            std::string_view prefix = PrefixOf(qname);
            if (prefix.empty()) {
                if (ns.empty()) return a.value();
                continue;
            }
            if (prefix == "xmlns") continue;
            const char* uri = ResolvePrefix(node, prefix);
            if (uri && SameUri(uri, ns)) return a.value();
        }
        return nullptr;
    }

public:
    RecordsetPtr Read() {
        if (TrimBlanks(m_xml).empty()) return nullptr;
        // The reader owns the parse buffer (parsed in place), with slack at its end: names and values
        // then lie in memory it knows, and names can be matched a word at a time (see NameIs).
        m_buffer.reset(new char[m_xml.size() + kSlack]);
        std::memcpy(m_buffer.get(), m_xml.data(), m_xml.size());
        std::memset(m_buffer.get() + m_xml.size(), 0, kSlack);
        m_bufferBegin = reinterpret_cast<uintptr_t>(m_buffer.get());
        m_bufferEnd = m_bufferBegin + m_xml.size() + kSlack;
        // A NUL would end a value early; XML has no place for one.
        if (const void* nul = std::memchr(m_xml.data(), 0, m_xml.size()))
            Fail("Malformed XML: a NUL character", static_cast<const char*>(nul) - m_xml.data());
        // Every character one XML 1.0 allows (pugixml takes any byte): well-formed UTF-8, no control
        // character but tab, line feed and carriage return, neither U+FFFE nor U+FFFF.
        if (const size_t bad = Utf8FindNonXmlChar(m_xml); bad != std::string_view::npos)
            Fail("Malformed XML: " + Utf8DescribeNonXmlChar(m_xml, bad) + ", which XML does not allow",
                 static_cast<std::ptrdiff_t>(bad));
        pugi::xml_parse_result result = m_doc.load_buffer_inplace(m_buffer.get(), m_xml.size() + 1,
                                                                  kXmlCheckedParse, pugi::encoding_utf8);
        if (!result) Fail(std::string("Malformed XML: ") + result.description(), result.offset);
        Check(XmlCheckTopLevel(m_doc));
        pugi::xml_node root = m_doc.document_element();
        // Attributes are decoded before namespaces are looked up in them; the rows are checked as
        // they are read.
        Check(XmlCheckAttributes(root));
        for (pugi::xml_node child : root.children())
            if (child.type() == pugi::node_element) Check(XmlCheckAttributes(child));
        pugi::xml_node schema, data;
        for (pugi::xml_node child : root.children()) {
            if (!schema && ElementIs(child, kRowsetSchemaNs, "Schema"))
                schema = child;
            else if (!data && ElementIs(child, kRowsetNs, "data"))
                data = child;
        }
        for (pugi::xml_node child : root.children())
            if (child != data) CheckBelow(child);
        if (!schema && !data) return nullptr;
        if (!schema) Fail("The rowset has a data section but no schema", data.offset_debug());
        m_store = std::make_shared<RecordStore>();
        ReadSchema(schema);
        if (data) ReadData(data);
        m_store->TrimPresized();
        return RecordsetAccess::Wrap(std::move(m_store));
    }

private:
    struct ColumnPlan {
        std::string alias;
        int ordinal{0};
        bool hasOrdinal{false};
    };

    // Refuses the document for what the well-formedness checks found.
    void Check(const std::optional<XmlFault>& fault) const {
        if (!fault) return;
        const auto at = reinterpret_cast<uintptr_t>(fault->at);
        const std::ptrdiff_t offset = at >= m_bufferBegin && at < m_bufferEnd
                                          ? static_cast<std::ptrdiff_t>(at - m_bufferBegin)
                                          : fault->node.offset_debug();
        Fail("Malformed XML: " + fault->reason, offset);
    }

    // The content of `node` that no reading step looks at: a text, or an element's children.
    void CheckBelow(pugi::xml_node node) const {
        if (node.type() == pugi::node_pcdata) {
            XmlFault fault;
            if (!XmlDecodeInPlace(const_cast<char*>(node.value()), false, fault)) {
                fault.node = node;
                Check(fault);
            }
        } else if (node.type() == pugi::node_element && node.first_child()) {
            Check(XmlCheckContent(node));
        }
    }

    [[noreturn]] void Fail(const std::string& reason, std::ptrdiff_t offset, int row = 0,
                           const std::string& column = {}) const {
        int line = 0;
        if (offset >= 0 && static_cast<size_t>(offset) <= m_xml.size())
            line = 1 + static_cast<int>(std::count(m_xml.begin(), m_xml.begin() + offset, '\n'));
        TRowsetErrorKind kind = rwkBadSchema;
        if (reason.starts_with("Malformed XML"))
            kind = rwkMalformedXml;
        else if (reason.starts_with("Unexpected") || reason.starts_with("An original"))
            kind = rwkUnexpectedContent;
        else if (reason.find("is not a valid") != std::string::npos && row > 0)
            kind = rwkBadValue;
        else if (reason.find("no schema") != std::string::npos)
            kind = rwkNoSchema;
        throw ERowsetError(kind, reason, offset, line, 0, row, column);
    }

    static bool FlagValue(const char* text) {
        if (!text) return false;
        bool b = false;
        return ParseBool(TrimBlanks(text), b) && b;
    }

    int IntValue(pugi::xml_node node, const char* text, const char* what, const std::string& column) const {
        int64_t v = 0;
        if (!ParseInt64(TrimBlanks(text), v) || v < INT32_MIN || v > INT32_MAX)
            Fail(std::string("The schema's ") + what + " '" + text + "' is not an integer",
                 node.offset_debug(), 0, column);
        return static_cast<int>(v);
    }

    int CountValue(pugi::xml_node node, const char* text, const char* what, const std::string& column) const {
        const int v = IntValue(node, text, what, column);
        if (v < 0)
            Fail(std::string("The schema's ") + what + " '" + text + "' is negative", node.offset_debug(), 0,
                 column);
        return v;
    }

    // ---- schema ----

    void ReadSchema(pugi::xml_node schema) {
        pugi::xml_node rowType;
        std::unordered_map<std::string, pugi::xml_node> shared; // AttributeTypes declared beside the row type
        for (pugi::xml_node child : schema.children()) {
            if (ElementIs(child, kRowsetSchemaNs, "ElementType")) {
                const char* name = child.attribute("name").value();
                if (!rowType || std::strcmp(name, "row") == 0) {
                    if (!rowType || std::strcmp(rowType.attribute("name").value(), "row") != 0)
                        rowType = child;
                }
            } else if (ElementIs(child, kRowsetSchemaNs, "AttributeType")) {
                shared.emplace(child.attribute("name").value(), child);
            }
        }
        if (!rowType) Fail("The schema declares no row type (ElementType)", schema.offset_debug());
        m_rowName = rowType.attribute("name").value();
        if (m_rowName.empty()) Fail("The schema's row type has no name", rowType.offset_debug());

        std::vector<RecordsetField> fields;
        std::vector<ColumnPlan> plans;
        for (pugi::xml_node child : rowType.children()) {
            pugi::xml_node type;
            if (ElementIs(child, kRowsetSchemaNs, "AttributeType")) {
                type = child;
            } else if (ElementIs(child, kRowsetSchemaNs, "attribute")) {
                std::string ref(LocalOf(child.attribute("type").value()));
                auto it = shared.find(ref);
                if (it == shared.end())
                    Fail("The row type refers to an undeclared column type '" + ref + "'",
                         child.offset_debug());
                type = it->second;
            } else {
                continue;
            }
            ColumnPlan plan;
            fields.push_back(ReadColumn(type, plan));
            plans.push_back(std::move(plan));
        }
        if (fields.empty()) Fail("The schema declares no columns", rowType.offset_debug());

        // rs:number gives the column order when every column carries one.
        bool allNumbered =
            std::all_of(plans.begin(), plans.end(), [](const ColumnPlan& p) { return p.hasOrdinal; });
        std::vector<size_t> order(fields.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        if (allNumbered)
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return plans[a].ordinal < plans[b].ordinal; });
        std::vector<RecordsetField> sorted;
        sorted.reserve(fields.size());
        m_aliases.clear();
        for (size_t i : order) {
            sorted.push_back(std::move(fields[i]));
            m_aliases.push_back(std::move(plans[i].alias));
        }
        m_aliasWords.clear();
        for (const std::string& alias : m_aliases)
            m_aliasWords.push_back(MakeWord(alias));
        for (size_t i = 0; i < m_aliases.size(); ++i)
            if (!m_aliasIndex.emplace(m_aliases[i], static_cast<int>(i)).second)
                Fail("Column '" + m_aliases[i] + "' is declared twice", rowType.offset_debug(), 0,
                     m_aliases[i]);
        try {
            m_store->Init(std::move(sorted));
        } catch (const ERecordsetError& e) {
            Fail(e.what(), schema.offset_debug());
        }
    }

    RecordsetField ReadColumn(pugi::xml_node type, ColumnPlan& plan) {
        RecordsetField f;
        const char* alias = type.attribute("name").value();
        if (!*alias) Fail("A column of the schema has no name", type.offset_debug());
        plan.alias = alias;
        const char* realName = AttrNs(type, kRowsetNs, "name");
        f.name = realName && *realName ? realName : alias;
        if (const char* number = AttrNs(type, kRowsetNs, "number")) {
            plan.ordinal = IntValue(type, number, "column number", f.name);
            plan.hasOrdinal = true;
        }
        // Type facets may stand on the AttributeType or on its datatype child; the child wins.
        pugi::xml_node datatype;
        for (pugi::xml_node c : type.children())
            if (ElementIs(c, kRowsetSchemaNs, "datatype")) {
                datatype = c;
                break;
            }
        auto facet = [&](std::string_view ns, std::string_view local) -> const char* {
            if (datatype)
                if (const char* v = AttrNs(datatype, ns, local)) return v;
            return AttrNs(type, ns, local);
        };
        std::string dtType = facet(kRowsetDataTypeNs, "type") ? facet(kRowsetDataTypeNs, "type") : "";
        std::string dbType = facet(kRowsetNs, "dbtype") ? LowerCase(facet(kRowsetNs, "dbtype")) : "";
        // "char" is a fixed-length text by its type, whatever the facets say.
        bool fixed = FlagValue(facet(kRowsetNs, "fixedlength")) || LowerCase(TrimBlanks(dtType)) == "char";
        bool isLong = FlagValue(facet(kRowsetNs, "long"));
        f.type = RowsetTypeCode(LowerCase(TrimBlanks(dtType)), dbType, fixed, isLong);
        if (TypeTellsLength(f.type)) {
            fixed = IsFixedLengthType(f.type);
            isLong = IsLongType(f.type);
        }
        if (f.type == adEmpty)
            Fail("Column '" + f.name + "' has an unsupported data type '" + dtType + "'", type.offset_debug(),
                 0, f.name);
        if (const char* v = facet(kRowsetDataTypeNs, "maxLength")) {
            int64_t n = 0;
            if (!ParseInt64(TrimBlanks(v), n) || n < 0)
                Fail(std::string("The schema's maximum length '") + v + "' is not an integer",
                     type.offset_debug(), 0, f.name);
            f.definedSize = n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
        } else {
            f.definedSize = DefaultFieldSize(f.type);
        }
        // A negative digit count describes no column; it would not survive being written either.
        if (const char* v = facet(kRowsetNs, "precision"))
            f.precision = CountValue(type, v, "precision", f.name);
        if (const char* v = facet(kRowsetNs, "scale")) f.numericScale = CountValue(type, v, "scale", f.name);
        if (f.type == adCurrency && !facet(kRowsetNs, "precision")) f.precision = 19;
        if (f.type == adCurrency && !facet(kRowsetNs, "scale")) f.numericScale = 4;

        bool nullable =
            FlagValue(AttrNs(type, kRowsetNs, "nullable")) || FlagValue(facet(kRowsetNs, "maybenull"));
        uint32_t attrs = 0;
        if (nullable) attrs |= adFldIsNullable | adFldMayBeNull;
        if (FlagValue(AttrNs(type, kRowsetNs, "write"))) attrs |= adFldUpdatable;
        if (FlagValue(AttrNs(type, kRowsetNs, "writeunknown"))) attrs |= adFldUnknownUpdatable;
        if (FlagValue(AttrNs(type, kRowsetNs, "maydefer"))) attrs |= adFldMayDefer;
        if (fixed) attrs |= adFldFixed;
        if (isLong) attrs |= adFldLong;
        f.keyColumn = FlagValue(AttrNs(type, kRowsetNs, "keycolumn"));
        if (f.keyColumn) attrs |= adFldKeyColumn;
        f.attributes = attrs;
        f.hidden = FlagValue(AttrNs(type, kRowsetNs, "hidden"));
        f.autoIncrement = FlagValue(AttrNs(type, kRowsetNs, "autoincrement"));
        if (const char* v = AttrNs(type, kRowsetNs, "basecatalog")) f.baseCatalog = v;
        if (const char* v = AttrNs(type, kRowsetNs, "basetable")) f.baseTable = v;
        if (const char* v = AttrNs(type, kRowsetNs, "basecolumn")) f.baseColumn = v;
        return f;
    }

    // ---- data ----

    // A name with its terminating NUL as little-endian words, the last one masked: names of up to
    // 23 bytes are compared a word at a time.
    struct NameWord {
        uint64_t words[3]{};
        uint64_t lastMask{0};
        uint8_t count{0}; // words to compare; 0 when the name is too long for them
    };

    static NameWord MakeWord(const std::string& name) {
        NameWord w;
        if (name.size() + 1 > 8 * std::size(w.words)) return w;
        for (size_t i = 0; i <= name.size(); ++i)
            w.words[i / 8] |= static_cast<uint64_t>(static_cast<unsigned char>(name.c_str()[i]))
                              << (8 * (i % 8));
        w.count = static_cast<uint8_t>(name.size() / 8 + 1);
        const size_t lastBytes = name.size() % 8 + 1;
        w.lastMask = lastBytes == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * lastBytes)) - 1;
        return w;
    }

    // Whether `name` is column `col`'s alias. Names inside the parse buffer are compared a word at a
    // time, without a loop whose length the processor would have to guess for every attribute.
    bool NameIs(const char* name, size_t col) const {
        return WordIs(name, m_aliasWords[col], m_aliases[col]);
    }

    bool WordIs(const char* name, const NameWord& w, const std::string& expected) const {
        const uintptr_t p = reinterpret_cast<uintptr_t>(name);
        if (w.count != 0 && p >= m_bufferBegin && p + 8 * w.count <= m_bufferEnd) {
            const int last = w.count - 1;
            for (int i = 0; i < last; ++i) {
                uint64_t bytes;
                std::memcpy(&bytes, name + 8 * i, 8);
                if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
                if (bytes != w.words[i]) return false;
            }
            uint64_t bytes;
            std::memcpy(&bytes, name + 8 * last, 8);
            if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
            return (bytes & w.lastMask) == w.words[last];
        }
        return SameName(name, expected.c_str());
    }

    // Compares a NUL-terminated name with a string, without a library call for these short names.
    static bool SameName(const char* name, const char* other) {
        while (*name == *other) {
            if (*name == 0) return true;
            ++name;
            ++other;
        }
        return false;
    }

    bool IsRow(pugi::xml_node node) { return IsRow(node, node.parent()); }

    bool IsRow(pugi::xml_node node, pugi::xml_node parent) {
        const char* qname = node.name();
        // Rows under one parent share their name and its binding; only a row that declares
        // namespaces itself needs looking up again (see CheckRowNamespace).
        if (parent == m_rowParent && WordIs(qname, m_rowWord, m_rowQName)) return m_rowQNameOk;
        std::string_view view = qname;
        bool ok = false;
        if (LocalOf(view) == m_rowName) {
            const char* uri = ResolvePrefix(parent, PrefixOf(view));
            ok = uri ? SameUri(uri, kRowsetRowNs) : false;
        }
        m_rowParent = parent;
        m_rowQName = qname;
        m_rowWord = MakeWord(m_rowQName);
        m_rowQNameOk = ok;
        return ok;
    }

    // Once the first rows show how long the texts are, room for all of them is made at once.
    void ReserveTextStorage() {
        const uint32_t expected = std::max(m_store->presized, m_store->rows);
        for (Column& c : m_store->columns) {
            if (c.kind != Kind::String && c.kind != Kind::Bytes) continue;
            size_t perRow = c.arena.size() / std::max<uint32_t>(m_store->rows, 1) + 1;
            c.arena.reserve(perRow * expected + perRow * expected / 8);
        }
    }

    void ReadData(pugi::xml_node data) {
        m_columns = m_store->columns.data();
        for (pugi::xml_node child = data.first_child(); child; child = child.next_sibling()) {
            // Rows first: only elements have a name, so a row is known without asking for the type.
            if (IsRow(child, data)) {
                ReadNewRow(child);
                continue;
            }
            if (child.type() != pugi::node_element) {
                if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                    std::string_view text = child.value();
                    std::string_view trimmed = TrimBlanks(text);
                    if (!trimmed.empty())
                        Fail("Unexpected text in the data section",
                             child.offset_debug() < 0
                                 ? -1
                                 : child.offset_debug() + (trimmed.data() - text.data()));
                }
                continue;
            }
            Check(XmlCheckAttributes(child));
            if (ElementIs(child, kRowsetNs, "insert")) {
                for (pugi::xml_node row : child.children())
                    if (row.type() == pugi::node_element) {
                        if (!IsRow(row)) UnexpectedElement(row, "an insert");
                        ReadNewRow(row);
                    } else {
                        CheckBelow(row);
                    }
            } else if (ElementIs(child, kRowsetNs, "delete")) {
                // Rows deleted since the rowset was read: not part of the current data, but part of
                // the document.
                for (pugi::xml_node row : child.children())
                    if (row.type() == pugi::node_element) {
                        Check(XmlCheckAttributes(row));
                        if (!IsRow(row)) UnexpectedElement(row, "a delete");
                        CheckBelow(row);
                    } else {
                        CheckBelow(row);
                    }
            } else if (ElementIs(child, kRowsetNs, "update")) {
                ReadUpdate(child);
            } else {
                UnexpectedElement(child, "the data section");
            }
        }
    }

    [[noreturn]] void UnexpectedElement(pugi::xml_node node, const char* where) const {
        Fail(std::string("Unexpected element <") + node.name() + "> in " + where, node.offset_debug());
    }

    // An update holds the original row, then a row with the changed columns only.
    void ReadUpdate(pugi::xml_node update) {
        bool pending = false;
        uint32_t row = 0;
        for (pugi::xml_node child : update.children()) {
            if (child.type() != pugi::node_element) {
                CheckBelow(child);
                continue;
            }
            if (!IsRow(child)) Check(XmlCheckAttributes(child));
            if (ElementIs(child, kRowsetNs, "original")) {
                pending = false;
                for (pugi::xml_node orig : child.children()) {
                    if (orig.type() != pugi::node_element) {
                        CheckBelow(orig);
                        continue;
                    }
                    if (!IsRow(orig)) UnexpectedElement(orig, "an original row");
                    if (pending)
                        Fail("An original of an update holds more than one row", orig.offset_debug());
                    row = ReadNewRow(orig);
                    pending = true;
                }
            } else if (IsRow(child)) {
                if (pending) {
                    ++m_rowNumber; // the changes count as a row of the document for error positions
                    ReadCells(child, row);
                    pending = false;
                } else {
                    ReadNewRow(child);
                }
            } else {
                UnexpectedElement(child, "an update");
            }
        }
    }

    uint32_t ReadNewRow(pugi::xml_node node) {
        ++m_rowNumber;
        if (m_rowNumber == 1) m_firstRowOffset = node.offset_debug();
        if (m_rowNumber > kSampleRows && m_store->rows >= m_store->presized) MakeRoom(node.offset_debug());
        uint32_t row = m_store->AppendNullRow();
        ReadCells(node, row);
        return row;
    }

    // After the first rows, the bytes they took tell about how many rows the document holds, and the
    // columns get cells for them in a few large steps rather than many small ones. The bytes after a
    // row need not be rows (blanks, comments), so no step more than doubles the rows read so far:
    // memory stays proportional to what the document has proved to hold.
    void MakeRoom(std::ptrdiff_t offset) {
        if (m_firstRowOffset < 0 || offset <= m_firstRowOffset) return;
        const double rowsRead = m_store->rows;
        const double perRow = static_cast<double>(offset - m_firstRowOffset) / rowsRead;
        const double remaining = static_cast<double>(m_xml.size()) - static_cast<double>(offset);
        const double expected = rowsRead + remaining / perRow * 1.02 + 16;
        m_store->PresizeRows(static_cast<uint32_t>(std::min({expected, 2 * rowsRead + 16, 1e9})));
        ReserveTextStorage();
    }

    // The column an attribute name stands for, or -1. A few columns are tried a word at a time, many
    // through the hash table.
    int FindColumn(const char* name) const {
        const size_t columnCount = m_aliases.size();
        if (columnCount <= 16) {
            for (size_t c = 0; c < columnCount; ++c)
                if (NameIs(name, c)) return static_cast<int>(c);
            return -1;
        }
        auto it = m_aliasIndex.find(std::string_view(name));
        return it == m_aliasIndex.end() ? -1 : it->second;
    }

    void ReadCells(pugi::xml_node node, uint32_t row) {
        const int columnCount = static_cast<int>(m_aliases.size());
        if (m_seenInRow.size() != static_cast<size_t>(columnCount)) {
            m_seenInRow.assign(static_cast<size_t>(columnCount), 0);
            m_followedBy.assign(static_cast<size_t>(columnCount) + 1, columnCount);
        }
        const uint32_t stamp = ++m_cellsStamp;
        // Writers put the attributes of every row in one order, most often the columns' own: the
        // column that followed this one in the last row is tried first, then the next column.
        int previous = columnCount; // the slot of the row's start in m_followedBy
        bool othersChecked = false;
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            int col = -1;
            const int predicted = m_followedBy[static_cast<size_t>(previous)];
            const int next = previous == columnCount ? 0 : previous + 1;
            if (predicted < columnCount && NameIs(name, static_cast<size_t>(predicted))) {
                col = predicted;
            } else if (next < columnCount && NameIs(name, static_cast<size_t>(next))) {
                col = next;
            } else {
                col = FindColumn(name);
                if (col < 0 && !othersChecked) {
                    CheckOtherAttributes(node);
                    othersChecked = true;
                }
            }
            if (col < 0) continue; // not declared by the schema: ignored
            if (m_seenInRow[static_cast<size_t>(col)] == stamp)
                Fail(std::string("Malformed XML: the attribute '") + name + "' stands twice on <" +
                         node.name() + ">",
                     node.offset_debug(), m_rowNumber, m_store->fields[static_cast<size_t>(col)].name);
            m_seenInRow[static_cast<size_t>(col)] = stamp;
            m_followedBy[static_cast<size_t>(previous)] = col;
            previous = col;
            StoreCell(node, col, row, a.value());
        }
        if (node.first_child()) CheckBelow(node);
    }

    // The attributes of a row that name no column, all at once: their values decoded, no name twice
    // on the row, and namespace declarations among them still leaving the row in the row namespace.
    void CheckOtherAttributes(pugi::xml_node node) {
        bool declares = false;
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            if (m_aliasIndex.find(std::string_view(a.name())) != m_aliasIndex.end()) continue;
            XmlFault fault;
            if (!XmlDecodeInPlace(const_cast<char*>(a.value()), true, fault)) {
                fault.node = node;
                Check(fault);
            }
            declares = declares || std::strncmp(a.name(), "xmlns", 5) == 0;
        }
        if (std::optional<XmlFault> fault = XmlCheckNoneTwice(node))
            Fail("Malformed XML: " + fault->reason, node.offset_debug(), m_rowNumber);
        if (declares) CheckRowNamespace(node);
    }

    // A value holding a reference or a '<' is decoded (and checked) where it stands.
    void DecodeValue(const char* text, int col) const {
        XmlFault fault;
        if (!XmlDecodeInPlace(const_cast<char*>(text), true, fault))
            Fail("Malformed XML: " + fault.reason, fault.at - reinterpret_cast<const char*>(m_bufferBegin),
                 m_rowNumber, m_store->fields[static_cast<size_t>(col)].name);
    }

    // A row that declares namespaces itself: its name must still be in the row namespace.
    void CheckRowNamespace(pugi::xml_node node) const {
        std::string_view qname = node.name();
        const char* uri = ResolvePrefix(node, PrefixOf(qname));
        if (!uri || !SameUri(uri, kRowsetRowNs))
            Fail(std::string("Unexpected element <") + node.name() + "> in the data section",
                 node.offset_debug());
    }

    // The common forms of values go through the fast readers below, straight from the parser's
    // NUL-terminated text; anything else (blanks, exponents, fractions of seconds, errors) takes the
    // general path.
    [[gnu::hot]] void StoreCell(pugi::xml_node node, int col, uint32_t row, const char* text) {
        Column& c = m_columns[col];
        switch (c.kind) {
        case Kind::String: {
            size_t length;
            if (!PlainTextLength(text, length)) {
                DecodeValue(text, col);
                length = std::strlen(text);
            }
            c.SetStr(row, std::string_view(text, length));
            c.nulls[row] = 0;
            return;
        }
        case Kind::Int: {
            int64_t v;
            if (FastInt(text, v) && FitsIntType(c.type, v)) {
                c.ints[row] = v;
                c.nulls[row] = 0;
                return;
            }
            break;
        }
        case Kind::Date: {
            int64_t days;
            int ms;
            if (FastDateTime(text, days, ms)) {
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
            if (FastDecimal(text, c.decs[row])) {
                c.nulls[row] = 0;
                return;
            }
            break;
        case Kind::Currency: {
            static constexpr int64_t kScale[] = {10000, 1000, 100, 10, 1};
            Decimal d;
            if (FastDecimal(text, d) && d.scale <= 4) {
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
        StoreCellGeneral(node, col, row, text);
    }

    // The run of decimal digits at p, read as one word when p lies in the parse buffer: its value and
    // length (0 to 7). False when it is not in the buffer or runs to eight digits or more.
    bool DigitRun(const char* p, uint64_t& value, int& length) const {
        const uintptr_t a = reinterpret_cast<uintptr_t>(p);
        if (a < m_bufferBegin || a + 8 > m_bufferEnd) return false;
        uint64_t w;
        std::memcpy(&w, p, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        const uint64_t x = w ^ 0x3030303030303030ULL; // digits become 0..9
        // A byte that is no digit gets its high bit: 10 and more overflow into it. The first such
        // byte is found exactly, as only bytes after it can receive a carry.
        const uint64_t other = ((x + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
        if (other == 0) return false;
        length = std::countr_zero(other) / 8;
        if (length == 0) {
            value = 0;
            return true;
        }
        // Leading zeros in the low bytes, then the eight digits combined pairwise.
        uint64_t v = x << (8 * (8 - length));
        v = v * 10 + (v >> 8);
        v = (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
             (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
            32;
        value = v;
        return true;
    }

    // The length of a value that holds neither a reference nor a '<', found a word at a time inside
    // the parse buffer; false when it holds one (or lies elsewhere).
    bool PlainTextLength(const char* text, size_t& length) const {
        constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
        const auto zeroByte = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
        for (const char* p = text;; p += 8) {
            const uintptr_t a = reinterpret_cast<uintptr_t>(p);
            if (a < m_bufferBegin || a + 8 > m_bufferEnd) return false;
            uint64_t w;
            std::memcpy(&w, p, 8);
            if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
            const uint64_t nul = zeroByte(w), amp = zeroByte(w ^ (kOnes * '&')),
                           lt = zeroByte(w ^ (kOnes * '<'));
            if ((nul | amp | lt) == 0) continue;
            // Only the first marked byte is exact (a borrow may mark bytes after it); a reference or
            // '<' before the end sends the value to the decoder.
            const int first = std::countr_zero(nul | amp | lt) / 8;
            if (nul == 0 || std::countr_zero(nul) / 8 != first) return false;
            length = static_cast<size_t>(p - text) + static_cast<size_t>(first);
            return true;
        }
    }

    bool FastInt(const char* p, int64_t& value) const {
        bool negative = *p == '-';
        if (negative) ++p;
        uint64_t m;
        int n;
        if (DigitRun(p, m, n)) {
            if (n == 0 || p[n] != 0) return false;
        } else {
            m = 0;
            n = 0;
            for (; *p >= '0' && *p <= '9'; ++p) {
                if (++n > 18) return false;
                m = m * 10 + static_cast<uint64_t>(*p - '0');
            }
            if (n == 0 || *p != 0) return false;
        }
        value = negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
        return true;
    }

    // "[-]digits[.digits]", at most 18 digits.
    bool FastDecimal(const char* p, Decimal& value) const {
        static constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
        bool negative = *p == '-';
        if (negative) ++p;
        uint64_t whole, fraction = 0;
        int n1, n2 = 0;
        if (DigitRun(p, whole, n1) && (p[n1] == 0 || (p[n1] == '.' && DigitRun(p + n1 + 1, fraction, n2)))) {
            if (n1 + n2 == 0 || (p[n1] == '.' ? p[n1 + 1 + n2] != 0 : false)) return false;
            int64_t m = static_cast<int64_t>(whole * kPow10[n2] + fraction);
            value.mantissa = negative ? -m : m;
            value.scale = static_cast<uint8_t>(n2);
            return true;
        }
        uint64_t m = 0;
        int n = 0, scale = -1;
        for (;; ++p) {
            char ch = *p;
            if (ch >= '0' && ch <= '9') {
                if (++n > 18) return false;
                m = m * 10 + static_cast<uint64_t>(ch - '0');
                if (scale >= 0) ++scale;
            } else if (ch == '.' && scale < 0) {
                scale = 0;
            } else {
                break;
            }
        }
        if (n == 0 || *p != 0) return false;
        value.mantissa = negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
        value.scale = static_cast<uint8_t>(scale < 0 ? 0 : scale);
        return true;
    }

    // Two digits at p (never reads past a terminating NUL).
    static bool TwoDigits(const char* p, int& value) {
        if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return false;
        value = (p[0] - '0') * 10 + (p[1] - '0');
        return true;
    }

    // "yyyy-mm-dd" or "yyyy-mm-ddThh:nn:ss".
    static bool FastDateTime(const char* p, int64_t& days, int& ms) {
        int y1, y2, month, day;
        if (!TwoDigits(p, y1) || !TwoDigits(p + 2, y2) || p[4] != '-' || !TwoDigits(p + 5, month) ||
            p[7] != '-' || !TwoDigits(p + 8, day))
            return false;
        if (!CivilToDays(y1 * 100 + y2, month, day, days)) return false;
        const char* q = p + 10;
        ms = 0;
        if (*q == 'T' || *q == ' ') {
            int h, n, sec;
            if (!TwoDigits(q + 1, h) || q[3] != ':' || !TwoDigits(q + 4, n) || q[6] != ':' ||
                !TwoDigits(q + 7, sec))
                return false;
            if (h > 23 || n > 59 || sec > 59) return false;
            ms = ((h * 60 + n) * 60 + sec) * 1000;
            q += 9;
            // Up to three digits of a fraction are whole milliseconds; more take the general path,
            // which rounds them.
            if (*q == '.') {
                static constexpr int kUnit[] = {100, 10, 1};
                int digits = 0;
                for (++q; *q >= '0' && *q <= '9'; ++q) {
                    if (digits == 3) return false;
                    ms += (*q - '0') * kUnit[digits++];
                }
                if (digits == 0) return false;
            }
        }
        return *q == 0;
    }

    void StoreCellGeneral(pugi::xml_node node, int col, uint32_t row, const char* text) {
        Column& c = m_store->columns[static_cast<size_t>(col)];
        if (std::strpbrk(text, "&<")) DecodeValue(text, col);
        const size_t len = std::strlen(text);
        std::string_view value(text, len);
        const bool ok = c.StoreText(row, value, m_scratch);
        if (!ok) {
            const std::string& name = m_store->fields[static_cast<size_t>(col)].name;
            std::string shown = len > 64 ? std::string(value.substr(0, 64)) + "..." : std::string(value);
            Fail("'" + shown + "' is not a valid " + TypeNameOf(c.type) + " value", node.offset_debug(),
                 m_rowNumber, name);
        }
        c.nulls[row] = 0;
    }

    std::string_view m_xml;
    // A cache of what the document declares; filling it changes nothing the reader answers.
    mutable std::unordered_map<const void*, std::vector<std::pair<std::string_view, const char*>>>
        m_declarations;
    static constexpr size_t kSlack = 16;
    std::unique_ptr<char[]> m_buffer;
    uintptr_t m_bufferBegin{0};
    uintptr_t m_bufferEnd{0};
    pugi::xml_document m_doc;
    std::vector<NameWord> m_aliasWords;
    std::shared_ptr<RecordStore> m_store;
    Column* m_columns{nullptr}; // the store's columns while rows are read
    std::string m_rowName;
    std::vector<std::string> m_aliases;
    struct ViewHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, int, ViewHash, std::equal_to<>> m_aliasIndex;
    static constexpr int kSampleRows = 64;
    std::ptrdiff_t m_firstRowOffset{-1};
    pugi::xml_node m_rowParent;
    std::string m_rowQName;
    NameWord m_rowWord;
    bool m_rowQNameOk{false};
    int m_rowNumber{0};
    std::string m_scratch;
    std::vector<uint32_t> m_seenInRow; // per column: the ReadCells call that last stored it
    // Per column, and last for the start of a row: the column that followed it in the last row.
    std::vector<int> m_followedBy;
    uint32_t m_cellsStamp{0};
};

} // namespace

RecordsetPtr ReadRowsetXmlReference(std::string_view xml) {
    Reader reader(xml);
    return reader.Read();
}
