// Every business method of the server with parameter XML from outside, on a fresh in-memory
// database with the demo data: a call answers or refuses with a text, never throws, and what it
// answers is a rowset the module can read.
#include <chrono>
#include <string>

#include "BusinessServer.h"
#include "data/DataErrors.h"
#include "data/RowsetXml.h"
#include "FuzzCheck.h"

namespace {
const char* const kMethods[] = {"MOVRTANIK_MOVRTANIK_LIST", "MOVRTANIK_MOVRTANIK_VIEW",
                                "MOVRTANIK_MOVRTANIK_ADD",  "MOVRTANIK_MOVRTANIK_DEL",
                                "GetZTMC_List_Trade",       "GetDictionary",
                                "GetDatabaseDate",          "NO_SUCH_METHOD"};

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
    NoOtherException(method, [&] { CheckAnswer(server.Call(user, method, params), method); });
    // The store is still whole: the list of a known account set still answers.
    NoOtherException("the list afterwards", [&] {
        CheckAnswer(server.Call(1, "MOVRTANIK_MOVRTANIK_LIST",
                                "<Params FundID=\"1\" BeginDate=\"2011-01-01\" EndDate=\"2012-12-31\"/>"),
                    "the list afterwards");
    });
    return 0;
}
