#pragma once
// Masked edit boxes. An edit mask "picture;saveLiterals;blank" fixes one character per position:
//   0 digit (required)       9 digit (optional)      # digit, "+" or "-" (optional)
//   L letter (required)      l letter (optional)     A letter or digit (required)
//   a letter or digit (opt.) C any character (req.)  c any character (optional)
//   > upper case from here   < lower case from here  <> case as typed
//   \ the next character is a literal; ! is accepted and ignored; anything else is a literal.
// saveLiterals "0" leaves the literals out of Text (default "1"); blank is the character shown
// for an empty position (default "_"). The user types over positions; literals are skipped.
#include <string>
#include <vector>

#include "rtl/Exceptions.h"
#include "vcl/StdCtrls.h"

// A required position left empty (ValidateEdit).
class EMaskError : public Exception {
    using Exception::Exception;
};

class TCustomMaskEdit : public TCustomEdit {
    ZN_CLASS(TCustomMaskEdit, TCustomEdit)
public:
    explicit TCustomMaskEdit(TComponent* AOwner);

    const std::string& EditMask() const { return m_editMask; }
    // Applies a mask (an empty one makes it a plain edit); the text entered so far is kept where
    // it fits the new positions.
    void SetEditMask(const std::string& mask);
    bool IsMasked() const { return !m_positions.empty(); }
    // What the edit shows: literals and blanks included.
    std::string EditText() const;
    // With a mask: the entered characters (empty positions as blanks " "), with the literals when
    // the mask saves them. Setting fills the positions in order; characters a position does not
    // take leave it empty.
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    // True when every required position is filled (or nothing is masked).
    bool IsValid() const;
    // Raises EMaskError "Invalid input value" unless IsValid.
    void ValidateEdit() const;

protected:
    void TypeText(const std::string& text) override;
    void DeleteChar(bool forward) override;
    void PasteText(const std::string& text) override;
    void CutText() override;
    bool EditMessage(TMessage& message) override;

private:
    enum class Kind : uint8_t { Literal, Digit, DigitSign, Letter, AlphaNum, Any };
    struct Position {
        Kind kind{Kind::Literal};
        bool required{false};
        char caseMode{0}; // '>' upper, '<' lower, 0 as typed
        std::string literal;
    };
    bool Accepts(const Position& p, const std::string& ch) const;
    // Rebuilds the shown text from the positions and puts the caret at a position.
    void Refresh(int caretPos, bool byUser);
    int NextEditable(int from) const;
    int PrevEditable(int before) const;
    // Empties the editable positions in [from, to).
    void BlankRange(int from, int to);
    // Puts one typed character at or after `caret`, moving it on; false when no position takes it.
    bool PutChar(int& caret, const std::string& ch);

    std::string m_editMask;
    std::vector<Position> m_positions;
    std::vector<std::string> m_chars; // per position: the entered character, or empty
    bool m_saveLiterals{true};
    char m_blank{'_'};
};

class TMaskEdit : public TCustomMaskEdit {
    ZN_CLASS(TMaskEdit, TCustomMaskEdit)
protected:
    static void Publish(TClassMeta& meta);

public:
    explicit TMaskEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {}
};
