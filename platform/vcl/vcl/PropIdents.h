#pragma once
// The names the toolkit's property values go by in form files: each table pairs a name with its
// value (for sets, the member's bit), for the Publish steps of any layer.
#include "rtl/Classes.h"
#include "vcl/BasicCtrls.h"
#include "vcl/ComCtrls.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

namespace vclident {

// TColor; a colour may be written as a number too.
inline constexpr TIdent kColors[] = {{"clBlack", clBlack},
                                     {"clMaroon", clMaroon},
                                     {"clGreen", clGreen},
                                     {"clOlive", clOlive},
                                     {"clNavy", clNavy},
                                     {"clPurple", clPurple},
                                     {"clTeal", clTeal},
                                     {"clGray", clGray},
                                     {"clSilver", clSilver},
                                     {"clRed", clRed},
                                     {"clLime", clLime},
                                     {"clYellow", clYellow},
                                     {"clBlue", clBlue},
                                     {"clFuchsia", clFuchsia},
                                     {"clAqua", clAqua},
                                     {"clWhite", clWhite},
                                     {"clMoneyGreen", clMoneyGreen},
                                     {"clSkyBlue", clSkyBlue},
                                     {"clCream", clCream},
                                     {"clMedGray", clMedGray},
                                     {"clNone", clNone},
                                     {"clDefault", clDefault},
                                     {"clScrollBar", clScrollBar},
                                     {"clBackground", clBackground},
                                     {"clActiveCaption", clActiveCaption},
                                     {"clInactiveCaption", clInactiveCaption},
                                     {"clMenuText", clMenuText},
                                     {"clActiveBorder", clActiveBorder},
                                     {"clInactiveBorder", clInactiveBorder},
                                     {"clAppWorkSpace", clAppWorkSpace},
                                     {"clInactiveCaptionText", clInactiveCaptionText},
                                     {"clHotLight", clHotLight},
                                     {"clGradientActiveCaption", clGradientActiveCaption},
                                     {"clGradientInactiveCaption", clGradientInactiveCaption},
                                     {"clMenuHighlight", clMenuHighlight},
                                     {"clMenuBar", clMenuBar},
                                     {"clWindow", clWindow},
                                     {"clWindowFrame", clWindowFrame},
                                     {"clMenu", clMenu},
                                     {"clWindowText", clWindowText},
                                     {"clCaptionText", clCaptionText},
                                     {"clHighlight", clHighlight},
                                     {"clHighlightText", clHighlightText},
                                     {"clBtnFace", clBtnFace},
                                     {"clBtnShadow", clBtnShadow},
                                     {"clGrayText", clGrayText},
                                     {"clBtnText", clBtnText},
                                     {"clBtnHighlight", clBtnHighlight},
                                     {"cl3DDkShadow", cl3DDkShadow},
                                     {"cl3DLight", cl3DLight},
                                     {"clInfoText", clInfoText},
                                     {"clInfoBk", clInfoBk}};

// TAlign.
inline constexpr TIdent kAlign[] = {{"alNone", alNone}, {"alTop", alTop},     {"alBottom", alBottom},
                                    {"alLeft", alLeft}, {"alRight", alRight}, {"alClient", alClient}};

// TAnchors, a set.
inline constexpr TIdent kAnchors[] = {
    {"akLeft", akLeft}, {"akTop", akTop}, {"akRight", akRight}, {"akBottom", akBottom}};

// TAlignment.
inline constexpr TIdent kAlignment[] = {
    {"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}};

// TTextLayout.
inline constexpr TIdent kTextLayout[] = {{"tlTop", tlTop}, {"tlCenter", tlCenter}, {"tlBottom", tlBottom}};

// TFormBorderStyle.
inline constexpr TIdent kBorderStyle[] = {
    {"bsNone", bsNone},     {"bsSingle", bsSingle},         {"bsSizeable", bsSizeable},
    {"bsDialog", bsDialog}, {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};

// TFormStyle.
inline constexpr TIdent kFormStyle[] = {{"fsNormal", fsNormal},
                                        {"fsMDIChild", fsMDIChild},
                                        {"fsMDIForm", fsMDIForm},
                                        {"fsStayOnTop", fsStayOnTop}};

// TPosition.
inline constexpr TIdent kPosition[] = {{"poDesigned", poDesigned},
                                       {"poDefault", poDefault},
                                       {"poDefaultPosOnly", poDefaultPosOnly},
                                       {"poDefaultSizeOnly", poDefaultSizeOnly},
                                       {"poScreenCenter", poScreenCenter},
                                       {"poDesktopCenter", poDesktopCenter},
                                       {"poMainFormCenter", poMainFormCenter},
                                       {"poOwnerFormCenter", poOwnerFormCenter}};

// TFontStyles, a set.
inline constexpr TIdent kFontStyles[] = {
    {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};

// A font's character set.
inline constexpr TIdent kCharsets[] = {
    {"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET}, {"GB2312_CHARSET", GB2312_CHARSET}};

// TModalResult.
inline constexpr TIdent kModalResults[] = {
    {"mrNone", mrNone},   {"mrOk", mrOk},           {"mrCancel", mrCancel},    {"mrAbort", mrAbort},
    {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore},   {"mrYes", mrYes},          {"mrNo", mrNo},
    {"mrAll", mrAll},     {"mrNoToAll", mrNoToAll}, {"mrYesToAll", mrYesToAll}};

// TPanelBevel.
inline constexpr TIdent kPanelBevel[] = {
    {"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}};

// TBevelShape.
inline constexpr TIdent kBevelShape[] = {{"bsBox", bsBox},           {"bsFrame", bsFrame},
                                         {"bsTopLine", bsTopLine},   {"bsBottomLine", bsBottomLine},
                                         {"bsLeftLine", bsLeftLine}, {"bsRightLine", bsRightLine},
                                         {"bsSpacer", bsSpacer}};

// TBevelStyle.
inline constexpr TIdent kBevelStyle[] = {{"bsLowered", bsLowered}, {"bsRaised", bsRaised}};

// TDateTimeKind, TDTDateFormat, TDTDateMode.
inline constexpr TIdent kDateTimeKind[] = {{"dtkDate", dtkDate}, {"dtkTime", dtkTime}};
inline constexpr TIdent kDateFormat[] = {{"dfShort", dfShort}, {"dfLong", dfLong}};
inline constexpr TIdent kDateMode[] = {{"dmComboBox", dmComboBox}, {"dmUpDown", dmUpDown}};

} // namespace vclident
