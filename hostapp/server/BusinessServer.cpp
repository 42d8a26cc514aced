// The business server's calls: parameter XML read and checked, each method's rows written as rowset
// XML (stored texts XML cannot carry repaired and logged), refusals in the user's words, clashing
// transactions run again, and the host-side queries answering the safe value on failure.
#include "BusinessServer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "data/RowsetXml.h"
#include "data/XmlWellFormed.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "Schema.h"
#include "Store.h"

namespace znserver {

using namespace std::chrono;

namespace {

// Dispatch compares these names exactly, letter case included, whereas parameter names are matched
// without regard to case.
constexpr const char* MethodList = "MOVRTANIK_MOVRTANIK_LIST";
constexpr const char* MethodView = "MOVRTANIK_MOVRTANIK_VIEW";
constexpr const char* MethodAdd = "MOVRTANIK_MOVRTANIK_ADD";
constexpr const char* MethodDel = "MOVRTANIK_MOVRTANIK_DEL";
constexpr const char* MethodNames = "GetZTMC_List_Trade";

// Periods the server generates in one add at most; a larger range is almost surely a typing error.
constexpr size_t MaxPeriodsPerAdd = 1000;
// Add compares this text with the set's stored vc_type as a whole, so a set entered under any
// other spelling of the type cannot receive periods.
constexpr const char* MoneyMarketType = "货币基金";
// Runs of a call whose transaction clashed with another desktop's, before it is refused.
constexpr int MaxAttempts = 5;

// What a method does, in the user's words, to say what failed.
std::string MethodCaption(std::string_view method) {
    if (method == MethodList) return "查询运作期";
    if (method == MethodView) return "查看运作期";
    if (method == MethodAdd) return "新增运作期";
    if (method == MethodDel) return "删除运作期";
    if (method == MethodNames) return "查询账套名称";
    if (method == znhost::MethodDictionary) return "查询字典";
    if (method == znhost::MethodDatabaseDate) return "查询数据库日期";
    if (method == znhost::MethodUserInfo) return "查询用户信息";
    if (method == znhost::MethodUserSets) return "查询用户账套";
    return "业务方法" + std::string(method);
}

// A refusal: the negative code and the text the user reads.
TCallResult Refuse(std::string text) {
    // The negative code is what marks a refusal; successful answers carry zero or more.
    return TCallResult{-1, {}, std::move(text)};
}

// An account-set number: decimal digits only (leading zeros allowed), a positive 32-bit value.
std::optional<int> ParseNumber(std::string_view text) {
    std::string t = Trim(text);
    // At most nine characters keep the value at or below 999999999, so the multiplication below
    // cannot overflow an int. "007" gives 7, while "0", "+5" and the ten-character "0000000012"
    // are refused.
    if (t.empty() || t.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value <= 0) return std::nullopt;
    return value;
}

// The order is a contract: PeriodSelect, ReadPeriodRow and the rows Add builds all rely on the
// same nine positions. A column inserted here must be inserted in each of them.
const std::vector<RecordsetField>& PeriodColumns() {
    static const std::vector<RecordsetField> columns{
        IntegerColumn("L_ZTBH"),  DateTimeColumn("D_KSRQ"),  DateTimeColumn("D_JSRQ"),
        IntegerColumn("L_PL"),    IntegerColumn("L_JSRQMS"), IntegerColumn("state"),
        TextColumn("VC_LLR", 20), TextColumn("VC_FHR", 20),  DateTimeColumn("D_LRSJ"),
    };
    return columns;
}

// The columns of PeriodColumns() in this order, for every query that returns periods.
constexpr const char* PeriodSelect =
    "SELECT l_ztbh, d_ksrq, d_jsrq, l_pl, l_jsrqms, l_state, vc_llr, vc_fhr, d_lrsj FROM period ";

// The range is judged by the calendar day, so every time of day on the last day kept still counts.
// floor also handles times before 1970: 1969-12-31 18:00 belongs to 1969-12-31, where truncation
// towards zero would give 1970-01-01.
std::optional<sys_seconds> TextToSeconds(std::string_view text) {
    std::optional<sys_seconds> value = ParseDateTime(text);
    if (!value || !InDateRange(floor<days>(*value))) return std::nullopt;
    return value;
}

// A date text as its day and the seconds of its time: the stored forms, which a list steps through
// millions of times, read in place; any other through ParseDateTime. Nothing when it is no date.
std::optional<std::pair<Day, int>> DayAndTime(std::string_view text) {
    int64_t stored;
    int time;
    if (ReadStoredForm(text, stored, time)) return std::pair{Day{days{stored}}, time};
    const std::optional<sys_seconds> value = ParseDateTime(text);
    if (!value) return std::nullopt;
    const Day day = floor<days>(*value);
    return std::pair{day, static_cast<int>((*value - day).count())};
}

// A stored day or date-time; a text that is none, or whose day lies outside the range, reads as
// null rather than as a value the data layer could not give back.
RecordsetCell DayCell(std::string_view text) {
    const std::optional<std::pair<Day, int>> value = DayAndTime(text);
    return value && InDateRange(value->first) ? RecordsetCell::Date(ToDateTime(value->first))
                                              : RecordsetCell::Null();
}

RecordsetCell DateTimeCell(std::string_view text) {
    // As ToDateTime(sys_seconds) makes it, without reckoning the day back out of the seconds.
    const std::optional<std::pair<Day, int>> value = DayAndTime(text);
    return value && InDateRange(value->first)
               ? RecordsetCell::Date(ToDateTime(value->first) + static_cast<double>(value->second) / 86400.0)
               : RecordsetCell::Null();
}

// Lets Add report the entry time by the same conversion that List and View apply to the stored
// text.
Variant DateTimeValue(std::string_view text) {
    return DateTimeCell(text).ToVariant();
}

// `text` with each character XML 1.0 cannot carry (a control character, NUL, a byte that is not
// UTF-8) replaced by U+FFFD; nothing when it can carry all of it.
std::optional<std::string> XmlRepaired(std::string_view text) {
    size_t bad = Utf8FindNonXmlChar(text);
    if (bad == std::string_view::npos) return std::nullopt;
    std::string out;
    size_t done = 0;
    while (bad != std::string_view::npos) {
        out.append(text.substr(done, bad - done));
        out += "\xEF\xBF\xBD";
        const unsigned char lead = static_cast<unsigned char>(text[bad]);
        const size_t n = Utf8CharLen(text, bad);
        // A malformed sequence goes byte by byte; a whole character XML refuses, at once.
        done = bad + (lead >= 0x80 && !Utf8IsValid(text.substr(bad, n)) ? 1 : std::max<size_t>(n, 1));
        const size_t next = Utf8FindNonXmlChar(text.substr(done));
        bad = next == std::string_view::npos ? next : done + next;
    }
    out.append(text.substr(done));
    return out;
}

// One row's values that could not be sent as stored, for the log.
struct TRowNotes {
    std::vector<std::string> notes;
    void Add(std::string note) { notes.push_back(std::move(note)); }
};

RecordsetCell IntCell(const TStoreCell& cell, const char* name, TRowNotes& notes) {
    if (cell.null) return RecordsetCell::Null();
    // The column is 32-bit in every rowset: a value beyond it would spoil the whole answer.
    if (cell.i < INT32_MIN || cell.i > INT32_MAX) {
        notes.Add(std::string(name) + " " + std::to_string(cell.i) + " is out of its range, sent as null");
        return RecordsetCell::Null();
    }
    return RecordsetCell::Int(cell.i);
}

RecordsetCell TextCell(const TStoreCell& cell, const char* name, std::string& repaired, TRowNotes& notes) {
    if (cell.null) return RecordsetCell::Null();
    std::optional<std::string> fixed = XmlRepaired(cell.text);
    if (!fixed) return RecordsetCell::Text(cell.text);
    notes.Add(std::string(name) + " '" + ForLog(cell.text) +
              "' holds characters XML cannot carry, sent with U+FFFD");
    repaired = std::move(*fixed);
    return RecordsetCell::Text(repaired);
}

// How a PeriodSelect row is read: the integers as integers, the rest as texts.
std::array<TStoreCell, 9> PeriodCells() {
    std::array<TStoreCell, 9> cells;
    for (int c : {0, 3, 4, 5})
        cells[static_cast<size_t>(c)].asInt = true;
    return cells;
}

// The columns of PeriodColumns() from a PeriodSelect row, into `row` (reused from row to row), as
// typed cells: a list of many periods makes no Variant per value. The row is read into `cells`
// (from PeriodCells(), reused) in one call. The texts are the statement's own or `repaired`'s,
// valid until it steps on. The set and the state are NOT NULL columns. A row whose start is no
// day in range cannot be addressed (the start is part of its key): false, and it is left out.
// What could not be sent as stored goes to `log` with the row's key.
bool ReadPeriodRow(const TStatement& q, std::array<TStoreCell, 9>& cells, std::array<RecordsetCell, 9>& row,
                   std::array<std::string, 2>& repaired, const std::function<void(const std::string&)>& log) {
    q.ReadRow(cells);
    // Made only for a row that is logged: a list of many periods makes no text per row.
    const auto key = [&] {
        return "account set " + std::to_string(cells[0].i) + ", period starting '" + ForLog(cells[1].text) +
               "'";
    };
    row[1] = DayCell(cells[1].text);
    if (row[1].type == RecordsetCell::Type::Null) {
        log(key() + ": the start is no day from " + DayToText(FirstDay) + " to " + DayToText(LastDay) +
            ", the period was left out");
        return false;
    }
    TRowNotes notes;
    row[0] = RecordsetCell::Int(cells[0].i);
    row[2] = DayCell(cells[2].text);
    if (row[2].type == RecordsetCell::Type::Null)
        notes.Add("D_JSRQ '" + ForLog(cells[2].text) + "' is no day in range, sent as null");
    row[3] = IntCell(cells[3], "L_PL", notes);
    row[4] = IntCell(cells[4], "L_JSRQMS", notes);
    row[5] = IntCell(cells[5], "state", notes);
    row[6] = TextCell(cells[6], "VC_LLR", repaired[0], notes);
    row[7] = TextCell(cells[7], "VC_FHR", repaired[1], notes);
    row[8] = DateTimeCell(cells[8].text);
    for (const std::string& note : notes.notes)
        log(key() + ": " + note);
    return true;
}

// The code of a successful answer is its row count. A list without periods therefore answers 0
// with an empty rowset, which is not a refusal.
TCallResult Rows(const RecordsetPtr& rs) {
    return TCallResult{rs->StoredRowCount(), WriteRowsetXml(*rs), {}};
}

} // namespace

std::string ForLog(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < 200;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = Utf8CharLen(text, i);
        if (c >= 0x80 && n > 1 && Utf8IsValid(text.substr(i, n))) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
        ++i;
    }
    return out;
}

// The root attributes of a parameter XML, by name without regard to letter case.
struct TParams {
    // Keys are kept in lower case. ParseParams lowers them when storing and Get lowers the name
    // asked for, so "FundID" finds a value that was sent as "fundid".
    std::map<std::string, std::string> values;

    std::optional<std::string> Get(std::string_view name) const {
        auto it = values.find(LowerCase(name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    // A trimmed value; empty when absent.
    std::string Text(std::string_view name) const { return Trim(Get(name).value_or(std::string())); }
};

namespace {

// The parameters, or why they do not read. A name given twice, in whatever letter case, is refused:
// which of the two was meant cannot be told.
struct TParsedParams {
    // Empty exactly when the parse failed; `error` then holds the reason.
    std::optional<TParams> params;
    std::string error;
};

TParsedParams ParseParams(std::string_view xml) {
    pugi::xml_document doc;
    // This comes before parsing because pugixml hands out names and values as zero-terminated
    // strings, in which text after a NUL would be lost unnoticed.
    if (xml.find('\0') != std::string_view::npos) return {std::nullopt, "参数XML格式错误（a NUL character）"};
    const pugi::xml_parse_result parsed =
        doc.load_buffer(xml.data(), xml.size(), kXmlCheckedParse, pugi::encoding_utf8);
    if (!parsed) return {std::nullopt, std::string("参数XML格式错误（") + parsed.description() + "）"};
    // Not well-formed though pugixml takes it (a second root, an attribute twice, an undefined entity).
    std::optional<XmlFault> fault = XmlCheckTopLevel(doc);
    pugi::xml_node root = doc.document_element();
    // Each check runs only while no fault is known, so the first one found is the one reported.
    if (!fault) fault = XmlCheckAttributes(root);
    if (!fault) fault = XmlCheckContent(root);
    if (fault) return {std::nullopt, "参数XML格式错误（" + fault->reason + "）"};
    TParams params;
    std::map<std::string, std::string> spelled; // the first spelling of each name
    for (pugi::xml_attribute a : root.attributes()) {
        std::string key = LowerCase(a.name());
        // XML itself tells FundID="1" from fundid="2", but both lower to the same key here. The
        // second emplace then fails, and the message quotes both spellings.
        auto [it, added] = spelled.emplace(key, a.name());
        if (!added) return {std::nullopt, "参数重复：" + it->second + "与" + a.name() + "是同一个参数"};
        params.values[key] = a.value();
    }
    return {std::move(params), {}};
}

// An optional date parameter: nothing when absent or empty, an error text when it does not read or
// lies outside the days the server keeps.
struct TDateParam {
    // Without a day and without an error the parameter was simply not given. Callers test `error`
    // first, because an empty day alone does not tell the two cases apart.
    std::optional<Day> day;
    std::string error;
};

std::string DateRangeText() {
    return DayToText(FirstDay) + "至" + DayToText(LastDay);
}

// `caption` is the parameter's name in the texts the user reads. With `required` set, a result
// without an error always holds a day, and View, Add and Delete dereference it on that ground.
TDateParam ReadDate(const TParams& params, std::string_view name, const char* caption, bool required) {
    std::string text = params.Text(name);
    if (text.empty()) {
        if (required) return {std::nullopt, std::string("未指定") + caption};
        return {};
    }
    std::optional<Day> day = ParseDay(text);
    if (!day) return {std::nullopt, std::string(caption) + "格式错误：" + text};
    // Tested after parsing, so a real date outside the kept days gets its own message with the
    // allowed range instead of being called malformed.
    if (!InDateRange(*day))
        return {std::nullopt, std::string(caption) + "超出日期范围（" + DateRangeText() + "）：" + text};
    return {day, {}};
}

} // namespace

TBusinessServer::TBusinessServer(const std::string& location) : TBusinessServer(OpenStore(location)) {}

void TBusinessServer::DefaultLog(const std::string& line) {
    std::fprintf(stderr, "znserver: %s\n", line.c_str());
}

std::string TBusinessServer::StoreLostText(const EStoreLost& e) {
    if (e.HasDetail()) m_log("store lost: " + ForLog(e.what()));
    return e.UserText();
}

TBusinessServer::TBusinessServer(std::unique_ptr<IStore> store) : m_store(std::move(store)) {
    ApplySchema(*m_store);
}

TBusinessServer::~TBusinessServer() = default;

// Values reach a statement through Bind and its numbered placeholders; the SQL text itself is put
// together from constants only.
TStatement TBusinessServer::Sql(std::string_view sql) {
    return TStatement(m_store->Prepare(sql));
}

TCallResult TBusinessServer::Call(int userId, std::string_view method, std::string_view paramXml) {
    // A clash with another desktop's transaction rolled this call back whole: it runs again, a few
    // times, after a short and varying pause.
    // Lock waits have one bound for the whole call, its runs again included.
    thread_local std::minstd_rand jitter{std::random_device{}()};
    TStoreLockBound bound(*m_store);
    for (int attempt = 1;; ++attempt) {
        try {
            return Dispatch(userId, method, paramXml);
        } catch (const EStoreConflict&) {
            if (m_store->LockDeadlinePassed())
                return Refuse("数据库繁忙：数据库被其他用户或程序占用，" +
                              std::to_string(kLockBound.count()) + "秒内未能完成，请稍后再试");
            if (attempt == MaxAttempts)
                return Refuse("数据库繁忙：与其他用户的操作冲突，重试" + std::to_string(MaxAttempts) +
                              "次仍未完成，请稍后再试");
            std::this_thread::sleep_for(milliseconds{5 * attempt + static_cast<int>(jitter() % 20)});
        } catch (const EStoreLost& e) {
            return Refuse(StoreLostText(e));
        } catch (const EStoreError& e) {
            return Refuse(MethodCaption(method) + "失败：" + e.what());
        } catch (const std::exception& e) {
            // Not the user's to read: the log has it, the user hears what did not happen.
            m_log(std::string(method) + " failed: " + ForLog(e.what()));
            return Refuse(MethodCaption(method) + "失败：服务器内部错误");
        }
    }
}

TCallResult TBusinessServer::Dispatch(int userId, std::string_view method, std::string_view paramXml) {
    if (!QueryUser(userId)) return Refuse("用户不存在：" + std::to_string(userId));
    TParsedParams parsed = ParseParams(paramXml);
    if (!parsed.params) return Refuse(parsed.error);
    const TParams& params = *parsed.params;
    if (method == MethodList) return List(userId, params);
    if (method == MethodView) return View(userId, params);
    if (method == MethodAdd) return Add(userId, params);
    if (method == MethodDel) return Delete(userId, params);
    if (method == MethodNames) return AccountSetNames(userId, params);
    if (method == znhost::MethodDictionary) return DictionaryCall(userId, params);
    if (method == znhost::MethodDatabaseDate) return DatabaseDateCall();
    if (method == znhost::MethodUserInfo) return UserInfoCall(userId);
    if (method == znhost::MethodUserSets) return UserSetsCall(userId);
    return Refuse("未知的业务方法：" + std::string(method));
}

// ---- host-side queries ----

namespace {

// The host asks these outside any business call: a store that fails (a lost connection above all)
// answers the safe value, no user, no rights, no sets, the local clock, and never an exception
// into the host. The next use connects again.
template <class T, class F> T Safely(T fallback, F query) {
    try {
        return query();
    } catch (const EStoreError&) {
        return fallback;
    }
}

} // namespace

std::optional<TUserInfo> TBusinessServer::FindUser(int userId) {
    return Safely<std::optional<TUserInfo>>(std::nullopt, [&] { return QueryUser(userId); });
}

// 0 means no rights, which is also what a user without a grant row for the set gets.
int TBusinessServer::BookGrant(int userId, int number) {
    return Safely(0, [&] { return QueryGrant(userId, number); });
}

// FindUser already absorbs a store failure, so an unknown user and an unreachable store both end
// as 0 here.
int TBusinessServer::FormGrant(int userId) {
    std::optional<TUserInfo> user = FindUser(userId);
    return user ? user->formGrant : 0;
}

std::vector<TAccountSet> TBusinessServer::AccountSets(int userId, std::string_view type) {
    return Safely(std::vector<TAccountSet>{}, [&] { return QuerySets(userId, type); });
}

std::vector<TDictionaryItem> TBusinessServer::Dictionary(int userId, std::string_view name) {
    return Safely(std::vector<TDictionaryItem>{}, [&] { return QueryDictionary(userId, name); });
}

sys_seconds TBusinessServer::DatabaseDate() {
    // The fallback is an argument, so the local clock is read before the query runs.
    return Safely(LocalNow(), [&] { return QueryDate(); });
}

std::optional<TUserInfo> TBusinessServer::QueryUser(int userId) {
    TStatement q = Sql("SELECT l_userid, vc_name, l_formgrant FROM app_user WHERE l_userid = $1");
    q.Bind(1, userId);
    if (!q.Step()) return std::nullopt;
    return TUserInfo{static_cast<int>(q.Int(0)), q.Text(1), static_cast<int>(q.Int(2))};
}

int TBusinessServer::QueryGrant(int userId, int number) {
    TStatement q = Sql("SELECT l_grant FROM user_grant WHERE l_userid = $1 AND l_ztbh = $2");
    q.Bind(1, userId).Bind(2, number);
    return q.Step() ? static_cast<int>(q.Int(0)) : 0;
}

std::vector<TAccountSet> TBusinessServer::QuerySets(int userId, std::string_view type) {
    // The join drops each set for which the user has no grant row. A row whose bits are all 0
    // still keeps its set in the list.
    TStatement q = Sql("SELECT a.l_ztbh, a.vc_name, a.vc_type FROM account_set a "
                       "JOIN user_grant g ON g.l_ztbh = a.l_ztbh AND g.l_userid = $1 "
                       "WHERE a.vc_type = $2 OR $2 = '' ORDER BY a.l_ztbh");
    q.Bind(1, userId).Bind(2, type);
    std::vector<TAccountSet> sets;
    while (q.Step()) {
        int number = static_cast<int>(q.Int(0));
        sets.push_back({number, std::to_string(number), q.Text(1), q.Text(2)});
    }
    return sets;
}

sys_seconds TBusinessServer::QueryDate() {
    TStatement q = Sql("SELECT vc_value FROM sys_param WHERE vc_key = 'DatabaseDate'");
    if (q.Step()) {
        // A fixed date stands still until it is changed or deleted. A stored text that does not
        // read, or whose day lies outside the range, falls through to the local clock.
        if (std::optional<sys_seconds> fixed = TextToSeconds(q.View(0))) return *fixed;
    }
    return LocalNow();
}

namespace {

enum class TDictionaryKind { UserSets, FundSets, ManagementSets, Users };

constexpr struct {
    std::string_view name;
    TDictionaryKind kind;
} Dictionaries[] = {
    {"用户账套", TDictionaryKind::UserSets},
    {"基金账套", TDictionaryKind::FundSets},
    {"管理账套", TDictionaryKind::ManagementSets},
    {"用户列表", TDictionaryKind::Users},
};

// The name must match exactly. DictionaryCall turns a miss into a refusal, while QueryDictionary
// answers it with an empty list.
std::optional<TDictionaryKind> FindDictionary(std::string_view name) {
    for (const auto& d : Dictionaries)
        if (d.name == name) return d.kind;
    return std::nullopt;
}

} // namespace

std::vector<TDictionaryItem> TBusinessServer::QueryDictionary(int userId, std::string_view name) {
    std::optional<TDictionaryKind> kind = FindDictionary(name);
    std::vector<TDictionaryItem> items;
    if (!kind) return items;
    // The user list is not narrowed by rights: `userId` plays no part in this branch.
    if (*kind == TDictionaryKind::Users) {
        TStatement q = Sql("SELECT l_userid, vc_name FROM app_user ORDER BY l_userid");
        while (q.Step())
            items.push_back({std::to_string(q.Int(0)), q.Text(1)});
        return items;
    }
    // Account sets, only those the user sees: fund sets have l_manage 0, management sets 1.
    const int lowest = *kind == TDictionaryKind::ManagementSets ? 1 : 0;
    const int highest = *kind == TDictionaryKind::FundSets ? 0 : 1;
    // One query serves three dictionaries through its bounds: 0 to 1 for the user's sets, 0 to 0
    // for fund sets and 1 to 1 for management sets.
    TStatement q = Sql("SELECT a.l_ztbh, a.vc_name FROM account_set a "
                       "JOIN user_grant g ON g.l_ztbh = a.l_ztbh AND g.l_userid = $1 "
                       "WHERE a.l_manage BETWEEN $2 AND $3 ORDER BY a.l_ztbh");
    q.Bind(1, userId).Bind(2, lowest).Bind(3, highest);
    while (q.Step())
        items.push_back({std::to_string(q.Int(0)), q.Text(1)});
    return items;
}

void TBusinessServer::SetDatabaseDate(std::optional<sys_seconds> value) {
    // No value removes the fixed date, and QueryDate goes back to the local clock.
    if (!value) {
        Sql("DELETE FROM sys_param WHERE vc_key = 'DatabaseDate'").Run();
        return;
    }
    // The upsert keeps a single row under this key, so setting the date again replaces the earlier
    // one.
    TStatement q = Sql("INSERT INTO sys_param (vc_key, vc_value) VALUES ('DatabaseDate', $1) "
                       "ON CONFLICT (vc_key) DO UPDATE SET vc_value = excluded.vc_value");
    q.Bind(1, DateTimeToRowsetText(*value)).Run();
}

// ---- administration ----

void TBusinessServer::AddUser(int id, const std::string& name, int formGrant) {
    TStatement q = Sql("INSERT INTO app_user (l_userid, vc_name, l_formgrant) VALUES ($1, $2, $3)");
    q.Bind(1, id).Bind(2, name).Bind(3, formGrant).Run();
}

void TBusinessServer::AddAccountSet(int number, const std::string& name, const std::string& type,
                                    bool management) {
    TStatement q =
        Sql("INSERT INTO account_set (l_ztbh, vc_name, vc_type, l_manage) VALUES ($1, $2, $3, $4)");
    q.Bind(1, number).Bind(2, name).Bind(3, type).Bind(4, management ? 1 : 0).Run();
}

void TBusinessServer::Grant(int userId, int number, int bits) {
    TStatement q = Sql("INSERT INTO user_grant (l_userid, l_ztbh, l_grant) VALUES ($1, $2, $3) "
                       "ON CONFLICT (l_userid, l_ztbh) DO UPDATE SET l_grant = excluded.l_grant");
    q.Bind(1, userId).Bind(2, number).Bind(3, bits).Run();
}

void TBusinessServer::AddHoliday(Day day, const std::string& name) {
    TStatement q = Sql("INSERT INTO holiday (d_date, vc_name) VALUES ($1, $2) "
                       "ON CONFLICT (d_date) DO UPDATE SET vc_name = excluded.vc_name");
    q.Bind(1, DayToText(day)).Bind(2, name).Run();
}

void TBusinessServer::StorePeriod(int number, Day start, Day end, int frequency, int state,
                                  const std::string& enteredBy, const std::string& reviewedBy) {
    // Goes straight to the insert, without Add's checks of rights, set type and date range; the
    // caller answers for the values. The entry time is the database date, as in Add.
    TStatement insert = PrepareInsert();
    InsertPeriod(insert, {number, start, end, frequency, state, enteredBy, reviewedBy},
                 DateTimeToRowsetText(QueryDate()));
}

TStatement TBusinessServer::PrepareInsert() {
    return Sql("INSERT INTO period (l_ztbh, d_ksrq, d_jsrq, l_pl, l_jsrqms, l_state, vc_llr, vc_fhr, d_lrsj) "
               "VALUES ($1, $2, $3, $4, 1, $5, $6, $7, $8)");
}

void TBusinessServer::InsertPeriod(TStatement& insert, const TNewPeriod& p, const std::string& enteredAt) {
    insert.Bind(1, p.number).Bind(2, DayToText(p.start)).Bind(3, DayToText(p.end)).Bind(4, p.frequency);
    // An empty reviewer is stored as NULL, which the reading side returns as null, matching the
    // null Add puts in its answer.
    insert.Bind(5, p.state).Bind(6, p.enteredBy).BindOrNull(7, p.reviewedBy).Bind(8, enteredAt).Run();
}

bool TBusinessServer::IsEmpty() {
    TStatement q = Sql("SELECT (SELECT COUNT(*) FROM app_user) + (SELECT COUNT(*) FROM account_set)");
    return q.Step() && q.Int(0) == 0;
}

bool TBusinessServer::SeedIfEmpty(const std::function<void(TBusinessServer&)>& seed) {
    TStoreLockBound bound(*m_store);
    return RetryClashes(*m_store, [&] {
        TStoreTransaction transaction(*m_store);
        if (!IsEmpty()) return false;
        seed(*this);
        transaction.Commit();
        return true;
    });
}

// Read from the table at each Add, so a holiday entered in between counts for the next one. A
// stored text that is no day is skipped.
TTradingCalendar TBusinessServer::Calendar() {
    TTradingCalendar calendar;
    TStatement q = Sql("SELECT d_date FROM holiday");
    while (q.Step())
        if (std::optional<Day> day = ParseDay(q.Text(0))) calendar.AddHoliday(*day);
    return calendar;
}

bool TBusinessServer::CanSee(int userId, int number) {
    // The mere existence of a grant row gives sight of a set, whatever its bits. The rights to add
    // or delete are tested separately on the bits.
    TStatement q = Sql("SELECT 1 FROM user_grant WHERE l_userid = $1 AND l_ztbh = $2");
    q.Bind(1, userId).Bind(2, number);
    return q.Step();
}

// Looks at no rights; ReadAccountSets adds that check. The code is the number written out again,
// so a set asked for as "007" appears as "7" in messages and answers.
std::optional<TAccountSet> TBusinessServer::FindAccountSet(int number) {
    TStatement q = Sql("SELECT l_ztbh, vc_name, vc_type FROM account_set WHERE l_ztbh = $1");
    q.Bind(1, number);
    if (!q.Step()) return std::nullopt;
    return TAccountSet{number, std::to_string(number), q.Text(1), q.Text(2)};
}

TBusinessServer::TAccountSetsParam TBusinessServer::ReadAccountSets(int userId, const TParams& params,
                                                                    std::string_view name, TSetsRead read) {
    const std::string text = params.Text(name);
    if (text.empty()) return {{}, "未指定账套"};
    std::vector<std::string> pieces =
        read == TSetsRead::One ? std::vector<std::string>{text} : SplitText(text, ",", sfTrim);
    TAccountSetsParam out;
    std::set<int> seen;
    for (const std::string& piece : pieces) {
        std::optional<int> number = ParseNumber(piece);
        if (!number) return {{}, "账套编号无效：" + piece};
        if (!seen.insert(*number).second) continue;
        std::optional<TAccountSet> set = FindAccountSet(*number);
        const bool visible = set && CanSee(userId, *number);
        if (!visible && read == TSetsRead::VisibleOnly) continue; // left out as if unknown
        // One text for both, so that refusals never tell which numbers exist.
        if (!visible) return {{}, "账套不存在或无权查看：" + std::to_string(*number)};
        out.sets.push_back(std::move(*set));
    }
    return out;
}

// ---- business methods ----

TCallResult TBusinessServer::List(int userId, const TParams& params) {
    TAccountSetsParam named = ReadAccountSets(userId, params, "FundID", TSetsRead::Many);
    if (!named.error.empty()) return Refuse(named.error);
    std::sort(named.sets.begin(), named.sets.end(),
              [](const TAccountSet& a, const TAccountSet& b) { return a.number < b.number; });
    TDateParam begin = ReadDate(params, "BeginDate", "开始日期", false);
    if (!begin.error.empty()) return Refuse(begin.error);
    TDateParam end = ReadDate(params, "EndDate", "结束日期", false);
    if (!end.error.empty()) return Refuse(end.error);
    if (begin.day && end.day && *begin.day > *end.day) return Refuse("开始日期不能大于结束日期");

    // Periods that overlap the date range: they end on or after its first day and start on or before
    // its last. An open end is the end of the days the server keeps, so that days compare as days.
    TStatement q = Sql(std::string(PeriodSelect) +
                       "WHERE l_ztbh = $1 AND d_jsrq >= $2 AND d_ksrq <= $3 ORDER BY d_ksrq");
    // The rows go to the answer's writer as they are stepped: a long list keeps no recordset here.
    TRowsetXmlWriter rows(PeriodColumns());
    std::array<TStoreCell, 9> cells = PeriodCells();
    std::array<RecordsetCell, 9> row;
    std::array<std::string, 2> repaired;
    for (const TAccountSet& set : named.sets) {
        q.Bind(1, set.number)
            .Bind(2, DayToText(begin.day.value_or(FirstDay)))
            .Bind(3, DayToText(end.day.value_or(LastDay)));
        while (q.Step())
            if (ReadPeriodRow(q, cells, row, repaired, m_log)) rows.AppendCells(row);
        q.Reset();
    }
    return TCallResult{rows.RowCount(), rows.Text(), {}};
}

TCallResult TBusinessServer::View(int userId, const TParams& params) {
    TAccountSetsParam named = ReadAccountSets(userId, params, "FundID", TSetsRead::One);
    if (!named.error.empty()) return Refuse(named.error);
    TDateParam begin = ReadDate(params, "BeginDate", "开始日期", true);
    if (!begin.error.empty()) return Refuse(begin.error);

    TStatement q = Sql(std::string(PeriodSelect) + "WHERE l_ztbh = $1 AND d_ksrq = $2");
    q.Bind(1, named.sets[0].number).Bind(2, DayToText(*begin.day));
    RecordsetPtr table = Recordset::Create(PeriodColumns());
    if (q.Step()) {
        std::array<TStoreCell, 9> cells = PeriodCells();
        std::array<RecordsetCell, 9> row;
        std::array<std::string, 2> repaired;
        if (ReadPeriodRow(q, cells, row, repaired, m_log)) table->AppendCells(row);
    }
    return Rows(table);
}

TCallResult TBusinessServer::Add(int userId, const TParams& params) {
    TAccountSetsParam named = ReadAccountSets(userId, params, "ztbh", TSetsRead::One);
    if (!named.error.empty()) return Refuse(named.error);
    const TAccountSet& set = named.sets[0];
    const int number = set.number;
    if ((QueryGrant(userId, number) & GrantEdit) == 0)
        return Refuse("无权在账套" + set.code + "中新增运作期");
    if (set.type != MoneyMarketType)
        return Refuse("账套" + set.code + "不是" + MoneyMarketType + "账套，不能设置短期理财运作期");

    TDateParam begin = ReadDate(params, "BeginDate", "开始日期", true);
    if (!begin.error.empty()) return Refuse(begin.error);
    TDateParam end = ReadDate(params, "EndDate", "结束日期", true);
    if (!end.error.empty()) return Refuse(end.error);
    if (*begin.day > *end.day) return Refuse("开始日期不能大于结束日期");

    std::string frequencyText = params.Text("pl");
    if (frequencyText != "1" && frequencyText != "2")
        return Refuse(frequencyText.empty() ? "未指定频率"
                                            : "频率无效：" + frequencyText + "（1：按月，2：按周）");
    int frequency = frequencyText == "1" ? 1 : 2;

    std::vector<TPeriodDates> periods = GeneratePeriods(
        *begin.day, *end.day, static_cast<TFrequency>(frequency), Calendar(), MaxPeriodsPerAdd + 1);
    if (periods.size() > MaxPeriodsPerAdd)
        return Refuse("一次最多生成" + std::to_string(MaxPeriodsPerAdd) + "个运作期，请缩小开始日期范围");
    // Starts lie between the two given days; an end can step past the last day kept.
    for (const TPeriodDates& p : periods)
        if (!InDateRange(p.end))
            return Refuse("开始日期为" + DayToText(p.start) + "的运作期将结束于" + DayToText(p.end) +
                          "，超出日期范围（" + DateRangeText() + "）");

    TStoreTransaction transaction(*m_store);
    TStatement exists = Sql("SELECT 1 FROM period WHERE l_ztbh = $1 AND d_ksrq = $2");
    for (const TPeriodDates& p : periods) {
        exists.Bind(1, number).Bind(2, DayToText(p.start));
        bool found = exists.Step();
        exists.Reset();
        if (found) return Refuse("账套" + set.code + "已有开始日期为" + DayToText(p.start) + "的运作期");
    }
    const std::string enteredBy = std::to_string(userId);
    const std::string enteredAt = DateTimeToRowsetText(QueryDate());
    TStatement insert = PrepareInsert();
    RecordsetPtr table = Recordset::Create(PeriodColumns());
    for (const TPeriodDates& p : periods) {
        // Another desktop may have stored this start since the check: the store's constraint says so.
        try {
            InsertPeriod(insert, {number, p.start, p.end, frequency, 2, enteredBy, {}}, enteredAt);
        } catch (const EStoreDuplicate&) {
            return Refuse("账套" + set.code + "已有开始日期为" + DayToText(p.start) + "的运作期");
        }
        table->AppendRow({Variant(number), Variant::FromDate(ToDateTime(p.start)),
                          Variant::FromDate(ToDateTime(p.end)), Variant(frequency), Variant(1), Variant(2),
                          Variant(enteredBy), Variant::Null(), DateTimeValue(enteredAt)});
    }
    transaction.Commit();
    return Rows(table);
}

TCallResult TBusinessServer::Delete(int userId, const TParams& params) {
    TAccountSetsParam named = ReadAccountSets(userId, params, "ztbh", TSetsRead::One);
    if (!named.error.empty()) return Refuse(named.error);
    const TAccountSet& set = named.sets[0];
    if ((QueryGrant(userId, set.number) & GrantDelete) == 0)
        return Refuse("无权删除账套" + set.code + "的运作期");
    TDateParam begin = ReadDate(params, "BeginDate", "开始日期", true);
    if (!begin.error.empty()) return Refuse(begin.error);

    TStatement q = Sql("DELETE FROM period WHERE l_ztbh = $1 AND d_ksrq = $2");
    if (q.Bind(1, set.number).Bind(2, DayToText(*begin.day)).Run() == 0)
        return Refuse("账套" + set.code + "没有开始日期为" + DayToText(*begin.day) + "的运作期");
    return TCallResult{1, {}, {}};
}

TCallResult TBusinessServer::AccountSetNames(int userId, const TParams& params) {
    TAccountSetsParam named = ReadAccountSets(userId, params, "ZTBH", TSetsRead::VisibleOnly);
    if (!named.error.empty()) return Refuse(named.error);
    RecordsetPtr table = Recordset::Create({IntegerColumn("l_ztbh"), TextColumn("vc_code", 20),
                                            TextColumn("vc_name", 100), TextColumn("vc_type", 20)});
    for (const TAccountSet& s : named.sets)
        table->AppendRow({Variant(s.number), Variant(s.code),
                          Variant(SendableText(s.number, "vc_name", s.name)),
                          Variant(SendableText(s.number, "vc_type", s.type))});
    return Rows(table);
}

std::string TBusinessServer::SendableText(int key, const char* column, const std::string& text) {
    std::optional<std::string> fixed = XmlRepaired(text);
    if (!fixed) return text;
    m_log("row " + std::to_string(key) + ": " + column + " '" + ForLog(text) +
          "' holds characters XML cannot carry, sent with U+FFFD");
    return *fixed;
}

void TBusinessServer::SetLog(std::function<void(const std::string&)> log) {
    m_log = log ? std::move(log) : DefaultLog;
}

TCallResult TBusinessServer::DictionaryCall(int userId, const TParams& params) {
    std::string name = params.Text("name");
    if (!FindDictionary(name)) return Refuse("字典不存在：" + name);
    RecordsetPtr table = Recordset::Create({TextColumn("VC_VALUE", 50), TextColumn("VC_TEXT", 200)});
    for (const TDictionaryItem& item : QueryDictionary(userId, name))
        table->AppendRow(
            {Variant(item.value), Variant(SendableText(StrToIntDef(item.value, 0), "VC_TEXT", item.text))});
    return Rows(table);
}

TCallResult TBusinessServer::DatabaseDateCall() {
    // The reply has one row with one column, D_DATE; the host's GetDatabaseDate looks the value up
    // by that name in the first row.
    RecordsetPtr table = Recordset::Create({DateTimeColumn("D_DATE")});
    table->AppendRow({Variant::FromDate(ToDateTime(QueryDate()))});
    return Rows(table);
}

TCallResult TBusinessServer::UserInfoCall(int userId) {
    std::optional<TUserInfo> user = QueryUser(userId);
    RecordsetPtr table = Recordset::Create(
        {IntegerColumn("L_USERID"), TextColumn("VC_NAME", 100), IntegerColumn("L_FORMGRANT")});
    table->AppendRow({Variant(user->id), Variant(SendableText(user->id, "VC_NAME", user->name)),
                      Variant(user->formGrant)});
    return Rows(table);
}

TCallResult TBusinessServer::UserSetsCall(int userId) {
    RecordsetPtr table = Recordset::Create({IntegerColumn("L_ZTBH"), TextColumn("VC_NAME", 100),
                                            TextColumn("VC_TYPE", 20), IntegerColumn("L_GRANT")});
    for (const TAccountSet& s : QuerySets(userId, ""))
        table->AppendRow({Variant(s.number), Variant(SendableText(s.number, "VC_NAME", s.name)),
                          Variant(SendableText(s.number, "VC_TYPE", s.type)),
                          Variant(QueryGrant(userId, s.number))});
    return Rows(table);
}

} // namespace znserver
