#pragma once
// Numeric edits: TCurrencyEdit keeps a number (Value) and shows it through a display format such
// as ",0.00;-,0.00" (thousands separators, two decimals, a negative section). With
// FormatOnEditing the format stays applied while the user types: digits go into the integer part
// (separators regrouped after each key), "." moves the caret into the decimals, digits there
// overwrite, "-" changes the sign. Without it the focused edit shows the plain number and the
// format comes back when the focus leaves. Text always reads as shown, the formatted number.
#include <string>

#include "vcl/StdCtrls.h"

class TCustomNumEdit : public TCustomEdit {
    ZN_CLASS(TCustomNumEdit, TCustomEdit)
public:
    explicit TCustomNumEdit(TComponent* AOwner);

    // The number the text stands for (live while the user types).
    double Value() const { return m_value; }
    // Sets the number and shows it; raises OnChange when the text changes.
    void SetValue(double value);
    // Reads a number (separators and blanks ignored); text that is no number gives 0.
    void SetText(const std::string& text) override;

    const std::string& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const std::string& format);
    // Digits after the point for the plain editing text when the display format has none.
    int DecimalPlaces() const { return m_decimalPlaces; }
    void SetDecimalPlaces(int places);
    bool FormatOnEditing() const { return m_formatOnEditing; }
    void SetFormatOnEditing(bool on);
    // The allowed range, applied when the edit is left or the value is set; both 0: no range.
    double MinValue() const { return m_minValue; }
    void SetMinValue(double v) { m_minValue = v; }
    double MaxValue() const { return m_maxValue; }
    void SetMaxValue(double v) { m_maxValue = v; }
    // Shows nothing instead of a zero while not focused.
    bool ZeroEmpty() const { return m_zeroEmpty; }
    void SetZeroEmpty(bool on);

protected:
    void TypeText(const std::string& text) override;
    void DeleteChar(bool forward) override;
    void PasteText(const std::string& text) override;
    void CutText() override;
    bool EditMessage(TMessage& message) override;
    // Keeps Value in step with what the user typed, then raises OnChange.
    void Change() override;
    void DoEnter() override;
    void DoExit() override;

    // Digits after the point while editing: the display format's, else DecimalPlaces.
    int EditDecimals() const;
    // The text for a value: the display format, or the plain editing form while focused.
    std::string FormatValue(double value, bool editing) const;
    bool Editing() const;
    bool HasRange() const { return m_maxValue > m_minValue; }
    double Clamp(double v) const;

private:
    // The formatted text of digits (integer part, decimals) and sign, with the caret placed after
    // `caretDigits` significant characters ("-", digits, "."). False when it would pass MaxLength.
    bool ApplyFormatted(bool negative, std::string intDigits, std::string decimals, int caretDigits);
    // The parts of the current text.
    void Split(bool& negative, std::string& intDigits, std::string& decimals) const;
    // Significant characters ("-", digits, ".") before a byte offset of the text.
    int SignificantBefore(size_t byte) const;
    void ReplaceSelectionPlain(const std::string& s);
    // The parts left when the selected characters go; `caret` counts significant characters.
    void RemoveSelection(bool& negative, std::string& intDigits, std::string& decimals, int& caret) const;
    void DeleteFormatted(bool forward);

    double m_value{0};
    std::string m_displayFormat{",0.00"};
    int m_decimalPlaces{2};
    bool m_formatOnEditing{false};
    bool m_zeroEmpty{false};
    bool m_negativeZero{false}; // "-" typed before any digit
    bool m_settingValue{false}; // the text shows a value set by program: not parsed back
    bool m_reformatting{false}; // the same value shown another way: no OnChange
    double m_minValue{0}, m_maxValue{0};
};

class TCurrencyEdit : public TCustomNumEdit {
    ZN_CLASS(TCurrencyEdit, TCustomNumEdit)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TCurrencyEdit(TComponent* AOwner) : TCustomNumEdit(AOwner) {}
};
