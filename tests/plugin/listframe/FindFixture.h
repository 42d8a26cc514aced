#pragma once
// The list frame with its find action on and the filter-condition dialog worked by simulated input:
// Ctrl+F opens the dialog, a handler plays the user in it. The host's settings file is a real file
// in a folder of the test's own.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "dialogs/BaseListFrame_Select.h"
#include "ListFrameFixture.h"
#include "vcl/CurrEdit.h"
#include "zn/Calendar.h"
#include "zn/ComboBoxValue.h"
#include "zn/IniFile.h"

namespace lftest {

// The offered fields of SetUpPeriodColumns, by their position in the field choosers.
enum TOffered { kZtbh = 0, kStart = 1, kEnd = 2, kName = 3 };

struct FindTest : ListFrameTest {
    std::filesystem::path folder;
    std::string iniFile;

    void SetUp() override {
        ListFrameTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("zn-find-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        iniFile = (folder / "host.ini").string();
        host.IniFile = iniFile;
        SetUpPeriodColumns();
        rows = Periods(6);
        const char* names[] = {"Alpha", "beta", "Alpine", "ALPS", "Alps", "Gamma"};
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].name = names[i];
        frame->RefreshData();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The settings file with a few lines in it, so that it exists.
    void CreateIni() {
        TznIniFile ini(iniFile);
        ini.WriteString("Other", "Kept", "yes");
    }
    std::string FileText() const {
        std::ifstream in(iniFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Ctrl+F on the list; `work` plays the user in the dialog. False when no dialog came.
    bool Find(const std::function<void(TSelectForm&)>& work) {
        vcltest::RunIdle();
        bool shown = false;
        vcltest::QueueModalHandler([&](TCustomForm& f) {
            shown = true;
            auto* dlg = dynamic_cast<TSelectForm*>(&f);
            ASSERT_NE(dlg, nullptr);
            work(*dlg);
        });
        vcltest::PressKey('F', ssCtrl);
        vcltest::ProcessMessages();
        return shown;
    }

    // The user picks item `index` of a drop-down list: opens it, walks to the item, takes it.
    static void Pick(TCustomComboBox* combo, int index) {
        vcltest::Click(combo);
        ASSERT_TRUE(combo->DroppedDown());
        vcltest::PressKey(VK_HOME);
        for (int i = 0; i < index; ++i)
            vcltest::PressKey(VK_DOWN);
        vcltest::PressKey(VK_RETURN);
        ASSERT_FALSE(combo->DroppedDown());
        ASSERT_EQ(combo->ItemIndex(), index);
    }
    // The user picks the item with this caption.
    static void PickText(TCustomComboBox* combo, const std::string& item) {
        const int index = combo->Items().IndexOf(item);
        ASSERT_GE(index, 0) << item;
        Pick(combo, index);
    }
    // The user clicks into an editor, selects its text and types over it.
    static void TypeInto(TControl* editor, const std::string& text) {
        vcltest::Click(editor);
        vcltest::PressKey(VK_HOME);
        vcltest::PressKey(VK_END, ssShift);
        vcltest::Type(text);
    }
    static void ClearDateBox(TznpDateTimePicker* picker) {
        const TRect box = picker->CheckBoxRect();
        vcltest::Click(picker, (box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2);
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        const Recordset& rs = *ado->Recordset();
        const int field = rs.FieldIndex("VC_NAME");
        for (int i = 0; i < rs.RecordCount(); ++i)
            out.push_back(rs.TextAt(i, field));
        return out;
    }
};

} // namespace lftest
