// Every business method of the server with parameter XML from outside, on a fresh in-memory
// database with the demo data: a call answers or refuses with a text, never throws, and what it
// answers is a rowset the module can read. Its effect on the store is checked against the periods
// the administrator lists before and after it: a refused or read-only call and any call of a user
// without the rights to change periods change nothing; an accepted add stores exactly the periods
// it answers; an accepted delete removes exactly one period.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "BusinessServer.h"
#include "data/DataErrors.h"
#include "data/RowsetXml.h"
#include "FuzzCheck.h"

namespace {
const char* const kMethods[] = {"MOVRTANIK_MOVRTANIK_LIST", "MOVRTANIK_MOVRTANIK_VIEW",
                                "MOVRTANIK_MOVRTANIK_ADD",  "MOVRTANIK_MOVRTANIK_DEL",
                                "GetZTMC_List_Trade",       "GetDictionary",
                                "GetDatabaseDate",          "NO_SUCH_METHOD"};

// The methods that only read.
bool ReadsOnly(std::string_view method) {
    return method != "MOVRTANIK_MOVRTANIK_ADD" && method != "MOVRTANIK_MOVRTANIK_DEL";
}

// The demo's users who may add or delete periods (the administrator and 张敏).
bool MayChangePeriods(int user) {
    return user == 1 || user == 2;
}

// Every stored period as the administrator lists it, one text a row, sorted: the store's state.
std::vector<std::string> RowTexts(const RecordsetPtr& rs) {
    std::vector<std::string> rows;
    if (!rs) return rows;
    for (int pos = 0; pos < rs->RecordCount(); ++pos) {
        std::string row;
        for (int f = 0; f < rs->FieldCount(); ++f)
            row += rs->TextAt(pos, f) + "|";
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> Periods(znserver::TBusinessServer& server) {
    std::vector<std::string> all;
    for (const char* set : {"1", "2", "3", "4", "90"}) {
        const znserver::TCallResult r =
            server.Call(1, "MOVRTANIK_MOVRTANIK_LIST", std::string("<Params FundID=\"") + set + "\"/>");
        if (r.Failed()) {
            all.push_back(std::string("refused ") + set + ": " + r.error);
            continue;
        }
        for (std::string& row : RowTexts(ReadRowsetXml(r.xml)))
            all.push_back(std::move(row));
    }
    std::sort(all.begin(), all.end());
    return all;
}

void CheckAnswer(const znserver::TCallResult& r, const std::string& what) {
    if (r.Failed()) {
        FUZZ_CHECK(!r.error.empty(), what + " refused without a reason");
        return;
    }
    if (r.xml.empty()) return;
    try {
        (void)ReadRowsetXml(r.xml);
    } catch (const ERowsetError& e) {
        FUZZ_CHECK(false, what + " answered what the module cannot read: " + e.what());
    }
}
} // namespace

// Input: the method's number, the user's number, then the parameter XML.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const char* method = kMethods[data[0] % std::size(kMethods)];
    const int user = data[1] % 6; // the demo's users and two that do not exist
    const std::string params(FuzzText(data + 2, size - 2));
    using namespace std::chrono;
    znserver::TBusinessServer server(":memory:");
    znserver::SeedDemoData(server, sys_days{year{2011} / December / 10}, true);
    const std::vector<std::string> before = Periods(server);
    znserver::TCallResult r;
    NoOtherException(method, [&] {
        r = server.Call(user, method, params);
        CheckAnswer(r, method);
    });
    const std::vector<std::string> after = Periods(server);
    if (r.Failed() || ReadsOnly(method) || !MayChangePeriods(user)) {
        FUZZ_CHECK(after == before, std::string(method) + (r.Failed() ? ", refused," : "") + " by user " +
                                        std::to_string(user) + " changed the stored periods");
    } else if (std::string_view(method) == "MOVRTANIK_MOVRTANIK_ADD") {
        std::vector<std::string> expected = before;
        for (std::string& row : RowTexts(ReadRowsetXml(r.xml)))
            expected.push_back(std::move(row));
        std::sort(expected.begin(), expected.end());
        FUZZ_CHECK(after == expected, "an add stored other periods than it answered");
    } else {
        std::vector<std::string> removed;
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                            std::back_inserter(removed));
        FUZZ_CHECK(after.size() + 1 == before.size() && removed.size() == 1,
                   "a delete removed " + std::to_string(before.size() - after.size()) + " periods");
    }
    // The store is still whole: the list of a known account set still answers.
    NoOtherException("the list afterwards", [&] {
        CheckAnswer(server.Call(1, "MOVRTANIK_MOVRTANIK_LIST",
                                "<Params FundID=\"1\" BeginDate=\"2011-01-01\" EndDate=\"2012-12-31\"/>"),
                    "the list afterwards");
    });
    return 0;
}
