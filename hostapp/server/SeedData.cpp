// The demo's data: three money-market account sets with monthly and weekly operating periods around
// today, a bond fund and a management account set that the module's chooser leaves out, four users
// with different rights, and the fixed-date statutory holidays.
#include "BusinessServer.h"

namespace znserver {

using namespace std::chrono;

void SeedDemoData(TBusinessServer& server, Day today, bool fixDate) {
    if (fixDate) server.SetDatabaseDate(sys_seconds{today} + hours{9} + minutes{30});

    server.AddAccountSet(1, "稳盈货币市场基金", "货币基金");
    server.AddAccountSet(2, "安鑫现金增利货币基金", "货币基金");
    server.AddAccountSet(3, "聚利天天理财货币基金", "货币基金");
    server.AddAccountSet(4, "恒信纯债债券基金", "债券基金");
    server.AddAccountSet(90, "公司自有资金", "自有资金", true);

    server.AddUser(1, "系统管理员", GrantEdit | GrantDelete | GrantReview);
    server.AddUser(2, "张敏", GrantEdit | GrantDelete);
    server.AddUser(3, "李强", GrantReview);
    server.AddUser(4, "王芳", 0);
    for (int set : {1, 2, 3, 4, 90})
        server.Grant(1, set, GrantEdit | GrantDelete | GrantReview);
    for (int set : {1, 2, 3}) {
        server.Grant(2, set, GrantEdit | GrantDelete);
        server.Grant(3, set, GrantReview);
    }
    server.Grant(4, 3, 0); // may look, not touch

    year_month_day ymd{today};
    for (int y :
         {static_cast<int>(ymd.year()) - 1, static_cast<int>(ymd.year()), static_cast<int>(ymd.year()) + 1}) {
        server.AddHoliday(year{y} / January / 1, "元旦");
        server.AddHoliday(year{y} / May / 1, "劳动节");
        for (unsigned d = 1; d <= 3; ++d)
            server.AddHoliday(year{y} / October / day{d}, "国庆节");
    }
    TTradingCalendar calendar = server.Calendar();

    // Periods that ended before today were reviewed by 李强; the rest wait for review.
    auto store = [&](int set, const std::vector<TPeriodDates>& periods, int frequency,
                     const std::string& enteredBy) {
        for (const TPeriodDates& p : periods) {
            bool past = p.end < today;
            server.StorePeriod(set, p.start, p.end, frequency, past ? 1 : 2, enteredBy, past ? "3" : "");
        }
    };
    Day monthStart{ymd.year() / ymd.month() / 1};
    store(1,
          GeneratePeriods(AddMonths(monthStart, -5), AddMonths(monthStart, 1), TFrequency::Monthly, calendar),
          1, "2");
    Day mid{ymd.year() / ymd.month() / 15};
    store(2, GeneratePeriods(AddMonths(mid, -3), AddMonths(mid, 1), TFrequency::Monthly, calendar), 1, "2");
    Day monday = today - (weekday{today} - Monday);
    store(3, GeneratePeriods(monday - weeks{6}, monday + weeks{2}, TFrequency::Weekly, calendar), 2, "1");
}

void SeedDemoPasswords(TBusinessServer& server) {
    for (const TDemoLogin& login : DemoLogins)
        server.StorePassword(login.userId, login.password);
}

} // namespace znserver
