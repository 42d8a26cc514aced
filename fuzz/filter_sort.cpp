// Filter and sort texts (and a value to locate) on a small recordset of every common column type.
// A text from outside is applied, or refused with ERecordsetError leaving the previous filter,
// order and position as they were. An input that starts with byte 1 instead builds a condition,
// an order and a search from its bytes; each is checked against a small reference evaluator that
// holds the same rows as plain values: the rows kept are exactly those where the condition holds,
// the order is a permutation of them ordered by the keys, and a search finds the first match or
// proves there is none.
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "data/DataErrors.h"
#include "data/Recordset.h"
#include "FuzzBytes.h"
#include "FuzzCheck.h"
#include "rtl/Collation.h"
#include "rtl/DateTime.h"

namespace {

RecordsetField Column(const char* name, int type, int size = 0, int precision = 0, int scale = 0) {
    RecordsetField f;
    f.name = name;
    f.type = type;
    f.definedSize = size;
    f.precision = precision;
    f.numericScale = scale;
    return f;
}

// ---- the rows, as the reference holds them

// A calendar reading compared field by field, independent of the day-number encoding.
struct TStamp {
    // The defaulted comparison goes through the members in the order they are declared, so they
    // must stay from the largest unit to the smallest; n is the minute.
    int y, m, d, h, n;
    auto operator<=>(const TStamp&) const = default;
};
// The day number is signed, but the fraction counts the time of day forward whatever the sign, so
// before day zero the time is subtracted. For 1899-12-29 12:00 the day is -1 and the time 0.5,
// giving -1.5; adding would give -0.5, which reads as noon of 1899-12-30.
TDateTime ToDateTime(const TStamp& s) {
    const TDateTime day = EncodeDate(s.y, s.m, s.d), time = EncodeTime(s.h, s.n, 0, 0);
    return day < 0 ? day - time : day + time;
}

// Exact numbers are held as units of 1/10000, which every exact value here is a whole number of.
using TScaled = __int128;

// An empty optional stands for a null cell, which is distinct from an empty text or a zero.
struct TRefRow {
    int id; // storage order and identity
    std::optional<std::string> name;
    std::optional<TStamp> date;
    std::optional<double> x;
    std::optional<int64_t> money; // Currency units of 1/10000
    std::optional<bool> flag;
    std::optional<TScaled> number; // NUMERIC(19,4) in 1/10000
};

// Ids must run from 1 in array order without gaps, because RowOf finds a row by id - 1 and ties in
// a sort are settled by id. The values sit on edges: each column but ID has a null, names differ
// only by case, X holds both 0.0 and -0.0, and one name contains a literal "*". In the last column
// 1234500 stands for 123.45.
const TRefRow kRows[] = {
    {1, "Apple", TStamp{2011, 12, 1, 0, 0}, 1.5, 15000, true, 1234500},
    {2, "banana", TStamp{1899, 12, 29, 12, 0}, -2.0, {}, false, {}},
    {3, "张三", {}, {}, -1, {}, -10000},
    {4, "", TStamp{9999, 12, 31, 0, 0}, 1e300, 0, true, 0},
    {5, {}, TStamp{1, 1, 1, 0, 0}, 0.0, INT64_MAX, false, 9999999999999999},
    {6, "apple", TStamp{2011, 12, 1, 8, 30}, 1.5, 15000, true, 15000},
    {7, "BANANA", TStamp{2011, 12, 31, 0, 0}, 2.0, 20000, false, 20000},
    {8, "a*b", TStamp{2011, 11, 30, 0, 0}, -0.0, -20000, true, -15000},
};
constexpr int kRowCount = static_cast<int>(std::size(kRows));

// The order has to match kColNames and the columns made in Sample, since these numbers index both.
// The search in CheckBuilt draws from the first three, so ID, NAME and D must stay in front.
enum TCol { cId, cName, cDate, cX, cMoney, cFlag, cNumber, cColCount };
const char* const kColNames[] = {"ID", "NAME", "D", "X", "M", "B", "N"};

// Builds a fresh recordset from kRows for each input, so no filter, order or position carries over
// from an earlier run. Rows are appended in array order, which makes storage order the same as id
// order.
RecordsetPtr Sample() {
    RecordsetPtr rs = Recordset::Create({Column("ID", adInteger, 4), Column("NAME", adVarWChar, 40),
                                         Column("D", adDBTimeStamp, 16), Column("X", adDouble, 8),
                                         Column("M", adCurrency, 8), Column("B", adBoolean, 2),
                                         Column("N", adNumeric, 19, 18, 4)});
    const Variant null = Variant::Null();
    for (const TRefRow& r : kRows)
        rs->AppendRow({r.id, r.name ? Variant(*r.name) : null,
                       r.date ? Variant::FromDate(ToDateTime(*r.date)) : null, r.x ? Variant(*r.x) : null,
                       r.money ? Variant(Currency{*r.money}) : null, r.flag ? Variant(*r.flag) : null,
                       r.number ? Variant(Decimal{*r.number, 4}) : null});
    rs->MoveFirst();
    return rs;
}

// ---- constants a condition may compare with: the text written and the value it stands for

struct TNumberConst {
    const char* text;
    // Compared with ID, M and N, so that exact columns never go through floating point.
    TScaled scaled;
    // Compared with X alone, as a double against a double.
    double d;
};
const TNumberConst kNumbers[] = {{"0", 0, 0.0},          {"1", 10000, 1.0},           {"1.5", 15000, 1.5},
                                 {"-1", -10000, -1.0},   {"2", 20000, 2.0},           {"3", 30000, 3.0},
                                 {"-0.0001", -1, -1e-4}, {"123.45", 1234500, 123.45}, {"$1.5", 15000, 1.5},
                                 {"8", 80000, 8.0}};
const char* const kTexts[] = {"apple", "Apple", "BANANA", "张三", "a*b", "a", "b", "zz", "APPLE "};
const char* const kPatterns[] = {"a*", "%an%", "*", "b%", "%三", "A%B", "*PLE", "%", "a*b"};
// Every constant is midnight of its day, so a row with a time of day is later than its date: row
// 6, at 8:30 on 2011-12-01, satisfies "> #2011-12-01#" and not "=". The last entry writes the same
// day as a quoted text.
const struct {
    const char* text;
    TStamp stamp;
} kDates[] = {{"#2011-12-01#", {2011, 12, 1, 0, 0}},  {"#1899-12-29#", {1899, 12, 29, 0, 0}},
              {"#1899-12-30#", {1899, 12, 30, 0, 0}}, {"#9999-12-31#", {9999, 12, 31, 0, 0}},
              {"#0001-01-01#", {1, 1, 1, 0, 0}},      {"#2011-12-31#", {2011, 12, 31, 0, 0}},
              {"'2011-12-01'", {2011, 12, 1, 0, 0}}};

// True and false must alternate, starting with true: CondHoldsRef takes an even index as true.
const char* const kFlags[] = {"true", "false", "1", "0"};

// The values index kOpTexts, so both lists change together. The six plain comparisons come first
// because MakeCond limits the key column to them by count. IsNull and NotNull are written with the
// signs of Eq and Ne, and ValueText supplies the word NULL after them.
enum class TOp { Lt, Gt, Le, Ge, Ne, Eq, Like, IsNull, NotNull };
const char* const kOpTexts[] = {" < ", " > ", " <= ", " >= ", " <> ", " = ", " LIKE ", " = ", " <> "};

struct TCond {
    int col{0};
    TOp op{TOp::Eq};
    size_t value{0}; // index into the constants of the column's kind
};

// A leaf uses only cond; a group uses only isAnd and kids, and MakeNode gives it two or three
// kids.
struct TNode {
    bool leaf{true};
    bool isAnd{false};
    TCond cond;
    std::vector<TNode> kids;
};

// Turns a three-way result into the truth of a comparison; only the sign of cmp counts. The
// default branch serves Eq, as CondHoldsRef settles LIKE and the null tests before calling here.
int Holds(TOp op, int cmp) {
    switch (op) {
    case TOp::Lt:
        return cmp < 0;
    case TOp::Gt:
        return cmp > 0;
    case TOp::Le:
        return cmp <= 0;
    case TOp::Ge:
        return cmp >= 0;
    case TOp::Ne:
        return cmp != 0;
    default:
        return cmp == 0;
    }
}

// Needs only "<" of the type. For doubles this makes -0.0 and 0.0 equal, since neither is less
// than the other.
template <class T> int Compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// "*" and "%" stand for any run; everything else for itself. Both sides are folded already.
bool LikeRef(std::string_view text, std::string_view pattern) {
    // The pattern must cover the whole text, so once it is used up any text left over is a
    // mismatch.
    if (pattern.empty()) return text.empty();
    if (pattern[0] == '*' || pattern[0] == '%') {
        // Tries every tail, the empty one included, so a wildcard may also stand for nothing. For
        // "banana" and "%an%" the first wildcard takes "b", "an" matches, and the last one takes
        // "ana".
        for (size_t i = 0; i <= text.size(); ++i)
            if (LikeRef(text.substr(i), pattern.substr(1))) return true;
        return false;
    }
    return !text.empty() && text[0] == pattern[0] && LikeRef(text.substr(1), pattern.substr(1));
}

TCond MakeCond(TFuzzBytes& in) {
    TCond c;
    c.col = static_cast<int>(in.Pick(cColCount));
    const size_t opPick = in.Pick(c.col == cId ? 6 : 9); // the key is never null
    c.op = static_cast<TOp>(opPick);
    // This has to happen before the value is drawn, because LIKE indexes kPatterns and other text
    // comparisons index kTexts.
    if (c.op == TOp::Like && c.col != cName) c.op = TOp::Eq; // LIKE needs a text field
    // A value is drawn for the null tests too, although neither ValueText nor CondHoldsRef reads
    // it for them.
    switch (c.col) {
    case cName:
        c.value = in.Pick(c.op == TOp::Like ? std::size(kPatterns) : std::size(kTexts));
        break;
    case cDate:
        c.value = in.Pick(std::size(kDates));
        break;
    case cFlag:
        c.value = in.Pick(4);
        break;
    default:
        c.value = in.Pick(std::size(kNumbers));
        break;
    }
    return c;
}

TNode MakeNode(TFuzzBytes& in, int depth) {
    TNode node;
    const uint8_t b = in.Next();
    // The depth limit ends the recursion: the root is at depth 0 and everything at depth 3 is a
    // leaf, so with at most three kids per group a tree has no more than 27 conditions.
    if (depth >= 3 || b % 3 == 0) {
        node.cond = MakeCond(in);
        return node;
    }
    node.leaf = false;
    // One byte decides the whole shape. Its remainder by 3 gives leaf, AND or OR, and the next
    // part gives the number of kids: 4 leaves 1, so AND, and 4 / 3 % 2 is 1, so three kids.
    node.isAnd = b % 3 == 1;
    const int kids = 2 + b / 3 % 2;
    for (int i = 0; i < kids; ++i)
        node.kids.push_back(MakeNode(in, depth + 1));
    return node;
}

std::string FieldText(int col, bool brackets) {
    return brackets ? std::string("[") + kColNames[col] + "]" : kColNames[col];
}

std::string ValueText(const TCond& c) {
    if (c.op == TOp::IsNull || c.op == TOp::NotNull) return "NULL";
    switch (c.col) {
    case cName:
        return std::string("'") + (c.op == TOp::Like ? kPatterns[c.value] : kTexts[c.value]) + "'";
    case cDate:
        return kDates[c.value].text;
    case cFlag:
        return kFlags[c.value];
    default:
        return kNumbers[c.value].text;
    }
}

// Writes the tree as filter text. Each nested group is put in parentheses, so the text keeps the
// tree's grouping without leaning on the precedence of AND over OR, as in "(ID < 1 AND X = 2) OR M
// > 3".
std::string Render(const TNode& node, bool brackets) {
    if (node.leaf)
        return FieldText(node.cond.col, brackets) + kOpTexts[static_cast<int>(node.cond.op)] +
               ValueText(node.cond);
    std::string out;
    for (const TNode& kid : node.kids) {
        if (!out.empty()) out += node.isAnd ? " AND " : " OR ";
        out += kid.leaf ? Render(kid, brackets) : "(" + Render(kid, brackets) + ")";
    }
    return out;
}

// Evaluates one condition on the plain values. Nulls are settled first, which is what allows the
// optionals to be dereferenced below.
bool CondHoldsRef(const TCond& c, const TRefRow& r) {
    bool null = false;
    switch (c.col) {
    case cName:
        null = !r.name;
        break;
    case cDate:
        null = !r.date;
        break;
    case cX:
        null = !r.x;
        break;
    case cMoney:
        null = !r.money;
        break;
    case cFlag:
        null = !r.flag;
        break;
    case cNumber:
        null = !r.number;
        break;
    default:
        break;
    }
    if (c.op == TOp::IsNull) return null;
    if (c.op == TOp::NotNull) return !null;
    // This covers "<>" as well: "M <> 1" does not keep row 2, whose M is null.
    if (null) return false; // a null satisfies no comparison
    switch (c.col) {
    case cId:
        // The id is scaled to the unit of the constants, so 8 becomes 80000 and equals "8", while
        // "1.5" at 15000 falls between ids 1 and 2.
        return Holds(c.op, Compare<TScaled>(TScaled(r.id) * 10000, kNumbers[c.value].scaled));
    case cX:
        return Holds(c.op, Compare(*r.x, kNumbers[c.value].d));
    case cMoney:
        return Holds(c.op, Compare<TScaled>(*r.money, kNumbers[c.value].scaled));
    case cNumber:
        return Holds(c.op, Compare<TScaled>(*r.number, kNumbers[c.value].scaled));
    case cDate:
        return Holds(c.op, Compare(*r.date, kDates[c.value].stamp));
    case cFlag:
        return Holds(c.op, Compare<int>(*r.flag, c.value % 2 == 0)); // true, false, 1, 0
    case cName:
        if (c.op == TOp::Like) return LikeRef(FoldCase(*r.name), FoldCase(kPatterns[c.value]));
        // Equality is decided on case-folded text, while the ordering operators below go by
        // collation. Any nonzero number will do for "different", as Eq and Ne only test against
        // zero.
        if (c.op == TOp::Eq || c.op == TOp::Ne)
            return Holds(c.op, FoldCase(*r.name) == FoldCase(kTexts[c.value]) ? 0 : 1);
        return Holds(c.op, CollateText(*r.name, kTexts[c.value]));
    }
    return false;
}

bool HoldsRef(const TNode& node, const TRefRow& r) {
    if (node.leaf) return CondHoldsRef(node.cond, r);
    // AND stops at the first kid that fails and OR at the first that holds. If none stops the
    // loop, AND is true and OR is false.
    for (const TNode& kid : node.kids)
        if (HoldsRef(kid, r) == !node.isAnd) return !node.isAnd;
    return node.isAnd;
}

// One sort key's comparison of two rows: nulls first ascending, the values by their kind.
int CompareByColumn(int col, const TRefRow& a, const TRefRow& b) {
    auto cmp = [](const auto& x, const auto& y) {
        // A missing value counts as 0 and a present one as 1, so a null comes first, and two nulls
        // are equal and leave the decision to the next key.
        if (!x || !y) return Compare<int>(x.has_value(), y.has_value());
        return Compare(*x, *y);
    };
    switch (col) {
    case cId:
        return Compare(a.id, b.id);
    case cName:
        if (!a.name || !b.name) return Compare<int>(a.name.has_value(), b.name.has_value());
        return std::clamp(CollateText(*a.name, *b.name), -1, 1);
    case cDate:
        return cmp(a.date, b.date);
    case cX:
        return cmp(a.x, b.x);
    case cMoney:
        return cmp(a.money, b.money);
    case cFlag:
        return cmp(a.flag, b.flag);
    default:
        return cmp(a.number, b.number);
    }
}

// Lists the ids in view order, so one vector shows both which rows are kept and how they are
// ordered.
std::vector<int> IdsInView(const Recordset& rs) {
    std::vector<int> ids;
    for (int pos = 0; pos < rs.RecordCount(); ++pos)
        ids.push_back(rs.ValueAt(pos, cId).ToInt());
    return ids;
}

const TRefRow& RowOf(int id) {
    return kRows[id - 1];
}

// The first two both mean ascending; CheckBuilt takes only index 2 as descending.
const char* const kDirections[] = {"", " ASC", " DESC"};

// The bytes are used up in a fixed order: condition, brackets, sort keys, search. Each stage
// builds on the one before, as the filter stays set while sorting and both stay set while
// locating.
void CheckBuilt(std::string_view data) {
    TFuzzBytes in{data};
    const TNode tree = MakeNode(in, 0);
    const std::string filter = Render(tree, in.Next() % 2);
    RecordsetPtr rs = Sample();
    try {
        rs->SetFilter(filter);
    } catch (const ERecordsetError& e) {
        FUZZ_CHECK(false, "a well-formed filter is refused: " + filter + ": " + e.what());
    }
    // Collected in storage order, hence with ascending ids. That is what the unsorted view must
    // show, and also what the sorted view must give once its ids are put in ascending order.
    std::vector<int> expected;
    for (const TRefRow& r : kRows)
        if (HoldsRef(tree, r)) expected.push_back(r.id);
    FUZZ_CHECK(IdsInView(*rs) == expected, "the rows kept by " + filter + " are not those where it holds");

    // Up to three keys; the view then holds the same rows, ordered by them, ties in storage order.
    struct TKey {
        int col;
        bool desc;
    };
    std::vector<TKey> keys;
    std::string sort;
    for (size_t k = 0, count = 1 + in.Pick(3); k < count; ++k) {
        const uint8_t b = in.Next();
        // One byte gives both column and direction: 15 % 7 is 1, NAME, and 15 / 7 % 3 is 2,
        // descending. A column may come up twice; the later key then never decides anything.
        const TKey key{static_cast<int>(b % cColCount), b / cColCount % 3 == 2};
        keys.push_back(key);
        sort += (sort.empty() ? "" : ", ") + std::string(kColNames[key.col]) + kDirections[b / cColCount % 3];
    }
    try {
        rs->SetSort(sort);
    } catch (const ERecordsetError& e) {
        FUZZ_CHECK(false, "a well-formed sort is refused: " + sort + ": " + e.what());
    }
    const std::vector<int> sorted = IdsInView(*rs);
    std::vector<int> same = sorted;
    std::sort(same.begin(), same.end());
    FUZZ_CHECK(same == expected, "sorting by " + sort + " changed the rows of " + filter);
    // Ties fall back to ascending id even under a descending key: sorted by X DESC, rows 1 and 6
    // both hold 1.5 and row 1 still comes first.
    auto before = [&](int a, int b) {
        for (const TKey& key : keys) {
            const int c = CompareByColumn(key.col, RowOf(a), RowOf(b));
            if (c != 0) return key.desc ? c > 0 : c < 0;
        }
        return a < b;
    };
    // Neighbours are enough, because the order is transitive. A view of one row or none passes.
    for (size_t i = 1; i < sorted.size(); ++i)
        FUZZ_CHECK(before(sorted[i - 1], sorted[i]), "sorting by " + sort + " put ID " +
                                                         std::to_string(sorted[i - 1]) + " before " +
                                                         std::to_string(sorted[i]));

    // A search by one field lands on the first record of the view that matches, or finds none.
    const int col = static_cast<int>(in.Pick(3)); // ID, NAME or D
    // The two low bits are the options, the next part makes one search in five groups look for
    // null, and pick / 20 chooses the value. With 45 the search ignores case, is not partial, is
    // not for null, and takes index 2, which for NAME is "BANANA".
    const uint8_t pick = in.Next();
    RecordsetFindOptions options;
    options.caseInsensitive = pick & 1;
    options.partialKey = pick & 2;
    Variant value;
    std::function<bool(const TRefRow&)> matches;
    if (pick / 4 % 5 == 0) {
        value = Variant::Null();
        matches = [col](const TRefRow& r) { return col == cName ? !r.name : col == cDate ? !r.date : false; };
    } else if (col == cId) {
        // Ids 0 and 9 belong to no row, so these searches must find nothing.
        const int id = pick / 20 % 10;
        value = Variant(id);
        matches = [id](const TRefRow& r) { return r.id == id; };
    } else if (col == cName) {
        const std::string text = kTexts[pick / 20 % std::size(kTexts)];
        value = Variant(text);
        matches = [text, options](const TRefRow& r) {
            if (!r.name) return false;
            const std::string a = options.caseInsensitive ? FoldCase(*r.name) : *r.name;
            const std::string b = options.caseInsensitive ? FoldCase(text) : text;
            // A partial key matches the start of the text. A name shorter than the key compares
            // unequal, as compare then takes only the characters there are.
            return options.partialKey ? a.compare(0, b.size(), b) == 0 : a == b;
        };
    } else {
        const TStamp stamp = kDates[pick / 20 % std::size(kDates)].stamp;
        value = Variant::FromDate(ToDateTime(stamp));
        matches = [stamp](const TRefRow& r) { return r.date && *r.date == stamp; };
    }
    const std::string what = std::string("locating ") + kColNames[col] + " = " + value.ToString() + " in " +
                             filter + " by " + sort;
    bool found = false;
    try {
        found = rs->Locate(kColNames[col], value, options);
    } catch (const ERecordsetError& e) {
        FUZZ_CHECK(false, what + " threw " + e.what());
    }
    // Searches the sorted view and not kRows, since the first match depends on the order in force.
    const auto first = std::find_if(sorted.begin(), sorted.end(), [&](int id) { return matches(RowOf(id)); });
    FUZZ_CHECK(found == (first != sorted.end()), what + (found ? " found a record" : " found none"));
    // The position counts from 1 and the index from 0.
    if (found)
        FUZZ_CHECK(rs->AbsolutePosition() == static_cast<int>(first - sorted.begin()) + 1,
                   what + " did not land on the first match");
}

struct TState {
    std::string filter, sort;
    int count, position;
    bool operator==(const TState&) const = default;
};
TState StateOf(const Recordset& rs) {
    return {rs.Filter(), rs.Sort(), rs.RecordCount(), rs.AbsolutePosition()};
}

// Runs one operation that may be refused. Only ERecordsetError counts as a refusal, and then the
// state must equal the one taken just before; any other standard exception fails the check. An
// operation that succeeds is not judged here, and its effect stays for the next call.
template <class F> void RefusedLeavesTheState(Recordset& rs, const char* what, const F& apply) {
    const TState before = StateOf(rs);
    try {
        apply();
    } catch (const ERecordsetError&) {
        FUZZ_CHECK(StateOf(rs) == before, std::string("a refused ") + what + " changed the recordset");
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, std::string(what) + " threw " + e.what());
    }
}

} // namespace

// Input: byte 1 and the bytes of a condition, an order and a search; or the filter text, "\n", the
// sort text, "\n", the fields to locate by, "\n", the value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0 && data[0] == 1) {
        CheckBuilt(FuzzText(data + 1, size - 1));
        return 0;
    }
    std::string_view rest = FuzzText(data, size);
    const std::string_view filter = TakeLine(rest);
    const std::string_view sort = TakeLine(rest);
    const std::string_view fields = TakeLine(rest);
    RecordsetPtr rs = Sample();
    // Starts from a filter that hides a row, so a refused filter has something to preserve: losing
    // it would bring the count from 7 back to 8.
    rs->SetFilter("ID > 1");
    RefusedLeavesTheState(*rs, "filter", [&] { rs->SetFilter(filter); });
    RefusedLeavesTheState(*rs, "sort", [&] { rs->SetSort(sort); });
    FUZZ_CHECK(rs->RecordCount() >= 0 && rs->RecordCount() <= kRowCount, "a filter invented rows");
    // Every record the filter and order leave can be read.
    NoOtherException("reading the rows", [&] {
        for (int pos = 0; pos < rs->RecordCount(); ++pos)
            for (int f = 0; f < rs->FieldCount(); ++f)
                (void)rs->TextAt(pos, f);
    });
    // The value is whatever follows the third line, passed as text whichever fields are named.
    const Variant value{std::string(rest)};
    RefusedLeavesTheState(*rs, "locate", [&] {
        if (rs->Locate(fields, value)) FUZZ_CHECK(!rs->Eof() && !rs->Bof(), "a found record is not current");
    });
    RefusedLeavesTheState(*rs, "case-insensitive locate", [&] { rs->Locate(fields, value, {true}); });
    return 0;
}
