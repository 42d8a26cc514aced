// The toolkit's folder chooser, worked through simulated input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "render/Snapshot.h"
#include "TestOutput.h"
#include "vcl/TestDriver.h"
#include "zn/FakeHost.h"
#include "zn/FolderForm.h"

namespace fs = std::filesystem;
using namespace vcltest;

namespace {

// Returns a copy of the items, so a listing taken in one folder can be compared after the form has
// moved on to another.
std::vector<std::string> Listed(const TznFolderForm& form) {
    return form.lstFolders->Items().ToVector();
}

// Double clicks the list's item called `name`.
void DblClickItem(TznFolderForm& form, const std::string& name) {
    const int index = form.lstFolders->Items().IndexOf(name);
    // ASSERT_GE returns from this helper alone: with a missing name no click is made, the failure
    // is recorded and the calling handler goes on.
    ASSERT_GE(index, 0) << name;
    const TRect r = form.lstFolders->ItemRect(index);
    DblClick(form.lstFolders, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// Gives each test its own tree with export as the start folder. Members are built before SetUp
// runs and destroyed in reverse order, so the fake host goes before the application.
class ZnFolderForm : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder per test: ctest runs them side by side.
        root = FreshTestDir(std::string("folder-form-") +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // create_directories makes export itself on the way. 2026 has a child so the walk can go
        // two levels deep; .hidden and the file below exist to be missing from the listing.
        for (const char* sub : {"export/2026/一月", "export/2025", "export/.hidden", "export/报表"})
            fs::create_directories(root / sub);
        std::ofstream(root / "export" / "notes.txt") << "a file is no folder";
        start = (root / "export").string();
    }

    TTestApplication app;
    TFakeHostServices host; // records the message boxes
    fs::path root;
    std::string start;
};

} // namespace

// The handler is queued first because ChooseToolkitFolder runs the modal loop and returns once the
// handler has ended it. The walk goes from export to 2026, to 一月, up twice, then into 报表, which is
// the folder answered.
TEST_F(ZnFolderForm, ShowsTheFileAndTheSubFoldersAndWalksInAndOut) {
    std::vector<std::string> seenAtStart, seenInside, seenAfterEnter, seenAfterUp;
    QueueModalHandler([&](TCustomForm& f) {
        auto& form = dynamic_cast<TznFolderForm&>(f);
        EXPECT_EQ(form.Name(), "znFolderForm");
        EXPECT_EQ(form.Caption(), "导出到Excel文件");
        EXPECT_EQ(form.lblFileName->Caption(), "短期理财运作期.xlsx");
        EXPECT_EQ(form.edtFolder->Text(), start);
        seenAtStart = Listed(form);
        std::string error;
        EXPECT_TRUE(SnapshotToPng(form, (ZnTestRoot() / "folder-form.png").string(), &error)) << error;

        DblClickItem(form, "2026");
        EXPECT_EQ(form.edtFolder->Text(), (root / "export" / "2026").string());
        seenInside = Listed(form);
        // Enter on a chosen item goes in rather than answering.
        Click(form.lstFolders, 4, form.lstFolders->ItemRect(1).Top + 4);
        PressKey(VK_RETURN);
        // mrNone means the dialog is still open: Enter was used up by the list and did not press
        // OK.
        EXPECT_EQ(form.ModalResult(), mrNone);
        seenAfterEnter = Listed(form);
        EXPECT_EQ(form.edtFolder->Text(), (root / "export" / "2026" / "一月").string());
        // Two steps up, since the form stands in export/2026/一月: the first leads to 2026, the
        // second to export.
        DblClickItem(form, "..");
        DblClickItem(form, "..");
        seenAfterUp = Listed(form);
        // A double click below the items goes nowhere, even with an item chosen.
        Click(form.lstFolders, 4, form.lstFolders->ItemRect(1).Top + 4);
        // Item 1, 2025, is selected at this point. A form that acted on the selection instead of
        // the mouse position would enter it, and the edit would no longer show the start folder.
        DblClick(form.lstFolders, 4, form.lstFolders->Height() - 6);
        EXPECT_EQ(form.edtFolder->Text(), start);
        DblClickItem(form, "报表");
        Click(form.btnOK);
    });
    EXPECT_EQ(ChooseToolkitFolder("导出到Excel文件", "短期理财运作期.xlsx", start),
              (root / "export" / "报表").string());
    EXPECT_EQ(seenAtStart,
              (std::vector<std::string>{"..", "2025", "2026", "报表"})); // no file, no hidden folder
    EXPECT_EQ(seenInside, (std::vector<std::string>{"..", "一月"}));
    EXPECT_EQ(seenAfterEnter, (std::vector<std::string>{".."}));
    // Coming back up must rebuild the same list in the same order as at the start.
    EXPECT_EQ(seenAfterUp, seenAtStart);
    EXPECT_TRUE(host.Boxes.empty());
}

TEST_F(ZnFolderForm, CancelAndEscapeDeclineAndEnterInTheEditAnswers) {
    // Each row holds one way to end the dialog and the answer expected, given relative to root;
    // nullopt stands for a declined dialog. Enter answers export because the edit still holds the
    // start folder.
    const struct {
        const char* how;
        std::function<void(TznFolderForm&)> act;
        std::optional<std::string> answer;
    } cases[] = {
        {"Cancel", [](TznFolderForm& f) { Click(f.btnCancel); }, std::nullopt},
        {"Escape in the list",
         [](TznFolderForm& f) {
             // The click moves the focus to the list, so Escape is pressed there. The rows without
             // a click rely on the edit having the focus when the form opens.
             Click(f.lstFolders, 4, 4);
             PressKey(VK_ESCAPE);
         },
         std::nullopt},
        {"Escape in the edit", [](TznFolderForm&) { PressKey(VK_ESCAPE); }, std::nullopt},
        {"closing the window", [](TznFolderForm& f) { f.Close(); }, std::nullopt},
        {"Enter in the edit", [](TznFolderForm&) { PressKey(VK_RETURN); }, "export"},
    };
    for (const auto& c : cases) {
        QueueModalHandler([&](TCustomForm& f) { c.act(dynamic_cast<TznFolderForm&>(f)); });
        const std::optional<std::string> chosen = ChooseToolkitFolder("导出", "a.xlsx", start);
        EXPECT_EQ(chosen, c.answer ? std::optional<std::string>((root / *c.answer).string()) : std::nullopt)
            << c.how;
    }
}

TEST_F(ZnFolderForm, OkMakesAMissingFolderOrSaysWhyItCannot) {
    const struct {
        const char* typed;
        std::optional<std::string> made; // below the root; nullopt: refused
        // Read for refused rows alone, so the null in the accepted rows is not passed to find.
        const char* reason;
    } cases[] = {
        {"新建/月报/", "export/新建/月报", nullptr},        // relative: from the start folder
        {"../other", "other", nullptr},                     // a user's own choice may leave it
        {"notes.txt/sub", std::nullopt, "Not a directory"}, // a file stands in the way
        {"notes.txt", std::nullopt, "Not a directory"},
        {"   ", std::nullopt, "请输入要保存到的文件夹。"},
    };
    for (const auto& c : cases) {
        // The host lives through the whole loop, so boxes of an earlier row would spoil the count
        // of exactly one below.
        host.Boxes.clear();
        bool stayedOpen = false;
        QueueModalHandler([&](TCustomForm& f) {
            auto& form = dynamic_cast<TznFolderForm&>(f);
            form.edtFolder->SetText(c.typed);
            Click(form.btnOK);
            // A refused folder leaves the result at mrNone. The handler must then press Cancel
            // itself to let the modal call return.
            stayedOpen = form.ModalResult() == mrNone;
            if (stayedOpen) Click(form.btnCancel);
        });
        const std::optional<std::string> chosen = ChooseToolkitFolder("导出到Excel文件", "a.xlsx", start);
        if (c.made) {
            // The answer comes back tidied: 新建/月报/ loses its trailing slash, and ../other typed
            // from export becomes root/other with no dots left in it.
            EXPECT_EQ(chosen, (root / *c.made).string()) << c.typed;
            EXPECT_TRUE(fs::is_directory(root / *c.made)) << c.typed;
            EXPECT_TRUE(host.Boxes.empty()) << c.typed;
        } else {
            EXPECT_EQ(chosen, std::nullopt) << c.typed;
            EXPECT_TRUE(stayedOpen) << c.typed;
            // ASSERT rather than EXPECT, because Boxes[0] is read next and must exist.
            ASSERT_EQ(host.Boxes.size(), 1u) << c.typed;
            EXPECT_EQ(host.Boxes[0].Caption, "导出到Excel文件");
            EXPECT_NE(host.Boxes[0].Text.find(c.reason), std::string::npos) << host.Boxes[0].Text;
        }
    }
}

TEST_F(ZnFolderForm, AFolderThatIsNotThereOffersOnlyTheWayUpAndTheRootNone) {
    QueueModalHandler([&](TCustomForm& f) {
        auto& form = dynamic_cast<TznFolderForm&>(f);
        // Setting the text is enough to refresh the list; no key or click is needed before it is
        // read.
        form.edtFolder->SetText((root / "missing" / "deeper").string());
        EXPECT_EQ(Listed(form), std::vector<std::string>{".."});
        DblClickItem(form, "..");
        // Going up drops the last name from the path, even though missing does not exist either.
        EXPECT_EQ(form.edtFolder->Text(), (root / "missing").string());
        form.edtFolder->SetText("/");
        EXPECT_FALSE(Listed(form).empty());
        // IndexOf gives -1 for a name not in the list: the root has no parent to offer.
        EXPECT_EQ(form.lstFolders->Items().IndexOf(".."), -1);
        Click(form.btnCancel);
    });
    EXPECT_EQ(ChooseToolkitFolder("导出", "a.xlsx", start), std::nullopt);
}
