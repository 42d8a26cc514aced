// The form-file reader: a tokenizer, a parser into a tree of objects and properties, and one walk
// over the tree that checks every name against the class registry and, with a root, applies it.
#include "vcl/FormFile.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <set>
#include <variant>
#include <vector>

#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "vcl/ActnList.h"
#include "vcl/BasicCtrls.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/CurrEdit.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/Mask.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

// Builds a message such as "main:12: unknown class TFoo" and also keeps file and line apart for a
// caller that wants them.
EFormFileError::EFormFileError(const std::string& file, int line, const std::string& message)
    : Exception(file + ":" + std::to_string(line) + ": " + message), m_file(file), m_line(line) {}

namespace {

// The toolkit's own component classes are known by name before any form of them is read; classes
// of other layers become known through their StaticClass (a published field names them).
void KnowToolkitClasses() {
    // The static initializer runs the loop once per process, and each StaticClass call registers
    // its class. A new toolkit class belongs in this list, or a form naming it fails with "unknown
    // class" unless something else has registered it first.
    static const bool known = [] {
        for (TClassMeta& (*cls)() :
             {&TAction::StaticClass,        &TActionList::StaticClass,     &TLabel::StaticClass,
              &TButton::StaticClass,        &TCheckBox::StaticClass,       &TRadioButton::StaticClass,
              &TGroupBox::StaticClass,      &TBitBtn::StaticClass,         &TSpeedButton::StaticClass,
              &TMonthCalendar::StaticClass, &TDateTimePicker::StaticClass, &TTreeView::StaticClass,
              &TToolButton::StaticClass,    &TToolBar::StaticClass,        &TCurrencyEdit::StaticClass,
              &TPanel::StaticClass,         &TImage::StaticClass,          &TBevel::StaticClass,
              &TRadioGroup::StaticClass,    &TForm::StaticClass,           &TFrame::StaticClass,
              &TImageList::StaticClass,     &TMaskEdit::StaticClass,       &TMenuItem::StaticClass,
              &TMainMenu::StaticClass,      &TPopupMenu::StaticClass,      &TEdit::StaticClass,
              &TMemo::StaticClass,          &TListBox::StaticClass,        &TComboBox::StaticClass})
            cls();
        return true;
    }();
    (void)known;
}

// ---- the tree

struct TValue {
    // The kind tells which of the fields below holds the value; the others stay empty or zero.
    enum Kind { String, Number, Ident, Set, List } kind{String};
    std::string text;               // a string or an identifier
    int64_t number{0};              // a number
    std::vector<std::string> items; // a set's identifiers or a list's strings
};

struct TProp {
    std::string name;
    TValue value;
    int line;
};

struct TNode {
    bool inherited{false};
    // The name is empty when the file writes only a class, which the walk accepts for the root but
    // not for a child.
    std::string name, className;
    int line{0};
    // Properties and children in the order written: they are applied in that order.
    std::vector<std::variant<TProp, std::unique_ptr<TNode>>> items;
};

// ---- tokens

struct TToken {
    // A default token is End, so the lexer can be asked again at the end of the text and gives End
    // each time.
    enum Kind { End, Name, String, Number, Symbol } kind{End};
    std::string text;
    int64_t number{0};
    int line{0};
};

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c) {
    // The dot belongs to the name, so Font.Size is one token and is looked up as one property
    // name.
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.';
}

// Whether `text` is well-formed UTF-8; `line` is set to the line of the first fault.
bool ValidUtf8(std::string_view text, int& line) {
    line = 1;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') ++line;
        const size_t n = Utf8CharLen(text, i);
        // A length of 1 is right for ASCII, so only a byte of 0x80 or more with that length is a
        // fault. The newline is counted beforehand, which makes the reported line that of the
        // faulty byte.
        if (n == 1 && b >= 0x80) return false; // a byte that begins no well-formed character
        i += n;
    }
    return true;
}

class TLexer {
public:
    // Keeps a view of the text and a reference to the file name, not copies, so both must outlive
    // the lexer.
    TLexer(std::string_view text, const std::string& file) : m_text(text), m_file(file) {}

    // The first character alone decides the kind of token. A minus always starts a number, while
    // '+' and any character with no other meaning become a one-character symbol, which the parser
    // accepts or refuses. "Width = 185" gives a name, the symbol '=' and a number.
    TToken Next() {
        SkipBlanks();
        TToken t;
        // Taken after the blanks are skipped, so an error names the line where the token starts.
        t.line = m_line;
        if (m_pos >= m_text.size()) return t;
        const char c = m_text[m_pos];
        if (IsNameStart(c)) {
            const size_t start = m_pos;
            while (m_pos < m_text.size() && IsNameChar(m_text[m_pos]))
                ++m_pos;
            t.kind = TToken::Name;
            t.text = std::string(m_text.substr(start, m_pos - start));
        } else if (c == '\'') {
            t.kind = TToken::String;
            t.text = ReadString();
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '$') {
            t.kind = TToken::Number;
            t.number = ReadNumber();
        } else {
            t.kind = TToken::Symbol;
            t.text = std::string(1, c);
            ++m_pos;
        }
        return t;
    }

    [[noreturn]] void Fail(int line, const std::string& message) const {
        throw EFormFileError(m_file, line, message);
    }

private:
    void SkipBlanks() {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                // The carriage return is a plain blank, so a CRLF line end counts as one line
                // through its '\n'.
                ++m_pos;
            } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/') {
                // Stops before the '\n' so that the next round of the loop counts the line.
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
            } else {
                break;
            }
        }
    }

    // 'text', with '' for a quote; a string never spans lines.
    std::string ReadString() {
        std::string s;
        ++m_pos;
        for (;;) {
            // A long text is therefore written as several strings joined by '+', which may stand
            // on different lines.
            if (m_pos >= m_text.size() || m_text[m_pos] == '\n') Fail(m_line, "unterminated string");
            const char c = m_text[m_pos++];
            if (c != '\'') {
                // The characters are kept as they are; only a doubled quote changes, so 'It''s'
                // gives It's.
                s += c;
            } else if (m_pos < m_text.size() && m_text[m_pos] == '\'') {
                s += '\'';
                ++m_pos;
            } else {
                return s;
            }
        }
    }

    // Decimal with an optional minus, or hexadecimal after '$'.
    int64_t ReadNumber() {
        // The sign comes before the '$': -$10 gives -16, while $-10 fails because the digits are
        // parsed as unsigned.
        const bool negative = m_text[m_pos] == '-';
        if (negative) ++m_pos;
        const bool hex = m_pos < m_text.size() && m_text[m_pos] == '$';
        if (hex) ++m_pos;
        const char* first = m_text.data() + m_pos;
        uint64_t value = 0;
        const auto [last, error] =
            std::from_chars(first, m_text.data() + m_text.size(), value, hex ? 16 : 10);
        // from_chars leaves last at first when it finds no digit, as after a lone '-' or '$'.
        if (last == first) Fail(m_line, "number expected");
        // The limit applies to the digits without the sign, so the range is -4294967295 to
        // 4294967295. The 64-bit value leaves room to see the excess, and the result always fits
        // int64_t.
        if (error == std::errc::result_out_of_range || value > 0xFFFFFFFFull)
            Fail(m_line, "number out of range");
        m_pos += static_cast<size_t>(last - first);
        return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    }

    std::string_view m_text;
    const std::string& m_file;
    size_t m_pos{0};
    int m_line{1};
};

// ---- parser

class TParser {
public:
    // Reads one token ahead: m_token is always the next token not yet consumed, and each parse
    // method leaves it just after what it has read. A fault in the first token already throws
    // here.
    TParser(std::string_view text, const std::string& file) : m_lexer(text, file) {
        m_token = m_lexer.Next();
    }

    std::unique_ptr<TNode> ParseFile() {
        if (!IsName("object") && !IsName("inherited")) Fail("'object' expected");
        auto root = ParseObject();
        // A file holds exactly one root object; anything after its 'end' is an error.
        if (m_token.kind != TToken::End) Fail("end of file expected");
        return root;
    }

private:
    bool IsName(const char* word) const {
        // Keywords match in any case, so OBJECT and End work too.
        return m_token.kind == TToken::Name && SameText(m_token.text, word);
    }
    bool IsSymbol(char c) const { return m_token.kind == TToken::Symbol && m_token.text[0] == c; }
    // Reports the line of the token found in place of the expected one, which can be below the
    // line where something was left out.
    [[noreturn]] void Fail(const std::string& message) const { m_lexer.Fail(m_token.line, message); }
    void Advance() { m_token = m_lexer.Next(); }
    void Expect(char c) {
        if (!IsSymbol(c)) Fail(std::string("'") + c + "' expected");
        Advance();
    }
    std::string ExpectName(const char* what) {
        if (m_token.kind != TToken::Name) Fail(std::string(what) + " expected");
        std::string s = m_token.text;
        Advance();
        return s;
    }

    // object Name: TClass | object TClass | inherited Name: TClass; then items up to 'end'.
    std::unique_ptr<TNode> ParseObject() {
        auto node = std::make_unique<TNode>();
        // The caller has already checked that the token is 'object' or 'inherited', so everything
        // that is not 'inherited' is an object.
        node->inherited = IsName("inherited");
        node->line = m_token.line;
        Advance();
        const std::string first = ExpectName("a name");
        // Whether the first word was a name or a class shows only at the colon, so it is read
        // before its meaning is known.
        if (IsSymbol(':')) {
            Advance();
            node->name = first;
            node->className = ExpectName("a class name");
        } else {
            node->className = first;
        }
        for (;;) {
            // The three keywords are tested before the property branch, so no property can be
            // called end, object or inherited.
            if (IsName("end")) {
                Advance();
                return node;
            }
            if (IsName("object") || IsName("inherited")) {
                node->items.emplace_back(ParseObject());
                continue;
            }
            if (m_token.kind != TToken::Name)
                Fail(m_token.kind == TToken::End ? "'end' expected" : "a property expected");
            TProp prop;
            prop.line = m_token.line;
            prop.name = m_token.text;
            Advance();
            Expect('=');
            prop.value = ParseValue();
            node->items.emplace_back(std::move(prop));
        }
    }

    // A string (pieces joined by '+'), a number, an identifier, a set [a, b] or a list ('a' 'b').
    TValue ParseValue() {
        TValue v;
        if (m_token.kind == TToken::String) {
            v.kind = TValue::String;
            v.text = m_token.text;
            Advance();
            // 'ab' + 'cd' becomes the single string abcd.
            while (IsSymbol('+')) {
                Advance();
                if (m_token.kind != TToken::String) Fail("a string expected after '+'");
                v.text += m_token.text;
                Advance();
            }
        } else if (m_token.kind == TToken::Number) {
            v.kind = TValue::Number;
            v.number = m_token.number;
            Advance();
        } else if (m_token.kind == TToken::Name) {
            v.kind = TValue::Ident;
            v.text = m_token.text;
            Advance();
        } else if (IsSymbol('[')) {
            v.kind = TValue::Set;
            Advance();
            // An empty set [] passes, and so does a comma before the closing bracket. At the end
            // of the file ExpectName fails, so the loop cannot run on.
            while (!IsSymbol(']')) {
                v.items.push_back(ExpectName("a set member"));
                if (!IsSymbol(']')) Expect(',');
            }
            Advance();
        } else if (IsSymbol('(')) {
            v.kind = TValue::List;
            Advance();
            // The strings follow each other without commas, and a '+' between them is refused, so
            // each literal is one item.
            while (!IsSymbol(')')) {
                if (m_token.kind != TToken::String) Fail("a string expected in the list");
                v.items.push_back(m_token.text);
                Advance();
            }
            Advance();
        } else {
            Fail("a value expected");
        }
        return v;
    }

    TLexer m_lexer;
    TToken m_token;
};

// ---- the walk: checks every name and, with a root, applies the tree

class TReader {
public:
    // `root` null: check against the registry only.
    TReader(TComponent* root, const std::string& file) : m_root(root), m_file(file) {}

    void Read(const TNode& node) {
        // Has to come before the first lookup in the registry, which knows only classes already
        // registered.
        KnowToolkitClasses();
        // The root's own class is known by then: asking for it registers it.
        if (m_root) m_root->ClassType();
        const TClassMeta* fileClass = TClassMeta::Find(node.className);
        if (!fileClass) Fail(node.line, "unknown class " + node.className);
        // The file may name the root's own class or one of its ancestors, so an ancestor's file
        // can be read into a descendant form.
        if (m_root && !m_root->ClassType().InheritsFrom(*fileClass))
            Fail(node.line, "the form is a " + m_root->ClassName() + ", not a " + node.className);
        // Fields and handlers are looked up in the real class of the root, while the root's
        // properties are looked up in the class the file names.
        m_rootClass = m_root ? &m_root->ClassType() : fileClass;
        // Runs over the whole tree before anything is applied, so that a reference can be checked
        // against every name in the file.
        CollectNames(node);
        // An inherited root keeps the name it already has.
        if (m_root && !node.name.empty() && !node.inherited)
            Try(node.line, [&] { m_root->SetName(node.name); });
        ReadItems(node, m_root, *fileClass);
    }

private:
    [[noreturn]] void Fail(int line, const std::string& message) const {
        throw EFormFileError(m_file, line, message);
    }

    // Runs `apply`, turning what it throws into the line's error.
    template <class F> void Try(int line, F&& apply) const {
        try {
            apply();
        } catch (const EFormFileError&) {
            throw;
        } catch (const std::exception& e) {
            Fail(line, e.what());
        }
    }

    void CollectNames(const TNode& node) {
        // Stored in lower case because names are matched without regard to case; ReadObjectProp
        // folds its lookup the same way.
        if (!node.name.empty()) m_names.insert(LowerCase(node.name));
        for (const auto& item : node.items)
            if (auto* child = std::get_if<std::unique_ptr<TNode>>(&item)) CollectNames(**child);
    }

    // With no root, object is null all the way down: the same checks run in the same order, and
    // only the steps that touch an object are left out.
    void ReadItems(const TNode& node, TComponent* object, const TClassMeta& meta) {
        for (const auto& item : node.items) {
            if (const auto* prop = std::get_if<TProp>(&item))
                ReadProp(*prop, object, meta);
            else
                ReadChild(*std::get<std::unique_ptr<TNode>>(item), object);
        }
    }

    void ReadChild(const TNode& node, TComponent* container) {
        if (node.name.empty()) Fail(node.line, "a component needs a name");
        // The field first: looking it up runs the root class's Publish step, which makes the
        // classes of its components known.
        const TFieldInfo* field = m_rootClass->FindField(node.name);
        const TClassMeta* meta = TClassMeta::Find(node.className);
        if (!meta) Fail(node.line, "unknown class " + node.className);
        // The component must be of the field's class or a descendant of it, since it is stored in
        // that field below.
        if (field && !meta->InheritsFrom(field->fieldClass()))
            Fail(node.line, "the field " + node.name + " is a " + field->fieldClass().Name() + ", not a " +
                                node.className);
        // An inherited component already exists, so its class need not be one that can be created.
        if (!node.inherited && !meta->CanCreate())
            Fail(node.line, "class " + node.className + " cannot be made");
        TComponent* component = nullptr;
        if (m_root) {
            if (node.inherited) {
                // The component must have been made earlier, so an ancestor's form has to be read
                // into the same root before the form that says 'inherited'.
                component = m_root->FindComponent(node.name);
                if (!component) Fail(node.line, "unknown component " + node.name);
                if (!component->InheritsFrom(*meta))
                    Fail(node.line, "the component " + node.name + " is a " + component->ClassName() +
                                        ", not a " + node.className);
            } else {
                Try(node.line, [&] {
                    // The root is passed as owner at every depth, so FindComponent on the root can
                    // find nested components; the nesting itself is set by PutInto. Name, parent
                    // and field are in place before ReadItems applies the properties.
                    component = meta->Create(m_root);
                    component->SetName(node.name);
                    PutInto(component, container);
                    if (field) field->set(m_root, component);
                });
            }
        }
        // Uses the class written in the file, not the component's real class, so a check without a
        // root and a real read accept the same properties.
        ReadItems(node, component, *meta);
    }

    // A child goes into the object around it: a control into a windowed control, an action into
    // an action list, a menu item into a menu or menu item.
    static void PutInto(TComponent* component, TComponent* container) {
        // A null container or one of an unfitting kind makes the cast give null, and the component
        // is then left without a parent and without an error.
        if (auto* control = dynamic_cast<TControl*>(component)) {
            if (auto* parent = dynamic_cast<TWinControl*>(container)) control->SetParent(parent);
        } else if (auto* action = dynamic_cast<TContainedAction*>(component)) {
            if (auto* list = dynamic_cast<TCustomActionList*>(container)) action->SetActionList(list);
        } else if (auto* item = dynamic_cast<TMenuItem*>(component)) {
            if (auto* menu = dynamic_cast<TMenu*>(container))
                menu->Items()->Add(item);
            else if (auto* parentItem = dynamic_cast<TMenuItem*>(container))
                parentItem->Add(item);
        }
    }

    void ReadProp(const TProp& prop, TComponent* object, const TClassMeta& meta) {
        const TPropInfo* info = meta.FindProperty(prop.name);
        if (!info) Fail(prop.line, "unknown property " + prop.name + " of " + meta.Name());
        const TValue& v = prop.value;
        // The kind of property is settled in this order: event, object, plain value. Each has its
        // own setter, and the first two return before the plain one is looked at.
        if (info->setEvent) {
            if (v.kind != TValue::Ident) Fail(prop.line, "a handler's name expected for " + prop.name);
            const TMethodInfo* method = m_rootClass->FindMethod(v.text);
            if (!method) Fail(prop.line, "unknown handler " + v.text);
            // The signatures must be equal, and a method with no recorded type is refused, because
            // the call through the event relies on that match.
            if (!method->type || *method->type != *info->eventType)
                Fail(prop.line, "the handler " + v.text + " does not fit " + prop.name);
            // The handler is a method of the root, so the root is passed along with it as the
            // object to call it on.
            if (object) Try(prop.line, [&] { info->setEvent(object, m_root, *method); });
            return;
        }
        if (info->isObject) {
            ReadObjectProp(prop, *info, object);
            return;
        }
        if (!info->set) Fail(prop.line, "property " + prop.name + " is read-only");
        // Computed even without an object, so that a check also finds wrong identifiers and sets.
        const Variant value = ValueOf(prop, *info);
        if (object) Try(prop.line, [&] { info->set(object, value); });
    }

    // A component of the form by name, or a list of strings.
    void ReadObjectProp(const TProp& prop, const TPropInfo& info, TComponent* object) {
        if (!info.setObject) Fail(prop.line, "property " + prop.name + " is read-only");
        const TValue& v = prop.value;
        if (v.kind == TValue::List) {
            if (!object) return;
            TStringList list;
            for (const std::string& s : v.items)
                list.Add(s);
            // The list is a local that ends with this call, so a setter must copy the strings and
            // not keep the pointer.
            Try(prop.line, [&] { info.setObject(object, &list); });
            return;
        }
        if (v.kind != TValue::Ident) Fail(prop.line, "a component's name expected for " + prop.name);
        const bool known = m_names.count(LowerCase(v.text)) || m_rootClass->FindField(v.text);
        if (!known) Fail(prop.line, "unknown component " + v.text);
        if (!object) return;
        // Needs the live component, not just its name in the file, so it must have been made by
        // this point of the walk.
        TComponent* target = m_root->FindComponent(v.text);
        if (!target) Fail(prop.line, "unknown component " + v.text);
        Try(prop.line, [&] { info.setObject(object, target); });
    }

    Variant ValueOf(const TProp& prop, const TPropInfo& info) const {
        const TValue& v = prop.value;
        auto ident = [&](const std::string& name) -> int {
            // Compares without regard to case and fails on a name outside the table, so the lambda
            // never returns a made-up value.
            for (const TIdent& id : info.idents)
                if (SameText(name, id.name)) return id.value;
            Fail(prop.line, "unknown value " + name + " of " + prop.name);
        };
        switch (v.kind) {
        case TValue::String:
            return Variant(v.text);
        case TValue::Number:
            // A number that fits an int is passed as one, and a larger one as 64 bits: $FFFFFFFF
            // arrives as 4294967295, not as -1.
            if (v.number >= INT32_MIN && v.number <= INT32_MAX) return Variant(static_cast<int>(v.number));
            return Variant(v.number);
        case TValue::Ident:
            // True and False are special only for a property without its own identifiers;
            // otherwise the table decides.
            if (info.idents.empty() && SameText(v.text, "True")) return Variant(true);
            if (info.idents.empty() && SameText(v.text, "False")) return Variant(false);
            if (info.isSet) Fail(prop.line, "a set expected for " + prop.name);
            return Variant(ident(v.text));
        case TValue::Set: {
            if (!info.isSet) Fail(prop.line, "property " + prop.name + " is not a set");
            int bits = 0;
            // The members are joined by OR, so the table must hold bit values: members of 1 and 4
            // give 5, a repeated member changes nothing, and [] gives 0.
            for (const std::string& name : v.items)
                bits |= ident(name);
            return Variant(bits);
        }
        case TValue::List:
            break;
        }
        // A list for an object property has gone to ReadObjectProp before this, so one that
        // arrives here stands at a plain property.
        Fail(prop.line, "a list fits no property but a list of strings");
    }

    // Null when only checking; the reader does not own it.
    TComponent* m_root;
    const std::string& m_file;
    // Set in Read before the walk starts, as ReadChild and ReadProp use it without a null test.
    const TClassMeta* m_rootClass{nullptr};
    std::set<std::string> m_names;
};

std::unique_ptr<TNode> Parse(std::string_view text, const std::string& file) {
    int line = 1;
    // Checked before the first token, so the lexer can go byte by byte and still hand on whole
    // characters.
    if (!ValidUtf8(text, line)) throw EFormFileError(file, line, "the file is not UTF-8");
    return TParser(text, file).ParseFile();
}

} // namespace

void ReadFormFile(TComponent& root, std::string_view text, const std::string& file) {
    // The whole text is parsed before the root is touched, so a syntax error changes nothing. An
    // error during the walk leaves the items before it applied.
    const auto tree = Parse(text, file);
    TReader(&root, file).Read(*tree);
}

void ReadFormResource(TComponent& root, HINSTANCE module, const std::string& name) {
    const std::vector<uint8_t>* data = FindResource(module, name);
    if (!data) throw EResNotFound("Resource " + name + " not found");
    // The text is read in place from the resource, and the resource's name stands as the file name
    // in error messages.
    ReadFormFile(root, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()), name);
}

void CheckFormFile(std::string_view text, const std::string& file) {
    const auto tree = Parse(text, file);
    // Makes and changes no component. There is no root to register its own class, so the class the
    // file names must be registered beforehand.
    TReader(nullptr, file).Read(*tree);
}
