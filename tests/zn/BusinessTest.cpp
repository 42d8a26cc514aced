// BussinessMethod through the host (results, failures, a throwing or missing transport, scripted
// replies), the fake host itself, the message box's flags, and XmlToRecordSet.
#include <gtest/gtest.h>

#include <stdexcept>

#include "data/RowsetXml.h"
#include "zn/Business.h"
#include "zn/FakeHost.h"
#include "zn/MsgBox.h"

TEST(ZnBussinessMethod, ForwardsMethodAndParametersAndReturnsTheResultXml) {
    TFakeHostServices host;
    host.ScriptSuccess("M_LIST", "<xml>rows</xml>");
    Variant result;
    // The error starts with text in it, so the check for an empty string below shows that a
    // successful call clears it instead of leaving it alone.
    std::string error = "left over";
    EXPECT_EQ(BussinessMethod("M_LIST", "<Params a=\"1\"/>", result, error), 0);
    EXPECT_EQ(result.ToString(), "<xml>rows</xml>");
    EXPECT_EQ(error, "");
    ASSERT_EQ(host.Calls.size(), 1u);
    EXPECT_EQ(host.Calls[0].Method, "M_LIST");
    EXPECT_EQ(host.Calls[0].ParamXml, "<Params a=\"1\"/>");
}

TEST(ZnBussinessMethod, AFailedCallIsNegativeWithTheServersTextAndNoResult) {
    TFakeHostServices host;
    host.ScriptFailure("M_DEL", "记录已复核，不能删除", -3);
    // The result starts with a value, so the IsEmpty check shows that a failure wipes it.
    // Otherwise a caller could take an earlier reply for this one's.
    Variant result = Variant("stale");
    std::string error;
    EXPECT_EQ(BussinessMethod("M_DEL", "<Params/>", result, error), -3);
    EXPECT_EQ(error, "记录已复核，不能删除");
    EXPECT_TRUE(result.IsEmpty());
}

TEST(ZnBussinessMethod, AThrowingTransportBecomesAFailureNamingTheMethodAndTheCause) {
    TFakeHostServices host;
    host.ScriptThrow("M_VIEW", "connection reset");
    Variant result;
    std::string error;
    // This starts at 0, the status of success, so the check for a negative status passes only if
    // the call returned one and did not throw.
    int status = 0;
    EXPECT_NO_THROW(status = BussinessMethod("M_VIEW", "<Params/>", result, error));
    EXPECT_LT(status, 0);
    EXPECT_NE(error.find("M_VIEW"), std::string::npos);
    EXPECT_NE(error.find("connection reset"), std::string::npos);
    EXPECT_TRUE(result.IsEmpty());
}

TEST(ZnBussinessMethod, WithoutATransportItFailsWithAClearText) {
    // Precondition: no fake host is installed. One left over from another test would take the
    // call, and the test would prove nothing.
    ASSERT_EQ(HostServices(), nullptr);
    Variant result;
    std::string error;
    EXPECT_LT(BussinessMethod("M_LIST", "<Params/>", result, error), 0);
    EXPECT_NE(error.find("M_LIST"), std::string::npos);
    EXPECT_TRUE(result.IsEmpty());
}

TEST(ZnBussinessMethod, ScriptedRepliesAreUsedInOrderAndTheLastRepeats) {
    TFakeHostServices host;
    // Two replies are queued under one method name. The first call takes the success, the second
    // the failure, and the third finds nothing further and gets the failure again: 0, -1, -1. The
    // -1 is the status of a ScriptFailure given no number.
    host.ScriptSuccess("M", "<a/>");
    host.ScriptFailure("M", "second");
    Variant r;
    std::string e;
    EXPECT_EQ(BussinessMethod("M", "", r, e), 0);
    EXPECT_EQ(BussinessMethod("M", "", r, e), -1);
    EXPECT_EQ(BussinessMethod("M", "", r, e), -1);
    EXPECT_EQ(e, "second");
    EXPECT_EQ(host.CallsOf("M").size(), 3u);
}

TEST(ZnFakeHost, RestoresThePreviousServicesWhenItGoes) {
    // Creating a fake host installs it as HostServices(), and destroying it puts back the one that
    // was there before. Nested hosts must therefore go in the reverse order of their creation,
    // which the inner block ensures.
    TFakeHostServices outer;
    {
        TFakeHostServices inner;
        EXPECT_EQ(HostServices(), &inner);
    }
    EXPECT_EQ(HostServices(), &outer);
}

// One row of the table below: raw flags and what decoding them must give. An escapeResult of 0
// means that no button answers Escape, as in a box with just Yes and No.
struct BoxCase {
    int flags;
    std::vector<int> buttons;
    TMsgBoxIcon icon;
    int defaultResult;
    int escapeResult;
};

TEST(ZnMsgBox, DecodesTheWindowsFlagsTheModuleUses) {
    // The flags are sums. 289 is 0x100 + 0x20 + 0x1: second button as default, question icon, OK
    // and Cancel, so the default is Cancel. 0x201 asks for the third button of two, and the
    // default falls back to the first, OK.
    const BoxCase cases[] = {
        {48, {znmb::IdOK}, TMsgBoxIcon::Warning, znmb::IdOK, znmb::IdOK},
        {16, {znmb::IdOK}, TMsgBoxIcon::Stop, znmb::IdOK, znmb::IdOK},
        {289, {znmb::IdOK, znmb::IdCancel}, TMsgBoxIcon::Question, znmb::IdCancel, znmb::IdCancel},
        {0x24, {znmb::IdYes, znmb::IdNo}, TMsgBoxIcon::Question, znmb::IdYes, 0},
        {0x201,
         {znmb::IdOK, znmb::IdCancel},
         TMsgBoxIcon::None,
         znmb::IdOK,
         znmb::IdCancel}, // no third button
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.flags);
        const TMsgBoxStyle s = DecodeMsgBoxFlags(c.flags);
        EXPECT_EQ(s.Buttons, c.buttons);
        EXPECT_EQ(s.Icon, c.icon);
        EXPECT_EQ(s.DefaultResult(), c.defaultResult);
        EXPECT_EQ(s.EscapeResult, c.escapeResult);
    }
}

TEST(ZnMsgBox, GoesThroughTheHostWhichRecordsAndAnswersFromItsScript) {
    TFakeHostServices host;
    host.AnswerBoxes({znmb::IdOK});
    EXPECT_EQ(znMsgBox("请确认是否删除当前所选的记录？", "确认删除", 289), 1);
    EXPECT_EQ(znMsgBox("again", "确认删除", 289), 2); // script used up: the default button, Cancel
    ASSERT_EQ(host.Boxes.size(), 2u);
    EXPECT_EQ(host.Boxes[0].Text, "请确认是否删除当前所选的记录？");
    EXPECT_EQ(host.Boxes[0].Caption, "确认删除");
    EXPECT_EQ(host.Boxes[0].Flags, 289);
    // An answer given by default is recorded just like a scripted one.
    EXPECT_EQ(host.Boxes[1].Answer, 2);
}

TEST(ZnMsgBox, WithoutAHostAConfirmationIsDeclined) {
    ASSERT_EQ(HostServices(), nullptr);
    // The answers match the flags' default buttons: Cancel (2) for 289, and OK (1) for 48, which
    // has no other button.
    EXPECT_EQ(znMsgBox("q", "c", 289), 2);
    EXPECT_EQ(znMsgBox("w", "c", 48), 1);
}

TEST(ZnXmlToRecordSet, ReadsTheResultRowsetAndLeavesNoRecordsetForNoData) {
    // The two names are stored in different case, and each is read back below in the opposite one,
    // so the lookup has to ignore case.
    RecordsetField book;
    book.name = "L_ZTBH";
    book.type = adInteger;
    RecordsetField name;
    name.name = "vc_name";
    name.type = adVarWChar;
    RecordsetPtr source = Recordset::Create({book, name});
    // Quotes, an ampersand and angle brackets all have a meaning in XML, so this text survives the
    // round trip only if writing escapes them and reading restores them.
    source->AppendRow({Variant(1), Variant("货币基金 \"A\" & <B>")});
    const std::string xml = WriteRowsetXml(*source);

    RecordsetPtr rs;
    XmlToRecordSet(xml, rs);
    ASSERT_TRUE(rs);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Value("VC_NAME").ToString(), "货币基金 \"A\" & <B>");
    EXPECT_EQ(rs->Value("l_ztbh").ToInt(), 1);

    // A refused text leaves the rows the caller had.
    const RecordsetPtr kept = rs;
    EXPECT_THROW(XmlToRecordSet("<xml><broken", rs), ERowsetError);
    EXPECT_EQ(rs, kept);

    // An empty text is no error, unlike a broken one. It stands for no data, and rs becomes null
    // so that the caller does not go on with earlier rows.
    XmlToRecordSet("", rs);
    EXPECT_FALSE(rs);
}
