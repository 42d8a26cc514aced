// The filter language's lexer and parser (bounded nesting), row-by-row and batch matching of a
// compiled filter, and sorting by several columns with radix passes where a column's keys allow it.
#include "FilterText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "rtl/Collation.h"
#include "rtl/SysUtils.h"

namespace data_internal {

namespace {

// Like comes from the word LIKE in Parser::ParseClause; the lexer produces the other six from
// symbols.
enum class CmpOp : uint8_t { Lt, Gt, Le, Ge, Ne, Eq, Like };

enum class Tok : uint8_t { End, LParen, RParen, Comma, Name, Word, String, Date, Number, Op };

// The kind decides which members mean something: op counts for Op and date for Date. A Date token
// also keeps its text, which error messages quote.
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
    // A separator at offset 4 means the year comes first. Slashes are changed within the first ten
    // characters only, so "1995/08/24 10:30" becomes "1995-08-24 10:30" and whatever follows the
    // date reaches ParseIsoDateTime as written.
    if (firstSep == 4) {
        std::replace(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), size_t{10})), '/',
                     '-');
        return ParseIsoDateTime(s, value);
    }
    if (firstSep == std::string::npos) return ParseIsoDateTime(s, value); // a lone time
    // Month first, then day and year.
    int parts[3] = {0, 0, 0};
    size_t i = 0;
    // For "8/24/95 10:30" the parts become 8, 24 and 1995, and i stops at the blank. The rest, "
    // 10:30", is appended to "1995-08-24" below, so the time is parsed by the same routine as in
    // the other forms. The separator must be '/', so "8-24-95" is refused.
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
    // Called for its verdict alone; the day count is not read afterwards. Note the argument order:
    // year, month, day.
    if (!CivilToDays(parts[2], parts[0], parts[1], days)) return false;
    // No part has more than four digits, so the text needs at most 14 characters and the
    // terminator.
    char iso[40];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", parts[2], parts[0], parts[1]);
    return ParseIsoDateTime(std::string(iso) + s.substr(i), value);
}

// ---- tokens ----

class Lexer {
public:
    // Both arguments are kept as views, so the characters behind them must outlive the lexer. The
    // second one names the kind of text in error messages, "filter" or "sort".
    Lexer(std::string_view text, std::string_view what) : m_text(text), m_what(what) {}

    [[noreturn]] void Fail(TRecordsetErrorKind kind, const std::string& reason, size_t pos) const {
        throw ERecordsetError("Invalid " + std::string(m_what) + " \"" + std::string(m_text) +
                                  "\": " + reason + " at position " + std::to_string(pos + 1),
                              kind);
    }

    // The reference points at the single look-ahead slot. Next moves the token out of that slot
    // and a later Peek overwrites it, so take what is needed from the reference before going on.
    const Token& Peek() {
        if (!m_hasPeek) {
            m_peek = Read();
            m_hasPeek = true;
        }
        return m_peek;
    }
    // Going through Peek makes this work whether or not a token is already waiting. At the end of
    // the text Read moves nothing, so further calls keep giving End.
    Token Next() {
        Peek();
        m_hasPeek = false;
        return std::move(m_peek);
    }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    // A word runs until a blank or a delimiter, so "Price>=5" splits without blanks. Characters
    // such as '-' and '.' belong to the word: Item-2 is one field name.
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
            if (close == std::string_view::npos)
                Fail(rekSyntax, "the field name in brackets is not closed", m_pos);
            t.kind = Tok::Name;
            t.text = std::string(m_text.substr(m_pos + 1, close - m_pos - 1));
            if (TrimBlanks(t.text).empty()) Fail(rekSyntax, "the field name in brackets is empty", m_pos);
            m_pos = close + 1;
            return t;
        }
        case '\'': {
            t.kind = Tok::String;
            size_t i = m_pos + 1;
            for (;;) {
                if (i >= m_text.size()) Fail(rekSyntax, "the text value is not closed by a quote", m_pos);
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
            if (close == std::string_view::npos)
                Fail(rekSyntax, "the date value is not closed by '#'", m_pos);
            t.kind = Tok::Date;
            t.text = std::string(m_text.substr(m_pos + 1, close - m_pos - 1));
            if (!ParseFilterDate(t.text, t.date))
                Fail(rekBadValue, "#" + t.text + "# is not a valid date", m_pos);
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
            Fail(rekSyntax, "unexpected ']'", m_pos);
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
            Fail(rekBadValue,
                 "'" + std::string(m_text.substr(m_pos, std::max(i, m_pos + 1) - m_pos)) +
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
    // An index into RecordStore::columns, not a pointer, so the condition holds no reference to
    // the store it was compiled against.
    int col{0};
    Kind kind{Kind::String};
    CmpOp op{CmpOp::Eq};
    bool nullTest{false};
    // Set when the number is whole and fits int64_t; integer columns are then compared through i
    // directly. For 2.5 it stays false and the comparison goes through dec, so Qty > 2.5 is not
    // rounded.
    bool intExact{false};
    // Also holds the value for a Bool column, as 0 or 1.
    int64_t i{0};
    double d{0};
    Decimal dec{};
    std::string s;    // folded text or pattern
    std::string text; // the text as written, for ordered comparisons
    // A LIKE pattern that is one literal between two wildcards ("%ab%"), and that literal.
    bool likeContains{false};
    // Filled only when likeContains is set: the pattern "%Ab%" leaves "ab" here, already folded.
    std::string literal;
};

} // namespace

// A Leaf uses cond and has no children; And and Or use children, of which the parser gives them at
// least two. The type sits outside the unnamed namespace because CompileFilter, FilterMatches and
// FilterRows have it in their signatures.
struct FilterExpr {
    enum class Type : uint8_t { Leaf, And, Or } type{Type::Leaf};
    Cond cond;
    std::vector<FilterExpr> children;
};

namespace {

// Only a bare word can be a keyword. A bracketed name has kind Name, so a field called Or can be
// written as [Or].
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
            if (t.kind == Tok::RParen) m_lex.Fail(rekSyntax, "')' without a matching '('", t.pos);
            m_lex.Fail(rekSyntax, "AND or OR expected", t.pos);
        }
        return e;
    }

private:
    FilterExpr ParseOr() {
        FilterExpr left = ParseAnd();
        // A lone operand is returned without a wrapper, so a one-condition filter is a plain Leaf.
        // A chain such as a or b or c becomes one node with three children instead of nested
        // pairs, which lets FilterRows settle the children one by one.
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
                m_lex.Fail(rekTooDeep, "parentheses nested deeper than " + std::to_string(kMaxFilterNesting),
                           open.pos);
            FilterExpr inner = ParseOr();
            --m_depth;
            const Token& close = m_lex.Peek();
            if (close.kind != Tok::RParen) {
                if (close.kind == Tok::End) m_lex.Fail(rekSyntax, "'(' is not closed", open.pos);
                m_lex.Fail(rekSyntax, "')' expected", close.pos);
            }
            m_lex.Next();
            return inner;
        }
        return ParseClause();
    }

    FilterExpr ParseClause() {
        Token field = m_lex.Next();
        if (field.kind == Tok::End) m_lex.Fail(rekSyntax, "a field name is expected", field.pos);
        if (field.kind != Tok::Name && field.kind != Tok::Word)
            m_lex.Fail(rekSyntax, "a field name is expected", field.pos);
        if (field.kind == Tok::Word && (IsKeyword(field, "and") || IsKeyword(field, "or")))
            m_lex.Fail(rekSyntax, "a field name is expected before " + field.text, field.pos);
        std::string name(field.kind == Tok::Name ? TrimBlanks(field.text) : std::string_view(field.text));
        int col = m_store.FieldIndex(name);
        if (col < 0) m_lex.Fail(rekUnknownField, "field '" + name + "' not found", field.pos);

        Token opTok = m_lex.Next();
        CmpOp op;
        if (opTok.kind == Tok::Op)
            op = opTok.op;
        else if (IsKeyword(opTok, "like"))
            op = CmpOp::Like;
        else
            m_lex.Fail(rekSyntax, "an operator (<, >, <=, >=, <>, =, LIKE) is expected after " + name,
                       opTok.pos);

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
                    m_lex.Fail(rekTypeMismatch, "NULL can only be compared with = or <>", value.pos);
                c.nullTest = true;
                return c;
            }
            if (IsKeyword(value, "true") || IsKeyword(value, "false")) break;
            m_lex.Fail(rekSyntax,
                       "a value is expected after " + name + " " + OpText(op) + ", found '" + value.text +
                           "'",
                       value.pos);
        default:
            m_lex.Fail(rekSyntax, "a value is expected after " + name + " " + OpText(op), value.pos);
        }
        if (op == CmpOp::Like) {
            if (column.kind != Kind::String)
                m_lex.Fail(rekTypeMismatch, "LIKE needs a text field, '" + name + "' is not one", value.pos);
            if (value.kind != Tok::String)
                m_lex.Fail(rekSyntax, "LIKE needs a text pattern in quotes", value.pos);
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
            m_lex.Fail(rekTypeMismatch, shown + " does not match the type of field '" + name + "'",
                       value.pos);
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
            m_lex.Fail(rekTypeMismatch, "binary field '" + name + "' cannot be filtered", value.pos);
        }
        return c;
    }

    Lexer m_lex;
    const RecordStore& m_store;
    int m_depth{0};
};

// Turns a three-way result, negative, zero or positive, into the verdict of the operator. LIKE is
// decided in CondMatches before it could get here.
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

// Compares with < instead of subtracting, since the difference of two int64_t values can overflow.
template <class T> int Cmp(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// `*` and `%` stand for any run of characters; `pattern` is folded, `text` is folded or ASCII (whose
// letters fold here).
bool LikeMatch(std::string_view text, std::string_view pattern) {
    // Only the latest wildcard is remembered. On a mismatch it swallows one more character and
    // matching resumes behind it. With "abac" and "*ac", the 'a' at 0 matches but 'b' is not 'c';
    // the wildcard grows to "a", then to "ab", and "ac" fits the rest. Earlier wildcards need no
    // second try, because their parts already matched at the earliest place.
    size_t t = 0, p = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        // The wildcard test comes before the literal one, or a '*' in the text would match a '*'
        // in the pattern as an ordinary character.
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
    // Wildcards left at the end match nothing, so "ab*" accepts "ab". A pattern without wildcards
    // must equal the whole text.
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%'))
        ++p;
    return p == pattern.size();
}

// Whether the folded literal occurs in a text that folds like ASCII (FoldsLikeAscii), its letters
// folded on the fly: the searching boxes' "%text%" on every row. Candidates are found by the
// literal's first byte, in either case.
[[gnu::always_inline]] inline bool ContainsFolded(std::string_view text, std::string_view literal) {
    // These two exits come first because the code below reads literal[0] and subtracts the
    // lengths, which would wrap if the literal were the longer one.
    if (literal.empty()) return true;
    if (literal.size() > text.size()) return false;
    const char first = literal[0];
    const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    const char* p = text.data();
    // With five characters of text and a literal of two, the candidates are offsets 0 to 3 and
    // this points at offset 4. Stopping there keeps p[k] within the text.
    const char* const end = p + (text.size() - literal.size()) + 1; // past the last candidate
    for (;; ++p) {
        // A first byte without a second case can be found by memchr; a letter needs both cases
        // tested. After a failed last candidate p equals end, and either search then reports
        // nothing found, which ends the loop.
        if (first == upper) {
            p = static_cast<const char*>(std::memchr(p, first, static_cast<size_t>(end - p)));
            if (!p) return false;
        } else {
            p = std::find_if(p, end, [first, upper](char c) { return c == first || c == upper; });
            if (p == end) return false;
        }
        size_t k = 1;
        // The literal was folded at compile time, so only the text's side is folded here.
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
            if (c.likeContains && (col.foldsLikeAscii || FoldsLikeAscii(text)))
                return ContainsFolded(text, c.literal);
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

// Throws through ThrowRecordset on any error. Empty or blank text is an error as well, since a
// field name is expected, so a caller that means "no filter" must not call this. The tree owns its
// strings, so the text may go away afterwards.
std::shared_ptr<const FilterExpr> CompileFilter(std::string_view text, const RecordStore& store) {
    Parser parser(text, store);
    return std::make_shared<const FilterExpr>(parser.Parse());
}

// Stops at the first child that decides the result. It does not look at the deleted flag;
// FilterRows leaves such rows out beforehand.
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

namespace {

// Where verdict[k] is still `pending`, a condition decides row rows[k]: under OR (pending 0) a row
// it holds for is in, under AND (pending 1) a row it fails is out. One loop per kind of test keeps
// the common conditions free of the expression's dispatch.
template <class Test>
void Settle(std::span<const uint32_t> rows, std::vector<uint8_t>& verdict, uint8_t pending, Test test) {
    // Under OR a row changes when the test is true, under AND when it is false. A row that has
    // changed no longer equals pending, so later conditions skip it, which is the short circuit of
    // FilterMatches done column by column.
    const bool flipsOn = pending == 0;
    uint8_t* v = verdict.data();
    for (size_t k = 0; k < rows.size(); ++k)
        if (v[k] == pending && test(rows[k]) == flipsOn) v[k] = static_cast<uint8_t>(!pending);
}

void SettleBy(const FilterExpr& f, const RecordStore& store, std::span<const uint32_t> rows,
              std::vector<uint8_t>& verdict, uint8_t pending) {
    if (f.type != FilterExpr::Type::Leaf) {
        Settle(rows, verdict, pending, [&](uint32_t r) { return FilterMatches(f, store, r); });
        return;
    }
    const Cond& c = f.cond;
    const Column& col = store.columns[static_cast<size_t>(c.col)];
    if (!c.nullTest && c.kind == Kind::String && c.op == CmpOp::Like && c.likeContains &&
        col.foldsLikeAscii) {
        // The searching boxes' "%text%": the texts searched where they lie.
        const uint8_t* nulls = col.nulls.data();
        const StrRef* strs = col.strs.data();
        const char* arena = col.arena.data();
        const std::string_view literal = c.literal;
        Settle(rows, verdict, pending, [&](uint32_t r) {
            return !nulls[r] &&
                   ContainsFolded(std::string_view(arena + strs[r].offset, strs[r].length), literal);
        });
        return;
    }
    Settle(rows, verdict, pending, [&](uint32_t r) { return CondMatches(c, store, r); });
}

} // namespace

std::vector<uint32_t> FilterRows(const FilterExpr& filter, const RecordStore& store) {
    // Without branches: whether a row is kept is as good as random.
    std::vector<uint32_t> rows(store.rows);
    size_t n = 0;
    for (uint32_t r = 0; r < store.rows; ++r) {
        // Each row number is written, but n moves on only for a row that is kept: with the middle
        // one of three rows deleted, the result is 0 and 2. Since n never passes r, the write
        // stays in bounds.
        rows[n] = r;
        n += store.deleted[r] == 0;
    }
    rows.resize(n);
    const bool all = filter.type == FilterExpr::Type::And;
    // AND starts with every row in and strikes rows out; OR starts with every row out and lets
    // them in. A single Leaf is treated as an OR with one member.
    const uint8_t pending = all ? 1 : 0;
    std::vector<uint8_t> verdict(rows.size(), pending);
    if (filter.type == FilterExpr::Type::Leaf)
        SettleBy(filter, store, rows, verdict, pending);
    else
        for (const FilterExpr& c : filter.children)
            SettleBy(c, store, rows, verdict, pending);
    size_t w = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        // Compacts in place: w never passes k, so no unread entry is overwritten. The sum works
        // because a verdict is exactly 0 or 1. The rows come out in ascending order.
        rows[w] = rows[k];
        w += verdict[k];
    }
    rows.resize(w);
    return rows;
}

// ---- sort ----

std::vector<SortKey> ParseSort(std::string_view text, const RecordStore& store) {
    Lexer lex(text, "sort");
    std::vector<SortKey> keys;
    for (;;) {
        Token field = lex.Next();
        if (field.kind == Tok::End || field.kind == Tok::Comma) {
            if (keys.empty() && field.kind == Tok::End) break;
            lex.Fail(rekSyntax, "a field name is expected", field.pos);
        }
        if (field.kind != Tok::Name && field.kind != Tok::Word)
            lex.Fail(rekSyntax, "a field name is expected", field.pos);
        std::string name(field.kind == Tok::Name ? TrimBlanks(field.text) : std::string_view(field.text));
        SortKey key;
        key.column = store.FieldIndex(name);
        if (key.column < 0) lex.Fail(rekUnknownField, "field '" + name + "' not found", field.pos);
        Token t = lex.Next();
        if (t.kind == Tok::Word) {
            if (SameText(t.text, "asc"))
                key.descending = false;
            else if (SameText(t.text, "desc"))
                key.descending = true;
            else
                lex.Fail(rekSyntax, "ASC or DESC expected after " + name + ", found '" + t.text + "'", t.pos);
            t = lex.Next();
        }
        keys.push_back(key);
        if (t.kind == Tok::End) break;
        if (t.kind != Tok::Comma) lex.Fail(rekSyntax, "',' expected after " + name, t.pos);
    }
    return keys;
}

namespace {

// Rows are sorted one key at a time, from the last key to the first, each pass stable, starting
// from storage order: equal keys then stay in storage order without the row as a last key. A key
// of a fixed width (integers, money, flags, floats, dates) becomes 64 bits whose unsigned order is
// the column's and is sorted by radix, a byte at a time, passing over the bytes all rows share;
// other keys (text through its collation key, exact numerics, binary) go through std::sort with
// the position before the pass as last key. Nulls come first ascending, last descending, in the
// order they had.

// The 64 bits of a float whose unsigned order is the float's (-0 and 0 alike; no NaN is stored).
uint64_t FloatKey(double d) {
    // -0 compares equal to 0, so this also replaces -0, whose bits would otherwise give it a
    // different key.
    if (d == 0) d = 0;
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    // Positive values get the top bit set, which puts them above the negative ones. Negative
    // values are inverted, because their bits grow with their size. So -2, -1 and 1 become
    // 3FFF..., 400F... and BFF0..., in rising order.
    return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

// The radix key of a fixed-width cell; false for a kind that has none.
bool HasRadixKey(const Column& c) {
    // Must name the same kinds as RadixKey, which gives 0 for others; a kind listed only here
    // would sort as if all its cells were equal.
    switch (c.kind) {
    case Kind::Int:
    case Kind::Currency:
    case Kind::Bool:
    case Kind::Double:
    case Kind::Date:
        return true;
    default:
        return false;
    }
}

struct RadixItem {
    uint64_t key;
    uint32_t row;
};

// Stable least-significant-digit-first radix sort by key; `scratch` is as large as `items`. Only
// the bits that differ between keys are sorted, in as few digits as cover them: date-times of one
// decade differ in their low 52 bits (4 passes, not 7 of a byte each), whole days in about 15.
void RadixSort(std::vector<RadixItem>& items, std::vector<RadixItem>& scratch) {
    const size_t n = items.size();
    if (n < 2) return;
    const uint64_t first = items[0].key;
    uint64_t differ = 0;
    for (const RadixItem& item : items)
        differ |= item.key ^ first;
    if (differ == 0) return;
    // Digits of up to 13 bits (8,192 counts, 32 KB, stay in the first-level cache); fewer for few
    // keys, whose counts would cost more than their passes save.
    const int maxDigitBits = std::clamp(static_cast<int>(std::bit_width(n)) - 4, 8, 13);
    const int low = std::countr_zero(differ);
    const int width = 64 - std::countl_zero(differ) - low;
    const int passes = (width + maxDigitBits - 1) / maxDigitBits;
    const int bits = (width + passes - 1) / passes;
    const size_t buckets = size_t{1} << bits;
    const uint64_t mask = buckets - 1;
    // All histograms in one pass.
    std::vector<uint32_t> counts(static_cast<size_t>(passes) * buckets, 0);
    for (const RadixItem& item : items) {
        uint64_t key = item.key >> low;
        for (int p = 0; p < passes; ++p, key >>= bits)
            ++counts[static_cast<size_t>(p) * buckets + (key & mask)];
    }
    scratch.resize(n);
    RadixItem* src = items.data();
    RadixItem* dst = scratch.data();
    for (int p = 0; p < passes; ++p) {
        const int shift = low + p * bits;
        uint32_t* count = &counts[static_cast<size_t>(p) * buckets];
        // A digit that all keys share orders nothing.
        if (count[(src[0].key >> shift) & mask] == n) continue;
        uint32_t offset = 0;
        for (size_t v = 0; v < buckets; ++v)
            offset += std::exchange(count[v], offset);
        for (size_t i = 0; i < n; ++i) {
            const RadixItem item = src[i];
            dst[count[(item.key >> shift) & mask]++] = item;
        }
        std::swap(src, dst);
    }
    if (src != items.data()) std::copy(src, src + n, items.data());
}

// Writes a pass's result back: the sorted items' rows, the nulls first ascending and last descending.
template <class Item>
void WriteBack(std::vector<uint32_t>& rows, const std::vector<Item>& items,
               const std::vector<uint32_t>& nulls, bool descending) {
    size_t w = descending ? 0 : nulls.size();
    for (const Item& item : items)
        rows[w++] = item.row;
    std::copy(nulls.begin(), nulls.end(),
              rows.begin() + static_cast<std::ptrdiff_t>(descending ? items.size() : 0));
}

// One stable pass by a fixed-width key: each kind's keys made in a loop of its own.
void RadixPass(std::vector<uint32_t>& rows, const Column& c, bool descending) {
    constexpr uint64_t kSign = uint64_t{1} << 63;
    const uint64_t flip = descending ? ~uint64_t{0} : 0;
    std::vector<RadixItem> items(rows.size()), scratch;
    std::vector<uint32_t> nulls;
    size_t kept = 0;
    const auto make = [&](auto keyOf) {
        for (uint32_t r : rows) {
            if (c.nulls[r] != 0)
                nulls.push_back(r);
            else
                items[kept++] = RadixItem{keyOf(r) ^ flip, r};
        }
    };
    switch (c.kind) {
    case Kind::Int:
        if (c.type == adUnsignedBigInt) {
            make([&](uint32_t r) { return static_cast<uint64_t>(c.ints[r]); });
            break;
        }
        [[fallthrough]];
    case Kind::Currency:
    case Kind::Bool:
        make([&](uint32_t r) { return static_cast<uint64_t>(c.ints[r]) ^ kSign; });
        break;
    case Kind::Double:
        make([&](uint32_t r) { return FloatKey(c.dbls[r]); });
        break;
    case Kind::Date:
        make([&](uint32_t r) { return FloatKey(DateOrder(c.dbls[r])); });
        break;
    default:
        return;
    }
    items.resize(kept);
    RadixSort(items, scratch);
    WriteBack(rows, items, nulls, descending);
}

// One stable pass by a key compared through `compare(rowA, rowB)` (negative, 0, positive).
template <class Compare>
void ComparisonPass(std::vector<uint32_t>& rows, const Column& c, bool descending, Compare&& compare) {
    struct Item {
        uint32_t row;
        uint32_t seq; // position before the pass: equal keys keep it
    };
    std::vector<Item> items;
    std::vector<uint32_t> nulls;
    items.reserve(rows.size());
    for (uint32_t r : rows) {
        if (c.nulls[r] != 0)
            nulls.push_back(r);
        else
            items.push_back(Item{r, static_cast<uint32_t>(items.size())});
    }
    std::sort(items.begin(), items.end(), [&](const Item& x, const Item& y) {
        const int r = compare(x.row, y.row);
        // Only the key's comparison is turned round for descending. The position is compared
        // upwards in both directions, which makes std::sort, not stable by itself, behave as a
        // stable sort.
        if (r != 0) return descending ? r > 0 : r < 0;
        return x.seq < y.seq;
    });
    WriteBack(rows, items, nulls, descending);
}

// One stable pass by a text column, in the collation order: one collation key per row, made once,
// held as its first eight bytes (most comparisons end there) and the rest in an arena.
void TextPass(std::vector<uint32_t>& rows, const Column& c, bool descending) {
    struct Key {
        uint64_t head; // the key's first eight bytes, big-endian, zero-padded
        size_t offset; // the rest of the key in the arena
        uint32_t length;
    };
    std::string arena;
    arena.reserve(rows.size() * 16);
    // Indexed by row number, not by position in rows, because the comparison below receives row
    // numbers. Entries of null rows stay unset and are not read, since ComparisonPass sets those
    // rows aside.
    std::vector<Key> keys(c.Size());
    for (uint32_t r : rows) {
        if (c.nulls[r] != 0) continue;
        // Positions in the arena are kept as offsets, because appending may move its storage.
        const size_t start = arena.size();
        AppendCollationKey(c.Str(r), arena);
        const size_t n = arena.size() - start;
        Key& k = keys[r];
        k.head = 0;
        // With the first byte on top, comparing the integers equals comparing the bytes in order:
        // a key of the two bytes 41 42 gives 4142000000000000 in hex. A key of 20 bytes leaves 12
        // for the tail.
        for (size_t i = 0; i < 8; ++i)
            k.head = k.head << 8 | (i < n ? static_cast<unsigned char>(arena[start + i]) : 0u);
        k.offset = start + std::min<size_t>(n, 8);
        k.length = static_cast<uint32_t>(n > 8 ? n - 8 : 0);
    }
    ComparisonPass(rows, c, descending, [&](uint32_t a, uint32_t b) {
        const Key& x = keys[a];
        const Key& y = keys[b];
        if (x.head != y.head) return x.head < y.head ? -1 : 1;
        // The tails are compared as unsigned bytes, the same order as the heads, and a tail that
        // is a prefix of the other comes first.
        const int r = std::string_view(arena.data() + x.offset, x.length)
                          .compare(std::string_view(arena.data() + y.offset, y.length));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    });
}

// Puts `rows` (distinct rows of the store) in storage order, in time linear in the store's rows.
void ToStorageOrder(std::vector<uint32_t>& rows, uint32_t storeRows) {
    // The result of FilterRows is already ascending and leaves here without the extra array.
    if (std::is_sorted(rows.begin(), rows.end())) return;
    // Marks the rows and reads the marks back in order. This is why the rows must be distinct and
    // below storeRows: a repeated row would be written once and leave old entries at the end.
    std::vector<uint8_t> present(storeRows, 0);
    for (uint32_t r : rows)
        present[r] = 1;
    size_t w = 0;
    for (uint32_t r = 0; r < storeRows; ++r)
        if (present[r]) rows[w++] = r;
}

} // namespace

void SortRows(std::vector<uint32_t>& rows, const std::vector<SortKey>& keys, const RecordStore& store) {
    // Makes the result independent of the order the rows arrive in. With no keys, storage order is
    // the whole result.
    ToStorageOrder(rows, store.rows);
    // For City, then Name descending, the Name pass runs first; the City pass then keeps the Name
    // order among rows of one city. Going from first to last would make Name the leading key.
    for (size_t i = keys.size(); i-- > 0;) {
        const Column& c = store.columns[static_cast<size_t>(keys[i].column)];
        const bool descending = keys[i].descending;
        if (HasRadixKey(c)) {
            RadixPass(rows, c, descending);
        } else if (c.kind == Kind::String) {
            TextPass(rows, c, descending);
        } else if (c.kind == Kind::Decimal) {
            // A decimal has a 128-bit mantissa and its own scale, so it does not fit a 64-bit
            // radix key.
            ComparisonPass(rows, c, descending,
                           [&](uint32_t a, uint32_t b) { return CompareDecimal(c.decs[a], c.decs[b]); });
        } else {
            // Binary cells are ordered byte by byte as unsigned values, a shorter cell before a
            // longer one that begins with it.
            ComparisonPass(rows, c, descending, [&](uint32_t a, uint32_t b) {
                const int r = c.Str(a).compare(c.Str(b));
                return r < 0 ? -1 : (r > 0 ? 1 : 0);
            });
        }
    }
}

} // namespace data_internal
