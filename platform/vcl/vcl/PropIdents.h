/*
 * Supplies constant name-to-value tables and a template that registers a font's parts as separate
 * properties of a class. A caller hands AddFontProps a class's metadata, a prefix and the member
 * functions that read and write the font; five TPropInfo records go into the metadata, and their
 * accessors run later, whenever a property is read or set on an object. The tables reach those
 * records as spans, so they are namespace-scope constants that live as long as the program or
 * library holding them. No mutable state is kept here: each accessor works from the object it is
 * given.
 */
#pragma once
// What the Publish steps of every layer share: the names the toolkit's property values go by in
// form files (each table pairs a name with its value; for sets, the member's bit), and fonts
// published by their parts.
#include <span>
#include <string>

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
// Entries take their numbers from the enumerators themselves, so renumbering an enum carries over
// on the next build, while a new enumerator has no name here until an entry is added.
inline constexpr TIdent kDateFormat[] = {{"dfShort", dfShort}, {"dfLong", dfLong}};
inline constexpr TIdent kDateMode[] = {{"dmComboBox", dmComboBox}, {"dmUpDown", dmUpDown}};

// Publishes the font property `prefix` by its parts (prefix.Name, .Height, .Style, .Color,
// .Charset), each set on a copy of the font as the setter takes it.
template <class C>
void AddFontProps(TClassMeta& meta, const std::string& prefix, const TFont& (C::*read)() const,
                  void (C::*write)(const TFont&)) {
    // Builds and registers one property per call. It captures by reference because it runs only
    // while AddFontProps does; the accessors stored in the record outlive that call and so must
    // capture by value. `get` and `put` are `auto` because each lambda passed in has its own type.
    auto part = [&](const char* name, auto get, auto put, std::span<const TIdent> idents, bool isSet) {
        TPropInfo p;
        // With the prefix "Font" and the part "Height" the property is called "Font.Height".
        p.name = prefix + "." + name;
        // The member pointer and the part's reader are copied into the closure, since references
        // to them would dangle once AddFontProps returns. The static_cast checks nothing at run
        // time: the object must really be a C, and not null.
        p.get = [read, get](TObject* o) { return get((static_cast<C*>(o)->*read)()); };
        // Setting one part is a read, change and write of the whole font, because the class offers
        // a setter for the complete TFont only. Setting five parts therefore calls that setter
        // five times, each time with a complete font.
        p.set = [read, write, put](TObject* o, const Variant& v) {
            auto* c = static_cast<C*>(o);
            // The getter returns a const reference, so the change needs a copy. The object's own
            // font stays as it was until `write` runs; if converting the value throws, `write` is
            // never reached.
            TFont f = (c->*read)();
            // Changes a single field of the copy, so the other parts keep their current values: a
            // new height on a bold font leaves it bold. This also lets the parts be set in any
            // order.
            put(f, v);
            (c->*write)(f);
        };
        // The span views a table without owning it, so a table passed here must have static
        // lifetime, never be a local array. Name and Height pass an empty span, having no named
        // values.
        p.idents = idents;
        // True only for Style, whose value combines several entries of its table; Color and
        // Charset match one entry at a time.
        p.isSet = isSet;
        // Comes last because the record is moved from here and must be complete by then.
        meta.AddProperty(std::move(p));
    };
    // The one part carried as text; the other four travel as integers.
    part(
        "Name", [](const TFont& f) { return Variant(f.Name); },
        [](TFont& f, const Variant& v) { f.Name = v.ToString(); }, {}, false);
    // The sign survives both ways, so a height of -11 reads back as -11.
    part(
        "Height", [](const TFont& f) { return Variant(f.Height); },
        [](TFont& f, const Variant& v) { f.Height = static_cast<int>(v.ToInt64()); }, {}, false);
    // The integer holds the whole set, and writing replaces it instead of merging: writing just
    // the fsItalic bit to a bold font leaves it italic and no longer bold.
    part(
        "Style", [](const TFont& f) { return Variant(static_cast<int>(f.Style)); },
        [](TFont& f, const Variant& v) { f.Style = static_cast<TFontStyles>(v.ToInt64()); }, kFontStyles,
        true);
    // The colour passes through as its stored number. A system colour such as clBtnFace is not
    // resolved to a concrete shade here, so it reads back as the same identifier.
    part(
        "Color", [](const TFont& f) { return Variant(static_cast<int>(f.Color)); },
        [](TFont& f, const Variant& v) { f.Color = static_cast<TColor>(v.ToInt64()); }, kColors, false);
    // The cast keeps the low eight bits, so values belong in 0 to 255: 255 is stored as it is,
    // while 256 would become 0.
    part(
        "Charset", [](const TFont& f) { return Variant(static_cast<int>(f.Charset)); },
        [](TFont& f, const Variant& v) { f.Charset = static_cast<uint8_t>(v.ToInt64()); }, kCharsets, false);
}

} // namespace vclident
