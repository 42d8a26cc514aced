/*
 * Builds a fixed 560 x 400 dialog whose controls have known places, captions and states, so that
 * tests can compare pixels and sizes with exact expectations. The form's constructor does the work
 * through Place, which creates and positions a control, and then gives the control its content.
 * The form owns the controls even where their parent is a group box or the button panel, and their
 * coordinates count from that parent. FormRect turns such a place back into form coordinates, the
 * ones in which a snapshot is read.
 */
#pragma once
// A classic dialog holding one of each kind of control the toolkit has, used by the snapshot and
// window tests.
#include "vcl/BasicCtrls.h"
#include "vcl/Buttons.h"
#include "vcl/CurrEdit.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/Mask.h"
#include "vcl/StdCtrls.h"

namespace rt {

// C needs a constructor taking its owner. The owner frees the control, so callers keep the
// returned pointer only to look at it. An empty name leaves the control unnamed; any other must
// differ from the names of the owner's other components, letter case ignored.
template <class C>
C* Place(TComponent* owner, TWinControl* parent, int l, int t, int w, int h, const std::string& name = {}) {
    C* c = new C(owner);
    if (!name.empty()) c->SetName(name);
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
}

class TSampleForm : public TForm {
public:
    explicit TSampleForm(TComponent* owner) : TForm(owner) {
        SetCaption("短期理财运作期");
        SetBounds(100, 100, 560, 400);
        SetFontName("宋体");
        SetFontHeight(-12);

        lblFund = Place<TLabel>(this, this, 12, 15, 60, 12, "lblFund");
        lblFund->SetCaption("＊账套(&Z)：");
        edFund = Place<TEdit>(this, this, 90, 11, 170, 21, "edFund");
        edFund->SetText("001 测试账套");
        cbFreq = Place<TComboBox>(this, this, 330, 11, 130, 21, "cbFreq");
        cbFreq->Items().Add("1: 按月");
        cbFreq->Items().Add("2: 按周");
        cbFreq->SetItemIndex(0);

        grpRule = Place<TGroupBox>(this, this, 12, 44, 250, 150, "grpRule");
        grpRule->SetCaption("运作期规则");
        chkReview = Place<TCheckBox>(this, grpRule, 12, 22, 120, 17, "chkReview");
        chkReview->SetCaption("已复核");
        chkReview->SetChecked(true);
        chkOff = Place<TCheckBox>(this, grpRule, 12, 44, 120, 17, "chkOff");
        chkOff->SetCaption("未复核");
        rbMonth = Place<TRadioButton>(this, grpRule, 12, 70, 100, 17, "rbMonth");
        rbMonth->SetCaption("按月");
        rbMonth->SetChecked(true);
        // Shares grpRule with rbMonth, so the two form one choice. It stays unchosen to give the
        // snapshot test a button without a dot.
        rbWeek = Place<TRadioButton>(this, grpRule, 120, 70, 100, 17, "rbWeek");
        rbWeek->SetCaption("按周");
        memo = Place<TMemo>(this, grpRule, 12, 96, 226, 42, "memo");
        memo->Lines().Add("遇节假日顺延至下一交易日");
        memo->Lines().Add("第二行");

        rgMode = Place<TRadioGroup>(this, this, 280, 44, 180, 80, "rgMode");
        rgMode->SetCaption("结束日期方式");
        rgMode->Items().push_back("顺延");
        rgMode->Items().push_back("提前");
        rgMode->SetItemIndex(0);
        lbItems = Place<TListBox>(this, this, 280, 132, 180, 62, "lbItems");
        lbItems->Items().Add("短期理财一号");
        lbItems->Items().Add("短期理财二号");
        lbItems->Items().Add("短期理财三号");
        // Index 1 is the second row; a selection must exist because the snapshot test counts
        // highlighted pixels in the list.
        lbItems->SetItemIndex(1);

        img = Place<TImage>(this, this, 480, 44, 48, 48, "img");
        img->Picture().Assign(StockGlyph(TStockGlyph::Excel, 48, 48));
        lblAmount = Place<TLabel>(this, this, 12, 225, 60, 12, "lblAmount");
        lblAmount->SetCaption("金额：");
        edAmount = Place<TCurrencyEdit>(this, this, 90, 221, 120, 21, "edAmount");
        edAmount->SetValue(1234567.5);
        lblDate = Place<TLabel>(this, this, 230, 225, 60, 12, "lblDate");
        lblDate->SetCaption("开始日期：");
        edDate = Place<TMaskEdit>(this, this, 300, 221, 100, 21, "edDate");
        // The mask comes before the text it governs. Its middle field, 1, keeps the literal
        // hyphens as part of the text, which is why the date below is written with them.
        edDate->SetEditMask("9999-99-99;1;_");
        edDate->SetText("2024-01-31");
        bevel = Place<TBevel>(this, this, 12, 206, 536, 2, "bevel");
        bevel->SetShape(bsTopLine);

        // Reaches from 340 to 400, the bottom edge of the form. The buttons below are placed
        // relative to this panel.
        pnlButtons = Place<TPanel>(this, this, 0, 340, 560, 60, "pnlButtons");
        pnlButtons->SetCaption("");
        btnNew = Place<TButton>(this, pnlButtons, 12, 16, 80, 25, "btnNew");
        btnNew->SetCaption("新建(&N)");
        btnOk = Place<TBitBtn>(this, pnlButtons, 360, 16, 85, 25, "btnOk");
        btnOk->SetKind(bkOK);
        btnOk->SetCaption("确定");
        btnCancel = Place<TButton>(this, pnlButtons, 460, 16, 85, 25, "btnCancel");
        btnCancel->SetCaption("取消");
        btnCancel->SetCancel(true);
        btnCancel->SetModalResult(mrCancel);
        btnDisabled = Place<TButton>(this, pnlButtons, 100, 16, 80, 25, "btnDisabled");
        btnDisabled->SetCaption("删除");
        // Its caption is compared with that of the enabled btnNew to check greyed text.
        btnDisabled->SetEnabled(false);
        sbFind = Place<TSpeedButton>(this, pnlButtons, 200, 16, 25, 25, "sbFind");
        sbFind->SetGlyph(StockGlyph(TStockGlyph::Find, 16, 16));
    }

    TLabel* lblFund;
    TEdit* edFund;
    TComboBox* cbFreq;
    TGroupBox* grpRule;
    TCheckBox *chkReview, *chkOff;
    TRadioButton *rbMonth, *rbWeek;
    TMemo* memo;
    TRadioGroup* rgMode;
    TListBox* lbItems;
    TImage* img;
    TBevel* bevel;
    TLabel *lblAmount, *lblDate;
    TCurrencyEdit* edAmount;
    TMaskEdit* edDate;
    TPanel* pnlButtons;
    TButton *btnNew, *btnCancel, *btnDisabled;
    TBitBtn* btnOk;
    TSpeedButton* sbFind;
};

// The bounds of `control` in its form's client coordinates.
inline TRect FormRect(const TControl* control) {
    // Carries the control's own corner (0, 0) up through its parents to the form. The size needs
    // no conversion, but the control must already stand on a form.
    const TPoint p = control->ClientToParent({0, 0}, GetParentForm(control));
    return Bounds(p.x, p.y, control->Width(), control->Height());
}

} // namespace rt
