#pragma once
// The operating-period module on a headless application with recording fake host services: a
// scripted server answering the list call with operating periods, the host's dictionary of
// account sets, and a parameter callback whose answer a test sets.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/HostRowsets.h"
#include "listframe/ListFrameFixture.h"
#include "rtl/DynLib.h"
#include "zn/XMLOperator.h"

namespace modtest {

using lftest::Day;
using lftest::Key;
using lftest::Period;
using zntest::DateXml;
using zntest::DictionaryXml;

// A one-column rowset of account-set names, as "GetZTMC_List_Trade" answers.
inline std::string BookNameXml(const std::vector<Variant>& names) {
    RecordsetField f;
    f.name = "vc_name";
    f.definedSize = 100;
    RecordsetPtr rs = Recordset::Create({f});
    for (const Variant& n : names)
        rs->AppendRow({n});
    return WriteRowsetXml(*rs);
}

// Parameter XML as a chooser and two pickers would give it.
inline std::string ParamsFor(const std::string& fundID, TDateTime begin, TDateTime end) {
    TXMLOperator xml("<param/>");
    xml.SetElement("", {"FundID"}, {Variant(fundID)}, "", 0);
    xml.SetElement("", {"BeginDate"}, {Variant::FromDate(begin)}, "", 0);
    xml.SetElement("", {"EndDate"}, {Variant::FromDate(end)}, "", 0);
    return xml.XMLDoc.xml();
}

// What the parameter callback answers, and how often it was asked with what.
struct TCallbackScript {
    bool Accept{true};
    std::string Xml;
    std::vector<std::string> Given; // the texts it was handed
};

inline bool ScriptedParams(intptr_t userData, std::string& paramXml) {
    auto* script = reinterpret_cast<TCallbackScript*>(userData);
    script->Given.push_back(paramXml);
    if (!script->Accept) return false;
    paramXml = script->Xml;
    return true;
}

// The server of the tests: the list call answers `rows` (or `listReply` when set), each delete
// call takes the next of `deleteReplies` (success when they run out), the name lookup answers
// `bookNameReply`, and the host's dictionary of account sets holds the three sets.
struct ModuleTest : ::testing::Test {
    vcltest::TTestApplication app;
    TFakeHostServices host;
    lftest::TTestColourBlock colours;
    std::string savedFolder = HostLibraryFolder();
    std::vector<Period> rows = lftest::Periods(5);
    std::optional<TBusinessReply> listReply;
    std::deque<TBusinessReply> deleteReplies;
    TBusinessReply bookNameReply{0, BookNameXml({Variant("稳盈货币")}), {}};
    TDateTime databaseDate = EncodeDate(2011, 12, 10);

    ModuleTest() {
        SetHostLibraryFolder(ZN_HOSTAPP_DIR);
        host.Books = {
            {1, "稳盈货币", "货币基金", 7}, {2, "添利货币", "货币基金", 7}, {3, "增利货币", "货币基金", 7}};
        host.OnBusiness = [this](const std::string& method, const std::string&) { return Answer(method); };
    }
    ~ModuleTest() override { SetHostLibraryFolder(savedFolder); }

    TBusinessReply Answer(const std::string& method) {
        if (method == "MOVRTANIK_MOVRTANIK_LIST")
            return listReply ? *listReply : TBusinessReply{0, lftest::PeriodXml(rows), {}};
        if (method == "MOVRTANIK_MOVRTANIK_DEL") {
            if (deleteReplies.empty()) return {0, {}, {}};
            TBusinessReply r = deleteReplies.front();
            deleteReplies.pop_front();
            return r;
        }
        if (method == "GetZTMC_List_Trade") return bookNameReply;
        if (method == "GetDictionary")
            return {0, DictionaryXml({{"1", "稳盈货币"}, {"2", "添利货币"}, {"3", "增利货币"}}), {}};
        if (method == "GetDatabaseDate") return {0, DateXml(databaseDate), {}};
        return {-1, {}, "unscripted " + method};
    }
};

} // namespace modtest
