#pragma once
// String lists: the abstract TStrings that controls expose their items as, the TStringList that
// holds them, the framework's delimited-text splitting and joining they are built on, and plain
// splitting and joining of text.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/Classes.h"

// Splits delimited text as the framework does:
// - characters with codes 1..32 before an item are skipped;
// - an item ends at the delimiter or at the first character of code 32 or less (with
//   strictDelimiter only at the delimiter, and nothing is skipped);
// - an item that begins with the quote character runs to the matching closing quote, a doubled
//   quote inside standing for one, and loses its quotes; text right after the closing quote starts
//   a further item; an item whose closing quote is missing runs to the end of the text;
// - a delimiter that is the very last character adds an empty item;
// - a NUL byte ends the text.
// UTF-8 continuation and lead bytes are never blanks, quotes or ASCII delimiters, so multi-byte
// characters are never split.
std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter = ',', char quoteChar = '"',
                                            bool strictDelimiter = false);
// The inverse: items joined by the delimiter, an item quoted (inner quotes doubled) when it holds a
// character of code 32 or less (without strictDelimiter), the quote or the delimiter. A single empty
// item is written as two quotes so that it reads back as one item.
std::string JoinDelimitedText(const std::vector<std::string>& items, char delimiter = ',',
                              char quoteChar = '"', bool strictDelimiter = false);

// Plain splitting and joining, without quotes: SplitText cuts `text` at every character that is
// one of `delimiters` and keeps every piece ("a,,b" gives three pieces, "" one empty piece).
// sfTrim removes characters of code 0..32 from both ends of each piece (as Trim), sfSkipEmpty
// drops the pieces that are then empty. Delimiters are ASCII, so multi-byte characters stay whole.
enum TSplitFlag : unsigned { sfTrim = 1, sfSkipEmpty = 2 };
std::vector<std::string> SplitText(std::string_view text, std::string_view delimiters, unsigned flags = 0);
// The pieces with `separator` between each two.
std::string JoinText(const std::vector<std::string>& pieces, std::string_view separator);

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// An ordered list of strings, each with an optional object. Derived classes store the items (a
// string list, a combo box's items); this base adds everything that can be said in terms of them.
class TStrings : public TPersistent {
    ZN_CLASS(TStrings, TPersistent)
public:
    TStrings() = default;

    // ---- storage, supplied by the derived class ----
    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    // Replaces the text at index (its object stays).
    virtual void Put(int index, const std::string& s);
    virtual TObject* GetObject(int index) const;
    virtual void PutObject(int index, TObject* object);
    virtual void Insert(int index, const std::string& s) = 0;
    virtual void InsertObject(int index, const std::string& s, TObject* object);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    // ---- derived operations ----
    // Appends and answers the new item's index.
    virtual int Add(const std::string& s);
    virtual int AddObject(const std::string& s, TObject* object);
    void Append(const std::string& s) { Add(s); }
    void AddStrings(const TStrings& other);
    void AddStrings(const std::vector<std::string>& items);
    virtual void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    // First index of `s`, letter case of ASCII letters ignored; -1 when absent.
    virtual int IndexOf(const std::string& s) const;
    int IndexOfObject(const TObject* object) const;
    // First index of an item "name=..." (name compared ignoring case); -1 when absent.
    int IndexOfName(const std::string& name) const;

    std::string Strings(int index) const { return Get(index); }
    void SetStrings(int index, const std::string& s) { Put(index, s); }
    std::string operator[](int index) const { return Get(index); }
    TObject* Objects(int index) const { return GetObject(index); }
    void SetObjects(int index, TObject* object) { PutObject(index, object); }

    // Name=value items.
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    std::string Values(const std::string& name) const;
    // Sets the value of `name`, adding the item when missing; an empty value deletes the item.
    void SetValues(const std::string& name, const std::string& value);
    char NameValueSeparator() const { return m_nameValueSeparator; }
    void SetNameValueSeparator(char c) { m_nameValueSeparator = c; }

    // Each item followed by LineBreak; setting splits at CR, LF and CR LF (a final break adds no item).
    std::string Text() const;
    void SetText(std::string_view text);
    const std::string& LineBreak() const { return m_lineBreak; }
    void SetLineBreak(const std::string& lineBreak) { m_lineBreak = lineBreak; }

    // Delimited text with Delimiter, QuoteChar and StrictDelimiter (SplitDelimitedText rules).
    std::string DelimitedText() const;
    void SetDelimitedText(std::string_view text);
    // The same with ",", "\"" and no strict delimiter, whatever the properties say.
    std::string CommaText() const;
    void SetCommaText(std::string_view text);
    char Delimiter() const { return m_delimiter; }
    void SetDelimiter(char c) { m_delimiter = c; }
    char QuoteChar() const { return m_quoteChar; }
    void SetQuoteChar(char c) { m_quoteChar = c; }
    bool StrictDelimiter() const { return m_strictDelimiter; }
    void SetStrictDelimiter(bool on) { m_strictDelimiter = on; }

    std::vector<std::string> ToVector() const;
    // Same count and the same texts in the same order (letter case counts).
    bool Equals(const TStrings& other) const;

    // Nested updates: the outermost BeginUpdate and EndUpdate tell the derived class (see
    // SetUpdateState); changes inside an update raise no notifications of their own.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    // Copies the items, objects and the delimiter settings of another TStrings.
    void Assign(const TPersistent* source) override;
    void Assign(const TStrings& source) { Assign(static_cast<const TPersistent*>(&source)); }

protected:
    // Called with true by the outermost BeginUpdate and with false by the outermost EndUpdate.
    virtual void SetUpdateState(bool updating);
    // Throws EListError "List index out of bounds (N)" unless 0 <= index < limit.
    void CheckIndex(int index, int limit) const;

private:
    int m_updateCount{0};
    char m_delimiter{','};
    char m_quoteChar{'"'};
    char m_nameValueSeparator{'='};
    bool m_strictDelimiter{false};
    std::string m_lineBreak{"\n"};
};

// Strings held in memory, optionally sorted, with change notifications.
class TStringList : public TStrings {
    ZN_CLASS(TStringList, TStrings)
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::string> items);
    ~TStringList() override;

    int Count() const override { return static_cast<int>(m_items.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    // Not allowed on a sorted list (EListError "Operation not allowed on sorted list").
    void Insert(int index, const std::string& s) override;
    void InsertObject(int index, const std::string& s, TObject* object) override;
    void Delete(int index) override;
    void Clear() override;
    // On a sorted list the item goes to its sorted place; a duplicate is then ignored (answering the
    // existing index), accepted, or refused with EListError "String list does not allow duplicates".
    int Add(const std::string& s) override;
    int AddObject(const std::string& s, TObject* object) override;
    void Exchange(int index1, int index2) override;
    int IndexOf(const std::string& s) const override;

    // Sorting compares bytes with ASCII letters folded unless CaseSensitive.
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates d) { m_duplicates = d; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool on);
    // Binary search of a sorted list: true and the index when found, else false and the insert place.
    bool Find(const std::string& s, int& index) const;
    void Sort();
    // Sorts with `compare(list, i, j)` answering <0, 0, >0; the list is not marked sorted.
    void CustomSort(const std::function<int(TStringList&, int, int)>& compare);
    // When on, the list frees its objects as items are deleted or the list is destroyed.
    bool OwnsObjects() const { return m_ownsObjects; }
    void SetOwnsObjects(bool on) { m_ownsObjects = on; }

    // Raised before and after each change outside an update, and by the outermost
    // BeginUpdate (OnChanging) and EndUpdate (OnChange).
    TNotifyEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    void SetUpdateState(bool updating) override;
    virtual void Changing();
    virtual void Changed();
    int CompareStrings(const std::string& a, const std::string& b) const;

private:
    struct Item {
        std::string text;
        TObject* object{nullptr};
    };
    void InsertItem(int index, const std::string& s, TObject* object);
    void SortItems(const std::function<bool(const Item&, const Item&)>& less);

    std::vector<Item> m_items;
    bool m_sorted{false};
    bool m_caseSensitive{false};
    bool m_ownsObjects{false};
    TDuplicates m_duplicates{TDuplicates::dupIgnore};
};
