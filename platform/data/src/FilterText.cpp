#include "FilterText.h"

#include <algorithm>
#include <cmath>

#include "rtl/Collation.h"
#include "rtl/SysUtils.h"

namespace data_internal {

namespace {

enum class CmpOp : uint8_t { Lt, Gt, Le, Ge, Ne, Eq, Like };

enum class Tok : uint8_t { End, LParen, RParen, Comma, Name, Word, String, Date, Number, Op };

struct Token {
    Tok kind{Tok::End};
    std::string text; // field name, word, string contents or number text
    size_t pos{0};    // 0-based offset in the filter text
    CmpOp op{CmpOp::Eq};
    double date{0};
};

std::string Quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// ---- dates between # signs ----

// "yyyy-mm-dd[ hh:nn[:ss]]", "yyyy/mm/dd ...", or "m/d/yyyy ..." as the filter language writes dates.
bool ParseFilterDate(std::string_view text, double& value) {
    text = TrimBlanks(text);
    if (text.empty()) return false;
    std::string s(text);
    size_t firstSep = s.find_first_of("-/");
    if (firstSep == 4) {
        std::replace(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), size_t{10})), '/',
                     '-');
        return ParseIsoDateTime(s, value);
    }
    if (firstSep == std::string::npos) return ParseIsoDateTime(s, value); // a lone time
    // Month first, then day and year.
    int parts[3] = {0, 0, 0};
    size_t i = 0;
    for (int p = 0; p < 3; ++p) {
        size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (i - start == 4) return false; // checked before the digit is added: no overflow
            parts[p] = parts[p] * 10 + (s[i++] - '0');
        }
        if (i == start) return false;
        // A two-digit year falls in 1930..2029, as the automation date conversion reads "#8/24/95#".
        if (p == 2 && i - start <= 2) parts[2] += parts[2] < 30 ? 2000 : 1900;
        if (p < 2) {
            if (i >= s.size() || s[i] != '/') return false;
            ++i;
        }
    }
    int64_t days;
    if (!CivilToDays(parts[2], parts[0], parts[1], days)) return false;
    char iso[40];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", parts[2], parts[0], parts[1]);
    return ParseIsoDateTime(std::string(iso) + s.substr(i), value);
}

// ---- tokens ----

class Lexer {
public:
    Lexer(std::string_view text, std::string_view what) : m_text(text), m_what(what) {}

    [[noreturn]] void Fail(const std::string& reason, size_t pos) const {
        ThrowRecordset("Invalid " + std::string(m_what) + " \"" + std::string(m_text) + "\": " + reason +
                       " at position " + std::to_string(pos + 1));
    }
    [[noreturn]] void FailNoPos(const std::string& reason) const {
        ThrowRecordset("Invalid " + std::string(m_what) + " \"" + std::string(m_text) + "\": " + reason);
    }

    const Token& Peek() {
        if (!m_hasPeek) {
            m_peek = Read();
            m_hasPeek = true;
        }
        return m_peek;
    }
    Token Next() {
        Peek();
        m_hasPeek = false;
        return std::move(m_peek);
    }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool IsWordChar(char c) {
        return !IsBlank(c) && c != '(' && c != ')' && c != '<' && c != '>' && c != '=' && c != '[' &&
               c != ']' && c != '\'' && c != '#' && c != ',';
    }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    Token Read() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos]))
            ++m_pos;
        Token t;
        t.pos = m_pos;
        if (m_pos >= m_text.size()) return t;
        char c = m_text[m_pos];
        switch (c) {
        case '(':
            ++m_pos;
            t.kind = Tok::LParen;
            return t;
        case ')':
            ++m_pos;
            t.kind = Tok::RParen;
            return t;
        case ',':
            ++m_pos;
            t.kind = Tok::Comma;
            return t;
        case '[': {
            size_t close = m_text.find(']', m_pos + 1);
            if (close == std::string_view::npos) Fail("the field name in brackets is not closed", m_pos);
            t.kind = Tok::Name;
            t.text = std::string(m_text.substr(m_pos + 1, close - m_pos - 1));
            if (TrimBlanks(t.text).empty()) Fail("the field name in brackets is empty", m_pos);
            m_pos = close + 1;
            return t;
        }
        case '\'': {
            t.kind = Tok::String;
            size_t i = m_pos + 1;
            for (;;) {
                if (i >= m_text.size()) Fail("the text value is not closed by a quote", m_pos);
                if (m_text[i] == '\'') {
                    if (i + 1 < m_text.size() && m_text[i + 1] == '\'') {
                        t.text.push_back('\'');
                        i += 2;
                        continue;
                    }
                    break;
                }
                t.text.push_back(m_text[i++]);
            }
            m_pos = i + 1;
            return t;
        }
        case '#': {
            size_t close = m_text.find('#', m_pos + 1);
            if (close == std::string_view::npos) Fail("the date value is not closed by '#'", m_pos);
            t.kind = Tok::Date;
            t.text = std::string(m_text.substr(m_pos + 1, close - m_pos - 1));
            if (!ParseFilterDate(t.text, t.date)) Fail("#" + t.text + "# is not a valid date", m_pos);
            m_pos = close + 1;
            return t;
        }
        case '<':
            t.kind = Tok::Op;
            if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '=') {
                t.op = CmpOp::Le;
                m_pos += 2;
            } else if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '>') {
                t.op = CmpOp::Ne;
                m_pos += 2;
            } else {
                t.op = CmpOp::Lt;
                ++m_pos;
            }
            return t;
        case '>':
            t.kind = Tok::Op;
            if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '=') {
                t.op = CmpOp::Ge;
                m_pos += 2;
            } else {
                t.op = CmpOp::Gt;
                ++m_pos;
            }
            return t;
        case '=':
            ++m_pos;
            t.kind = Tok::Op;
            t.op = CmpOp::Eq;
            return t;
        case ']':
            Fail("unexpected ']'", m_pos);
        default:
            break;
        }
        if (IsDigit(c) || c == '.' || c == '$' || c == '-' || c == '+') return ReadNumber(t);
        t.kind = Tok::Word;
        while (m_pos < m_text.size() && IsWordChar(m_text[m_pos]))
            t.text.push_back(m_text[m_pos++]);
        return t;
    }

    // [+-][$]digits[.digits][e[+-]digits]; the currency sign is dropped from the text.
    Token ReadNumber(Token& t) {
        size_t i = m_pos;
        std::string s;
        if (m_text[i] == '-' || m_text[i] == '+') s.push_back(m_text[i++]);
        if (i < m_text.size() && m_text[i] == '$') ++i;
        size_t digitsStart = i;
        while (i < m_text.size() && (IsDigit(m_text[i]) || m_text[i] == '.'))
            s.push_back(m_text[i++]);
        if (i < m_text.size() && (m_text[i] == 'e' || m_text[i] == 'E')) {
            s.push_back(m_text[i++]);
            if (i < m_text.size() && (m_text[i] == '-' || m_text[i] == '+')) s.push_back(m_text[i++]);
            while (i < m_text.size() && IsDigit(m_text[i]))
                s.push_back(m_text[i++]);
        }
        Decimal check;
        if (i == digitsStart || !ParseDecimal(s, check) || (i < m_text.size() && IsWordChar(m_text[i])))
            Fail("'" + std::string(m_text.substr(m_pos, std::max(i, m_pos + 1) - m_pos)) +
                     "' is not a valid number",
                 m_pos);
        t.kind = Tok::Number;
        t.text = s;
        m_pos = i;
        return t;
    }

    std::string_view m_text;
    std::string_view m_what;
    size_t m_pos{0};
    Token m_peek;
    bool m_hasPeek{false};
};

// ---- the compiled filter ----

struct Cond {
    int col{0};
    Kind kind{Kind::String};
    CmpOp op{CmpOp::Eq};
    bool nullTest{false};
    bool intExact{false};
    int64_t i{0};
    double d{0};
    Decimal dec{};
    std::string s;    // folded text or pattern
    std::string text; // the text as written, for ordered comparisons
    // A LIKE pattern that is one literal between two wildcards ("%ab%"), and that literal.
    bool likeContains{false};
    std::string literal;
};

} // namespace

struct FilterExpr {
    enum class Type : uint8_t { Leaf, And, Or } type{Type::Leaf};
    Cond cond;
    std::vector<FilterExpr> children;
};

namespace {

bool IsKeyword(const Token& t, std::string_view word) {
    return t.kind == Tok::Word && SameText(t.text, word);
}

const char* OpText(CmpOp op) {
    switch (op) {
    case CmpOp::Lt:
        return "<";
    case CmpOp::Gt:
        return ">";
    case CmpOp::Le:
        return "<=";
    case CmpOp::Ge:
        return ">=";
    case CmpOp::Ne:
        return "<>";
    case CmpOp::Eq:
        return "=";
    case CmpOp::Like:
        return "LIKE";
    }
    return "?";
}

// Far beyond what anyone writes by hand, far below what the stack holds (also under sanitizers).
constexpr int kMaxFilterNesting = 100;

class Parser {
public:
    Parser(std::string_view text, const RecordStore& store) : m_lex(text, "filter"), m_store(store) {}

    FilterExpr Parse() {
        FilterExpr e = ParseOr();
        const Token& t = m_lex.Peek();
        if (t.kind != Tok::End) {
            if (t.kind == Tok::RParen) m_lex.Fail("')' without a matching '('", t.pos);
            m_lex.Fail("AND or OR expected", t.pos);
        }
        return e;
    }

private:
    FilterExpr ParseOr() {
        FilterExpr left = ParseAnd();
        if (!IsKeyword(m_lex.Peek(), "or")) return left;
        FilterExpr node;
        node.type = FilterExpr::Type::Or;
        node.children.push_back(std::move(left));
        while (IsKeyword(m_lex.Peek(), "or")) {
            m_lex.Next();
            node.children.push_back(ParseAnd());
        }
        return node;
    }

    FilterExpr ParseAnd() {
        FilterExpr left = ParsePrimary();
        if (!IsKeyword(m_lex.Peek(), "and")) return left;
        FilterExpr node;
        node.type = FilterExpr::Type::And;
        node.children.push_back(std::move(left));
        while (IsKeyword(m_lex.Peek(), "and")) {
            m_lex.Next();
            node.children.push_back(ParsePrimary());
        }
        return node;
    }

    FilterExpr ParsePrimary() {
        if (m_lex.Peek().kind == Tok::LParen) {
            Token open = m_lex.Next();
            // Each level recurses once here and once while matching: outside text must not be able
            // to exhaust the stack.
            if (++m_depth > kMaxFilterNesting)
                m_lex.Fail("parentheses nested deeper than " + std::to_string(kMaxFilterNesting), open.pos);
            FilterExpr inner = ParseOr();
            --m_depth;
            const Token& close = m_lex.Peek();
            if (close.kind != Tok::RParen) {
                if (close.kind == Tok::End) m_lex.Fail("'(' is not closed", open.pos);
                m_lex.Fail("')' expected", close.pos);
            }
            m_lex.Next();
            return inner;
        }
        return ParseClause();
    }

    FilterExpr ParseClause() {
        Token field = m_lex.Next();
        if (field.kind == Tok::End) m_lex.Fail("a field name is expected", field.pos);
        if (field.kind != Tok::Name && field.kind != Tok::Word)
            m_lex.Fail("a field name is expected", field.pos);
        if (field.kind == Tok::Word && (IsKeyword(field, "and") || IsKeyword(field, "or")))
            m_lex.Fail("a field name is expected before " + field.text, field.pos);
        std::string name(field.kind == Tok::Name ? TrimBlanks(field.text) : std::string_view(field.text));
        int col = m_store.FieldIndex(name);
        if (col < 0) m_lex.Fail("field '" + name + "' not found", field.pos);

        Token opTok = m_lex.Next();
        CmpOp op;
        if (opTok.kind == Tok::Op)
            op = opTok.op;
        else if (IsKeyword(opTok, "like"))
            op = CmpOp::Like;
        else
            m_lex.Fail("an operator (<, >, <=, >=, <>, =, LIKE) is expected after " + name, opTok.pos);

        Token value = m_lex.Next();
        FilterExpr leaf;
        leaf.cond = MakeCond(col, name, op, value);
        return leaf;
    }

    Cond MakeCond(int col, const std::string& name, CmpOp op, const Token& value) {
        const Column& column = m_store.columns[static_cast<size_t>(col)];
        Cond c;
        c.col = col;
        c.kind = column.kind;
        c.op = op;
        switch (value.kind) {
        case Tok::String:
        case Tok::Number:
        case Tok::Date:
            break;
        case Tok::Word:
            if (IsKeyword(value, "null")) {
                if (op != CmpOp::Eq && op != CmpOp::Ne)
                    m_lex.Fail("NULL can only be compared with = or <>", value.pos);
                c.nullTest = true;
                return c;
            }
            if (IsKeyword(value, "true") || IsKeyword(value, "false")) break;
            m_lex.Fail("a value is expected after " + name + " " + OpText(op) + ", found '" + value.text +
                           "'",
                       value.pos);
        default:
            m_lex.Fail("a value is expected after " + name + " " + OpText(op), value.pos);
        }
        if (op == CmpOp::Like) {
            if (column.kind != Kind::String)
                m_lex.Fail("LIKE needs a text field, '" + name + "' is not one", value.pos);
            if (value.kind != Tok::String) m_lex.Fail("LIKE needs a text pattern in quotes", value.pos);
            c.s = FoldCase(value.text);
            const auto wild = [](char ch) { return ch == '*' || ch == '%'; };
            if (c.s.size() >= 2 && wild(c.s.front()) && wild(c.s.back()) &&
                std::none_of(c.s.begin() + 1, c.s.end() - 1, wild)) {
                c.likeContains = true;
                c.literal = c.s.substr(1, c.s.size() - 2);
            }
            return c;
        }
        auto mismatch = [&](const std::string& shown) {
            m_lex.Fail(shown + " does not match the type of field '" + name + "'", value.pos);
        };
        const std::string shown = value.kind == Tok::String ? Quoted(value.text)
                                  : value.kind == Tok::Date ? "#" + value.text + "#"
                                                            : value.text;
        switch (column.kind) {
        case Kind::Int:
        case Kind::Currency:
        case Kind::Decimal:
        case Kind::Double: {
            std::string text = value.text;
            if (value.kind == Tok::Date) mismatch(shown);
            if (value.kind == Tok::Word) text = IsKeyword(value, "true") ? "1" : "0";
            text = std::string(TrimBlanks(text));
            if (!text.empty() && text[0] == '$') text.erase(0, 1);
            if (!ParseDecimal(text, c.dec) || !ParseDouble(text, c.d)) mismatch(shown);
            c.dec = NormaliseDecimal(c.dec);
            if (c.dec.scale == 0 && c.dec.mantissa <= INT64_MAX && c.dec.mantissa >= INT64_MIN) {
                c.intExact = true;
                c.i = static_cast<int64_t>(c.dec.mantissa);
            }
            if (column.type == adSingle) c.d = static_cast<float>(c.d);
            break;
        }
        case Kind::Bool: {
            bool b = false;
            if (value.kind == Tok::Word)
                b = IsKeyword(value, "true");
            else if (value.kind == Tok::Date)
                mismatch(shown);
            else if (value.kind == Tok::Number) {
                double x = 0;
                ParseDouble(value.text, x);
                b = x != 0;
            } else if (!ParseBool(TrimBlanks(value.text), b))
                mismatch(shown);
            c.i = b;
            break;
        }
        case Kind::Date:
            if (value.kind == Tok::Date)
                c.d = value.date;
            else if (value.kind == Tok::String) {
                if (!ParseFilterDate(value.text, c.d)) mismatch(shown);
            } else if (value.kind == Tok::Number) {
                ParseDouble(value.text, c.d);
            } else {
                mismatch(shown);
            }
            break;
        case Kind::String:
            c.text = value.kind == Tok::Date ? FormatIsoDate(value.date) : value.text;
            c.s = FoldCase(c.text);
            break;
        case Kind::Bytes:
            m_lex.Fail("binary field '" + name + "' cannot be filtered", value.pos);
        }
        return c;
    }

    Lexer m_lex;
    const RecordStore& m_store;
    int m_depth{0};
};

bool Holds(CmpOp op, int cmp) {
    switch (op) {
    case CmpOp::Lt:
        return cmp < 0;
    case CmpOp::Gt:
        return cmp > 0;
    case CmpOp::Le:
        return cmp <= 0;
    case CmpOp::Ge:
        return cmp >= 0;
    case CmpOp::Ne:
        return cmp != 0;
    case CmpOp::Eq:
    case CmpOp::Like:
        return cmp == 0;
    }
    return false;
}

template <class T> int Cmp(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// `*` and `%` stand for any run of characters; `pattern` is folded, `text` is folded or ASCII (whose
// letters fold here).
bool LikeMatch(std::string_view text, std::string_view pattern) {
    size_t t = 0, p = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && pattern[p] == FoldAscii(text[t])) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%'))
        ++p;
    return p == pattern.size();
}

// Whether the folded literal occurs in a text that folds like ASCII (FoldsLikeAscii), its letters
// folded on the fly: the searching boxes' "%text%" on every row. Candidates are found by the
// literal's first byte, in either case.
bool ContainsFolded(std::string_view text, std::string_view literal) {
    if (literal.empty()) return true;
    if (literal.size() > text.size()) return false;
    const char first = literal[0];
    const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    const char* p = text.data();
    const char* const end = p + (text.size() - literal.size()) + 1; // past the last candidate
    for (;; ++p) {
        p = first == upper ? std::find(p, end, first)
                           : std::find_if(p, end, [first, upper](char c) { return c == first || c == upper; });
        if (p == end) return false;
        size_t k = 1;
        while (k < literal.size() && FoldAscii(p[k]) == literal[k])
            ++k;
        if (k == literal.size()) return true;
    }
}

bool CondMatches(const Cond& c, const RecordStore& store, uint32_t row) {
    const Column& col = store.columns[static_cast<size_t>(c.col)];
    bool null = col.nulls[row] != 0;
    if (c.nullTest) return (c.op == CmpOp::Eq) == null;
    if (null) return false;
    switch (c.kind) {
    case Kind::Int:
        if (col.type == adUnsignedBigInt)
            return Holds(
                c.op, CompareDecimal(Decimal{static_cast<__int128>(static_cast<uint64_t>(col.ints[row])), 0},
                                     c.dec));
        if (c.intExact) return Holds(c.op, Cmp(col.ints[row], c.i));
        return Holds(c.op, CompareDecimal(Decimal{col.ints[row], 0}, c.dec));
    case Kind::Currency:
        return Holds(c.op, CompareDecimal(Decimal{col.ints[row], 4}, c.dec));
    case Kind::Decimal:
        return Holds(c.op, CompareDecimal(col.decs[row], c.dec));
    case Kind::Double:
        return Holds(c.op, Cmp(col.dbls[row], c.d));
    case Kind::Date:
        return Holds(c.op, Cmp(DateOrder(col.dbls[row]), DateOrder(c.d)));
    case Kind::Bool:
        return Holds(c.op, Cmp(col.ints[row], c.i));
    case Kind::String:
        switch (c.op) {
        case CmpOp::Like: {
            const std::string_view text = col.Str(row);
            // Text whose folding is its ASCII lower case is searched where it lies, without a copy.
            if (c.likeContains && (col.foldsLikeAscii || FoldsLikeAscii(text))) return ContainsFolded(text, c.literal);
            return IsAsciiText(text) ? LikeMatch(text, c.s) : LikeMatch(FoldCase(text), c.s);
        }
        case CmpOp::Eq:
            return FoldedEquals(col.Str(row), c.s, false);
        case CmpOp::Ne:
            return !FoldedEquals(col.Str(row), c.s, false);
        default:
            return Holds(c.op, CollateText(col.Str(row), c.text));
        }
    case Kind::Bytes:
        return false;
    }
    return false;
}

} // namespace

std::shared_ptr<const FilterExpr> CompileFilter(std::string_view text, const RecordStore& store) {
    Parser parser(text, store);
    return std::make_shared<const FilterExpr>(parser.Parse());
}

bool FilterMatches(const FilterExpr& filter, const RecordStore& store, uint32_t row) {
    switch (filter.type) {
    case FilterExpr::Type::Leaf:
        return CondMatches(filter.cond, store, row);
    case FilterExpr::Type::And:
        for (const FilterExpr& c : filter.children)
            if (!FilterMatches(c, store, row)) return false;
        return true;
    case FilterExpr::Type::Or:
        for (const FilterExpr& c : filter.children)
            if (FilterMatches(c, store, row)) return true;
        return false;
    }
    return false;
}

// ---- sort ----

std::vector<SortKey> ParseSort(std::string_view text, const RecordStore& store) {
    Lexer lex(text, "sort");
    std::vector<SortKey> keys;
    for (;;) {
        Token field = lex.Next();
        if (field.kind == Tok::End || field.kind == Tok::Comma) {
            if (keys.empty() && field.kind == Tok::End) break;
            lex.Fail("a field name is expected", field.pos);
        }
        if (field.kind != Tok::Name && field.kind != Tok::Word)
            lex.Fail("a field name is expected", field.pos);
        std::string name(field.kind == Tok::Name ? TrimBlanks(field.text) : std::string_view(field.text));
        SortKey key;
        key.column = store.FieldIndex(name);
        if (key.column < 0) lex.Fail("field '" + name + "' not found", field.pos);
        Token t = lex.Next();
        if (t.kind == Tok::Word) {
            if (SameText(t.text, "asc"))
                key.descending = false;
            else if (SameText(t.text, "desc"))
                key.descending = true;
            else
                lex.Fail("ASC or DESC expected after " + name + ", found '" + t.text + "'", t.pos);
            t = lex.Next();
        }
        keys.push_back(key);
        if (t.kind == Tok::End) break;
        if (t.kind != Tok::Comma) lex.Fail("',' expected after " + name, t.pos);
    }
    return keys;
}

namespace {

// The collation keys of a text column's rows, made once per sort: comparing two keys is a memcmp,
// comparing two texts through the collator costs as much as making a key.
struct TextKeys {
    std::string arena;
    std::vector<size_t> begin; // by row of the store; only the rows being sorted are filled
    std::vector<uint32_t> length;
    std::string_view Key(uint32_t row) const {
        return std::string_view(arena).substr(begin[row], length[row]);
    }
};

TextKeys MakeTextKeys(const Column& c, const std::vector<uint32_t>& rows) {
    TextKeys keys;
    keys.begin.assign(c.Size(), 0);
    keys.length.assign(c.Size(), 0);
    keys.arena.reserve(rows.size() * 16);
    for (uint32_t r : rows) {
        if (c.nulls[r]) continue;
        keys.begin[r] = keys.arena.size();
        AppendCollationKey(c.Str(r), keys.arena);
        keys.length[r] = static_cast<uint32_t>(keys.arena.size() - keys.begin[r]);
    }
    return keys;
}

int CompareCells(const Column& c, const TextKeys* keys, uint32_t a, uint32_t b) {
    bool na = c.nulls[a] != 0, nb = c.nulls[b] != 0;
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    switch (c.kind) {
    case Kind::Int:
        if (c.type == adUnsignedBigInt)
            return Cmp(static_cast<uint64_t>(c.ints[a]), static_cast<uint64_t>(c.ints[b]));
        return Cmp(c.ints[a], c.ints[b]);
    case Kind::Currency:
    case Kind::Bool:
        return Cmp(c.ints[a], c.ints[b]);
    case Kind::Double:
        return Cmp(c.dbls[a], c.dbls[b]);
    case Kind::Date:
        return Cmp(DateOrder(c.dbls[a]), DateOrder(c.dbls[b]));
    case Kind::Decimal:
        return CompareDecimal(c.decs[a], c.decs[b]);
    case Kind::String: {
        const int r = keys->Key(a).compare(keys->Key(b));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case Kind::Bytes: {
        int r = c.Str(a).compare(c.Str(b));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    }
    return 0;
}

// One numeric key: sorting (null rank, value, row) triples is several times faster than comparing
// through the columns, and the row number as last key keeps equal values in storage order. `order`
// turns a stored value into one whose natural order is the column's.
template <class T, class Order>
void SortByNumber(std::vector<uint32_t>& rows, const Column& c, const std::vector<T>& values, Order order,
                  bool descending) {
    struct Item {
        T value;
        uint32_t row;
        uint8_t rank;
    };
    std::vector<Item> items;
    items.reserve(rows.size());
    for (uint32_t r : rows) {
        bool null = c.nulls[r] != 0;
        // Ascending: nulls first; descending reverses the order of the values, nulls last.
        uint8_t rank = descending ? (null ? 1 : 0) : (null ? 0 : 1);
        items.push_back(Item{null ? T{} : order(values[r]), r, rank});
    }
    if (descending)
        std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
            if (x.rank != y.rank) return x.rank < y.rank;
            if (x.value != y.value) return y.value < x.value;
            return x.row < y.row;
        });
    else
        std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
            if (x.rank != y.rank) return x.rank < y.rank;
            if (x.value != y.value) return x.value < y.value;
            return x.row < y.row;
        });
    for (size_t i = 0; i < items.size(); ++i)
        rows[i] = items[i].row;
}

// One text key: (null rank, first eight key bytes, rest of the key, row), so that most comparisons
// are decided by one integer comparison.
void SortByText(std::vector<uint32_t>& rows, const Column& c, bool descending) {
    struct Item {
        uint64_t head; // the key's first eight bytes, big-endian, zero-padded
        size_t offset; // the rest of the key in the arena
        uint32_t length;
        uint32_t row;
        uint8_t rank;
    };
    std::string arena;
    arena.reserve(rows.size() * 16);
    std::vector<Item> items;
    items.reserve(rows.size());
    for (uint32_t r : rows) {
        const bool null = c.nulls[r] != 0;
        Item item{0, 0, 0, r, static_cast<uint8_t>(descending ? (null ? 1 : 0) : (null ? 0 : 1))};
        if (!null) {
            const size_t start = arena.size();
            AppendCollationKey(c.Str(r), arena);
            const size_t n = arena.size() - start;
            for (size_t i = 0; i < 8; ++i)
                item.head = item.head << 8 | (i < n ? static_cast<unsigned char>(arena[start + i]) : 0u);
            item.offset = start + std::min<size_t>(n, 8);
            item.length = static_cast<uint32_t>(n > 8 ? n - 8 : 0);
        }
        items.push_back(item);
    }
    const auto compareValue = [&](const Item& x, const Item& y) {
        if (x.head != y.head) return x.head < y.head ? -1 : 1;
        const int r = std::string_view(arena.data() + x.offset, x.length)
                          .compare(std::string_view(arena.data() + y.offset, y.length));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    };
    std::sort(items.begin(), items.end(), [&](const Item& x, const Item& y) {
        if (x.rank != y.rank) return x.rank < y.rank;
        const int r = x.rank == (descending ? 0 : 1) ? compareValue(x, y) : 0; // nulls tie
        if (r != 0) return descending ? r > 0 : r < 0;
        return x.row < y.row;
    });
    for (size_t i = 0; i < items.size(); ++i)
        rows[i] = items[i].row;
}

} // namespace

void SortRows(std::vector<uint32_t>& rows, const std::vector<SortKey>& keys, const RecordStore& store) {
    if (keys.empty()) {
        std::sort(rows.begin(), rows.end());
        return;
    }
    if (keys.size() == 1) {
        const Column& c = store.columns[static_cast<size_t>(keys[0].column)];
        const auto same = [](auto v) { return v; };
        switch (c.kind) {
        case Kind::Int:
            if (c.type == adUnsignedBigInt) {
                // Flipping the sign bit orders the unsigned values as signed ones.
                SortByNumber(
                    rows, c, c.ints, [](int64_t v) { return v ^ INT64_MIN; }, keys[0].descending);
                return;
            }
            SortByNumber(rows, c, c.ints, same, keys[0].descending);
            return;
        case Kind::Currency:
        case Kind::Bool:
            SortByNumber(rows, c, c.ints, same, keys[0].descending);
            return;
        case Kind::Double:
            SortByNumber(rows, c, c.dbls, same, keys[0].descending);
            return;
        case Kind::Date:
            SortByNumber(rows, c, c.dbls, DateOrder, keys[0].descending);
            return;
        case Kind::String:
            SortByText(rows, c, keys[0].descending);
            return;
        default:
            break;
        }
    }
    std::vector<TextKeys> textKeys(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const Column& c = store.columns[static_cast<size_t>(keys[i].column)];
        if (c.kind == Kind::String) textKeys[i] = MakeTextKeys(c, rows);
    }
    std::sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
        for (size_t i = 0; i < keys.size(); ++i) {
            int r = CompareCells(store.columns[static_cast<size_t>(keys[i].column)], &textKeys[i], a, b);
            if (r != 0) return keys[i].descending ? r > 0 : r < 0;
        }
        return a < b;
    });
}

} // namespace data_internal
