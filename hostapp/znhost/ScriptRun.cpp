// The script runner: a watchdog bounding every step, components found by name, each command
// worked through the input path against forms, grids, menus and message boxes, and expectations
// on properties, rows, cells, business calls and written files.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <set>
#include <stdexcept>
#include <thread>

#include "BusinessCallLog.h"
#include "data/DB.h"
#include "grid/DBGridEh.h"
#include "render/Snapshot.h"
#include "rtl/SysUtils.h"
#include "rtl/Utf8.h"
#include "Script.h"
#include "vcl/ActnList.h"
#include "vcl/Backend.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/TestDriver.h"
#include "zn/MsgBoxForm.h"

namespace fs = std::filesystem;

namespace {

// A step that does not hold: its reason.
struct TStepError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Lets a helper at any depth give up the step: RunLines catches the exception and records it as
// the failure of the line being worked. Being noreturn, it can also end a switch case or a
// function that returns a value.
[[noreturn]] void Refuse(const std::string& reason) {
    throw TStepError(reason);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// ---- the watch that bounds every step

// Ends the process when no step starts or ends for longer than the bound: whatever hangs (a loop
// waiting for input that never comes), the script's caller gets its line and a reason.
class TStepWatch {
public:
    // A bound of zero starts no thread, and Beat and the destructor then see an unjoinable thread
    // and return.
    explicit TStepWatch(std::chrono::milliseconds bound) : m_bound(bound) {
        if (m_bound.count() > 0) m_thread = std::thread([this] { Watch(); });
    }
    ~TStepWatch() {
        if (!m_thread.joinable()) return;
        {
            // Set under the lock, so the watcher cannot test `m_stop`, miss the change and then
            // sleep through the notification, which would hold up the join until the deadline.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    TStepWatch(const TStepWatch&) = delete;
    TStepWatch& operator=(const TStepWatch&) = delete;

    // A step starts or ends; `what` is printed should the next beat not come in time.
    void Beat(std::string what) {
        // The watcher is not woken here. A beat only moves the deadline further off; the watcher
        // wakes at the old one, finds it has moved and waits on.
        if (!m_thread.joinable()) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_what = std::move(what);
        m_deadline = std::chrono::steady_clock::now() + m_bound;
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_deadline = std::chrono::steady_clock::now() + m_bound;
        while (!m_stop) {
            // With a bound of 60 s and beats at 0 s and 40 s, the wait ends at 60 s, but the
            // deadline is by then 100 s, so the loop goes round again. The clock is compared for
            // that reason; a timeout alone proves nothing.
            if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && !m_stop &&
                std::chrono::steady_clock::now() >= m_deadline) {
                std::fprintf(stderr,
                             "%s\n  the step did not finish within %g s (it waits for something the "
                             "script never gives)\n",
                             m_what.c_str(), static_cast<double>(m_bound.count()) / 1000);
                std::fflush(stderr);
                // Ends the process without running destructors or exit handlers, which could wait
                // for the very thread that hangs. Nothing is flushed on this way out, hence the
                // fflush above.
                std::_Exit(1);
            }
        }
    }

    std::chrono::milliseconds m_bound;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_deadline;
    std::string m_what;
    bool m_stop{false};
    std::thread m_thread;
};

// ---- finding things

std::string DescribeForm(const TCustomForm* form) {
    // Accepts null, so that failure texts can name the active form without testing for one first.
    // A form without a name is called by its class.
    if (!form) return "no form";
    std::string name = form->Name().empty() ? form->ClassName() : form->Name();
    if (!form->Caption().empty()) name += " " + Quoted(form->Caption());
    return name;
}

// The component owned by `root` or by what it owns, the nearest first, that `matches`; `root`
// itself when it does.
template <class F> TComponent* FindOwned(TComponent* root, F matches) {
    // Goes breadth first: what a component owns directly is tested before anything deeper, and
    // within one owner the earlier component wins.
    if (matches(*root)) return root;
    std::deque<TComponent*> queue{root};
    while (!queue.empty()) {
        TComponent* c = queue.front();
        queue.pop_front();
        for (int i = 0; i < c->ComponentCount(); ++i) {
            TComponent* child = c->Components(i);
            if (matches(*child)) return child;
            queue.push_back(child);
        }
    }
    return nullptr;
}

// The component of that name (letter case ignored); else one without a name whose class is
// called so (an unnamed frame).
TComponent* FindNamed(TComponent* root, const std::string& name) {
    // Two separate searches, so that a component really bearing the name wins over an unnamed one
    // of that class, even if the latter is nearer.
    if (TComponent* c = FindOwned(root, [&](const TComponent& c) { return SameText(c.Name(), name); }))
        return c;
    return FindOwned(root,
                     [&](const TComponent& c) { return c.Name().empty() && SameText(c.ClassName(), name); });
}

// A control inside a disabled panel is still marked enabled itself, yet takes no input, so the
// whole chain of parents is asked.
bool EffectivelyEnabled(const TControl* control) {
    for (const TControl* c = control; c; c = c->Parent())
        if (!c->Enabled()) return false;
    return true;
}

// Zero is accepted because `expect-rows` may expect an empty grid; CheckRow refuses it for row
// numbers.
int ParseCount(const std::string& word, const char* what) {
    int value = 0;
    if (!TryStrToInt(word, value) || value < 0)
        Refuse(std::string(what) + " must be a number, not " + Quoted(word));
    return value;
}

// ---- values of published properties

std::string ValueText(const Variant& v) {
    // Gives dates and booleans the one spelling that `expect` compares with.
    switch (v.VarType()) {
    case varDate:
        return DateTimeToStr(v.ToDate());
    case varBoolean:
        return v.ToBool() ? "true" : "false";
    default:
        return v.ToString();
    }
}

// The script's text as a value of the property's current type.
Variant ValueFor(const Variant& current, const std::string& text, const std::string& prop) {
    // The type of the present value decides how the text is read: "1" becomes true for a boolean
    // property, the number 1 for an integer one and stays text for a string. The cases do not fall
    // through, since Refuse never returns.
    switch (current.VarType()) {
    case varBoolean:
        if (SameText(text, "true") || text == "1") return Variant(true);
        if (SameText(text, "false") || text == "0") return Variant(false);
        Refuse(prop + " takes true or false, not " + Quoted(text));
    case varDate:
        if (auto d = TryStrToDateTime(text)) return Variant::FromDate(*d);
        Refuse(prop + " takes a date as yyyy-mm-dd, not " + Quoted(text));
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: {
        int64_t n = 0;
        if (TryStrToInt64(text, n)) return Variant(n);
        Refuse(prop + " takes a whole number, not " + Quoted(text));
    }
    case varSingle:
    case varDouble:
    case varCurrency: {
        double d = 0;
        if (TryStrToFloat(text, d)) return Variant(d);
        Refuse(prop + " takes a number, not " + Quoted(text));
    }
    // The length of 10 is that of yyyy-mm-dd, so a shorter text, or a date with a time behind it,
    // is kept as text when the property holds no value yet.
    case varEmpty:
    case varNull:
        // Nothing to go by: a text that reads as a date is one.
        if (auto d = TryStrToDateTime(text); d && text.size() == 10) return Variant::FromDate(*d);
        return Variant(text);
    default:
        return Variant(text);
    }
}

// ---- the grid as a user sees it

// The list frame's column of check boxes that shows which rows are selected.
constexpr const char* kSelectField = "_Select";

// A closed dataset counts as none, so its grid has 0 rows instead of raising an error.
TDataSet* GridData(TDBGridEh& grid) {
    TDataSet* ds = grid.ActiveDataSet();
    return ds && ds->Active() ? ds : nullptr;
}

int GridRows(TDBGridEh& grid) {
    TDataSet* ds = GridData(grid);
    return ds ? ds->RecordCount() : 0;
}

// The column by field name (letter case ignored) or title (whole, or its last level).
int FindColumn(TDBGridEh& grid, const std::string& name) {
    // Field names of all columns are tried before any title. Titles are compared exactly, letter
    // case included: "库存|数量" is found by the whole or by "数量", and of two columns sharing a last
    // level the first is taken. The index returned counts hidden columns as well, while the
    // failure text names only the visible ones.
    auto& columns = grid.Columns();
    for (int i = 0; i < columns.Count(); ++i)
        if (SameText(columns[i]->FieldName(), name)) return i;
    for (int i = 0; i < columns.Count(); ++i) {
        const std::string title = columns[i]->Title().Caption();
        const size_t bar = title.rfind('|');
        if (title == name || (bar != std::string::npos && title.substr(bar + 1) == name)) return i;
    }
    std::string known;
    for (TColumnEh* c : grid.VisibleColumns())
        known += (known.empty() ? "" : ", ") + c->Title().Caption();
    Refuse("the grid " + grid.Name() + " has no column " + Quoted(name) + " (its columns: " + known + ")");
}

// Returns the row as the script counts it, from 1; callers subtract 1 for the record's position.
int CheckRow(TDBGridEh& grid, const std::string& word) {
    const int row = ParseCount(word, "a row");
    const int rows = GridRows(grid);
    if (row < 1 || row > rows)
        Refuse("the grid " + grid.Name() + " has no row " + word + " (it shows " + std::to_string(rows) +
               " rows)");
    return row;
}

// What the cell shows for the record at 0-based `position`, and its check box.
void CellParams(TDBGridEh& grid, TColumnEh& column, int position, TColCellParamsEh& params) {
    // Needs an open dataset and a position below its record count. The callers see to that through
    // CheckRow, GridRows or their own loop over the records.
    TActiveRecordScope scope(GridData(grid), position);
    column.FillColCellParams(params);
}

std::string CellText(TDBGridEh& grid, TColumnEh& column, int position) {
    TColCellParamsEh params;
    CellParams(grid, column, position, params);
    // Check box cells have no text to compare, so a ticked one reads as "x" and any other as an
    // empty text, in `expect-cell` and `dump` alike.
    if (column.Checkboxes() || SameText(column.FieldName(), kSelectField))
        return params.CheckboxState() == cbChecked ? "x" : "";
    return params.Text();
}

// The rows (from 1) that are selected: those whose selection check box is ticked when the grid
// has one, else the current row.
std::vector<int> SelectedRows(TDBGridEh& grid) {
    // The result is in ascending order, which ExpectSelection relies on when it compares. A grid
    // with a selection column and no tick gives an empty list; the current row is used only when
    // there is no such column.
    std::vector<int> rows;
    TDataSet* ds = GridData(grid);
    if (!ds || ds->IsEmpty()) return rows;
    auto& columns = grid.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        if (!SameText(columns[i]->FieldName(), kSelectField)) continue;
        for (int p = 0; p < ds->RecordCount(); ++p) {
            TColCellParamsEh params;
            CellParams(grid, *columns[i], p, params);
            if (params.CheckboxState() == cbChecked) rows.push_back(p + 1);
        }
        return rows;
    }
    rows.push_back(ds->RecNo());
    return rows;
}

// Brings the record at `position` and the column into view; the centre of the cell, or of its
// title with `title`, in the grid's client coordinates.
TPoint CellCentre(TDBGridEh& grid, int columnIndex, int position, bool title) {
    // Works out the grid cell in two coordinate systems: `columnIndex` and `position` count all
    // columns and records, while CellRect wants what is on the screen, including the title row and
    // the indicator column.
    TColumnEh* column = grid.Columns()[columnIndex];
    if (!column->Visible()) Refuse("the column " + Quoted(column->Title().Caption()) + " is hidden");
    if (title && !(grid.Options() & dgTitles)) Refuse("the grid " + grid.Name() + " shows no titles");
    int screenRow = 0;
    if (!title) {
        // Scrolls only when the record is out of view, so a visible row is clicked where it
        // stands. TopRecord is read again afterwards, and the title row takes up one place: record
        // 12 with 10 on top is screen row 3 when titles are shown, else 2.
        if (position < grid.TopRecord() || position >= grid.TopRecord() + grid.VisibleDataRowCount())
            grid.SetTopRecord(position);
        screenRow = position - grid.TopRecord() + ((grid.Options() & dgTitles) ? 1 : 0);
    }
    const int x = columnIndex + ((grid.Options() & dgIndicator) ? 1 : 0);
    TRect r = grid.CellRect(x, screenRow);
    // An empty rectangle is taken to mean that the column is scrolled out sideways. SetLeftCol
    // counts visible columns only: with columns A, B (hidden) and C, column C has index 2 but
    // position 1 here. If the cell is still empty after that, the step is refused.
    if (r.Width() <= 0 || r.Height() <= 0) {
        const std::vector<TColumnEh*> visible = grid.VisibleColumns();
        const auto it = std::find(visible.begin(), visible.end(), column);
        if (it != visible.end()) grid.SetLeftCol(static_cast<int>(it - visible.begin()));
        r = grid.CellRect(x, screenRow);
    }
    if (r.Width() <= 0 || r.Height() <= 0) Refuse("the cell is not on the screen");
    return {r.Left + r.Width() / 2, r.Top + r.Height() / 2};
}

// ---- message boxes

std::string DescribeStyle(const TMsgBoxStyle& style) {
    // Indexed by the icon's enum value, so the order and number of these texts must follow that
    // enum.
    static const char* const kIcons[] = {"no icon", "stop icon", "question icon", "warning icon",
                                         "information icon"};
    std::string buttons;
    for (int b : style.Buttons)
        buttons += (buttons.empty() ? "" : "/") + MsgBoxButtonCaption(b);
    return buttons + ", " + kIcons[static_cast<int>(style.Icon)] + ", default " +
           MsgBoxButtonCaption(style.DefaultResult());
}

// Compares the default button and the result of Esc too, so a box with the right buttons but
// another default does not pass.
bool SameStyle(const TMsgBoxStyle& a, const TMsgBoxStyle& b) {
    return a.Buttons == b.Buttons && a.Icon == b.Icon && a.DefaultIndex == b.DefaultIndex &&
           a.EscapeResult == b.EscapeResult;
}

std::string BoxText(const TznMsgBoxForm& box) {
    // Line breaks read as "\n", so that a script line can name them.
    return StringReplace(box.lblText->Caption(), "\n", "\\n", true);
}

std::string DescribeBox(const TznMsgBoxForm& box) {
    return Quoted(BoxText(box)) + " under " + Quoted(box.Caption()) + " (" + DescribeStyle(box.Style()) + ")";
}

// ---- files the host writes

struct TFileStamp {
    std::string name; // the path below its output folder: a user may choose a sub-folder
    fs::file_time_type time;
};
using TFileStamps = std::map<std::string, TFileStamp>;

// Uses the error-code forms of the filesystem calls: a folder that is missing or unreadable ends
// its own walk and contributes nothing further, without an exception. The full path is the key, so
// files of one name in two folders stay apart.
TFileStamps StampFiles(const std::vector<std::string>& folders) {
    TFileStamps stamps;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec))
                stamps[it->path().string()] = {it->path().lexically_relative(folder).string(),
                                               it->last_write_time(ec)};
    }
    return stamps;
}

// A menu's item by caption, "&" markers ignored, and a trailing accelerator in brackets too:
// "编号" finds "编号(&B)".
TMenuItem* MenuItemCalled(const TMenuItem& menu, const std::string& caption) {
    // The menu's own search goes first. For "编号(&B)" the stripped text is "编号(B)", whose bracket
    // opens at byte 6 and whose length is 9, just 3 more; a longer bracket is part of the caption
    // and has to be written out.
    if (TMenuItem* item = menu.Find(caption)) return item;
    for (int i = 0; i < menu.Count(); ++i) {
        std::string text = StripHotkey(menu.Items(i)->Caption());
        const size_t open = text.rfind('(');
        if (open != std::string::npos && text.size() == open + 3 && text.back() == ')' &&
            text.substr(0, open) == caption)
            return menu.Items(i);
    }
    return nullptr;
}

// The keys are in lower case because Answer lowers the script's word before looking it up.
const std::map<std::string, int> kAnswers = {
    {"ok", znmb::IdOK},       {"cancel", znmb::IdCancel}, {"yes", znmb::IdYes},       {"no", znmb::IdNo},
    {"abort", znmb::IdAbort}, {"retry", znmb::IdRetry},   {"ignore", znmb::IdIgnore},
};

} // namespace

bool ScriptPatternMatches(std::string_view pattern, std::string_view text) {
    // Greedy with a return to the last "*": each mismatch moves that star's start on by one
    // character, so the work is bounded by pattern × text, never exponential in the stars.
    constexpr size_t none = std::string_view::npos;
    // `starP` is the pattern position after the last "*" and `starT` where the text after its run
    // begins. For "a*c" against "abcc", the star first takes nothing, then "b"; "c" matches, but a
    // "c" is left over with the pattern used up, so the star takes "bc" and the last "c" ends
    // both.
    size_t p = 0, t = 0, starP = none, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = ++p;
            starT = t;
        } else if (p < pattern.size() && pattern[p] == '?') {
            // Steps over a whole UTF-8 character, so one "?" stands for "编" although it has three
            // bytes.
            ++p;
            t = Utf8NextCharPos(text, t);
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starP != none) {
            starT = Utf8NextCharPos(text, starT);
            t = starT;
            p = starP;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty run: "a*" matches "a", and "*" matches an empty text.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// ---- the runner

class TScriptRunner::TImpl {
public:
    explicit TImpl(TScriptOptions options) : m_options(std::move(options)) {}

    std::optional<TScriptFailure> Run(const TScript& script);
    // Public because TScriptRunner::PassedSteps reads it directly.
    int m_passed{0};

private:
    // The runner whose script is running; modal forms go to it. One script runs at a time.
    static inline TImpl* s_running = nullptr;
    static void QueueModalHandler();
    void OnModal(TCustomForm& form);
    // Runs lines until the script ends or fails, or, with `modal`, until that form is closed.
    void RunLines(TCustomForm* modal);
    void Step(const TScriptLine& line);
    void Fail(const TScriptLine* line, const std::string& reason);
    // The messages waiting are handled, the window is brought up to date, one idle cycle runs.
    void Settle();
    void Pause();

    TCustomForm* ActiveForm() const;
    TComponent* Find(const std::string& name) const;
    template <class T> T& FindAs(const std::string& name, const char* what) const;
    TControl& FindClickable(const std::string& name) const;
    TznMsgBoxForm& TopBox(const char* command) const;
    std::string WhereLine(const TScriptLine& line) const {
        return m_options.source + ":" + std::to_string(line.number) + ": " + line.text;
    }

    void Click(const TScriptLine& line, bool dbl);
    void Title(const TScriptLine& line);
    void Menu(const TScriptLine& line);
    void Key(const TScriptLine& line);
    void SetProp(const TScriptLine& line);
    void ExpectProp(const TScriptLine& line);
    void ExpectBox(const TScriptLine& line);
    void Answer(const TScriptLine& line);
    void ExpectForm(const TScriptLine& line);
    void ExpectClosed(const TScriptLine& line);
    void ExpectRows(const TScriptLine& line);
    void ExpectCell(const TScriptLine& line);
    void ExpectSelection(const TScriptLine& line);
    void ExpectCall(const TScriptLine& line);
    void ExpectFile(const TScriptLine& line);
    void ExpectNoFile(const TScriptLine& line);
    // The files written to the output folders since the script started, by their names below them.
    std::vector<std::string> WrittenFiles() const;
    void Shot(const TScriptLine& line);
    void Dump(const TScriptLine& line);

    TScriptOptions m_options;
    std::unique_ptr<TStepWatch> m_watch;
    // Points into the script given to Run, which has to outlive that run.
    const std::vector<TScriptLine>* m_lines{nullptr};
    // Shared by all nested RunLines calls: the lines worked inside a modal form are used up for
    // the outer loop too, which goes on after them.
    size_t m_next{0};
    std::vector<const TScriptLine*> m_executing; // the lines being worked, outermost first
    // Once set, every RunLines loop on the stack stops and no further line is started.
    std::optional<TScriptFailure> m_failure;
    // An index into the application's list of shown messages, which is why the first new one can
    // be quoted.
    size_t m_errorsSeen{0};     // error messages the application had shown before the current step
    uint64_t m_callsChecked{0}; // expect-call looks at calls after this one
    TFileStamps m_filesAtStart;
};

// Takes the starting points first: business calls, output files and error messages that were there
// before the script do not count for it.
std::optional<TScriptFailure> TScriptRunner::TImpl::Run(const TScript& script) {
    if (!Application) return TScriptFailure{0, "", "there is no application to run the script against"};
    m_lines = &script.lines;
    m_next = 0;
    m_passed = 0;
    m_failure.reset();
    m_executing.clear();
    m_callsChecked = m_options.calls ? m_options.calls->Total() : 0;
    m_filesAtStart = StampFiles(m_options.outputFolders);
    m_errorsSeen = Application->ShownMessages().size();
    m_watch = std::make_unique<TStepWatch>(m_options.stepBound);
    // The one handler stays queued between runs; a form that runs modally with no script running
    // (the host closing) is cancelled.
    if (Application->PendingModalHandlers() == 0) QueueModalHandler();
    s_running = this;
    RunLines(nullptr);
    s_running = nullptr;
    // Stops and joins the watcher, so that what the host does after the script is not bounded.
    m_watch.reset();
    return m_failure;
}

void TScriptRunner::TImpl::QueueModalHandler() {
    Application->QueueModalHandler([](TCustomForm& form) {
        // Queued again at once, so that a form opened from inside this one has a handler too, and
        // one stays waiting for as long as the application lives.
        QueueModalHandler();
        if (s_running)
            s_running->OnModal(form);
        else
            form.SetModalResult(mrCancel); // no script is running: nobody answers
    });
}

void TScriptRunner::TImpl::OnModal(TCustomForm& form) {
    // The innermost line still at work is the one whose step opened this form, so it gets the
    // blame for what goes wrong with the form.
    const TScriptLine* opener = m_executing.empty() ? nullptr : m_executing.back();
    // The form may be destroyed while the nested lines run. It must not be touched after this
    // token has expired.
    TAliveToken alive = form.AliveToken();
    if (!m_failure) {
        auto* box = dynamic_cast<TznMsgBoxForm*>(&form);
        const TScriptLine* next = m_next < m_lines->size() ? &(*m_lines)[m_next] : nullptr;
        // A message box has to be met by `expect-box` or `shot`. An `answer` straight away is
        // refused, so that a script cannot dismiss a box without noticing which one it was.
        if (box && next && next->words[0] != "expect-box" && next->words[0] != "shot")
            Fail(opener, "an unexpected message box: " + DescribeBox(*box) + "; the next line, " +
                             std::to_string(next->number) + ", does not expect it");
        else
            RunLines(&form);
        // Reached with the form still open only when the nested loop ran out of lines. Without
        // this failure the script would count as passed with a dialog left unanswered.
        if (!m_failure && !alive.expired() && form.ModalResult() == mrNone)
            Fail(opener, std::string(box ? "the message box " + DescribeBox(*box)
                                         : "the modal form " + DescribeForm(&form)) +
                             " that this line opened is never answered: the script ends while it is open");
    }
    // A failed script cancels every form still open, so that the program unwinds.
    if (!alive.expired() && form.ModalResult() == mrNone) form.SetModalResult(mrCancel);
}

void TScriptRunner::TImpl::RunLines(TCustomForm* modal) {
    TAliveToken alive = modal ? modal->AliveToken() : TAliveToken{};
    while (!m_failure && m_next < m_lines->size()) {
        if (modal && (alive.expired() || modal->ModalResult() != mrNone || !modal->Modal())) return;
        const TScriptLine& line = (*m_lines)[m_next++];
        // Entered before the first Settle, because waiting messages can open a modal form as well
        // and OnModal then looks for the line to blame.
        m_executing.push_back(&line);
        m_watch->Beat(WhereLine(line));
        try {
            // Settling before the step lets it find the form up to date; settling after it brings
            // out the effects and errors while this line is still the one held responsible.
            Settle();
            Step(line);
            Settle();
            const auto& errors = Application->ShownMessages();
            if (errors.size() > m_errorsSeen)
                Fail(&line, "the host showed an error: " + errors[m_errorsSeen]);
        } catch (const std::exception& e) {
            Fail(&line, e.what());
        }
        // Carried forward after each line, so that the next one answers only for messages shown
        // during its own work.
        if (Application) m_errorsSeen = Application->ShownMessages().size();
        m_executing.pop_back();
        if (!m_failure) ++m_passed;
        // The pause runs before the next beat and so counts towards the step's bound; it has to be
        // shorter than that bound.
        Pause();
        // Starts the bound afresh for whatever follows, including the rest of an outer step whose
        // modal form has just closed. A hang there is printed with this line.
        m_watch->Beat(WhereLine(line));
    }
}

// Keeps the first failure. When a nested line fails, the outer line often fails as a result, and
// its reason must not replace the real one.
void TScriptRunner::TImpl::Fail(const TScriptLine* line, const std::string& reason) {
    if (m_failure) return;
    m_failure = line ? TScriptFailure{line->number, line->text, reason} : TScriptFailure{0, "", reason};
}

void TScriptRunner::TImpl::Settle() {
    // Messages are handled again after the window's events and after the idle cycle, since both
    // can post new ones. A window closed by hand ends the script here as a failed step.
    Application->ProcessMessages();
    if (IWindowBackend* backend = WindowBackend()) {
        if (!backend->PumpEvents(false)) Refuse("the window was closed");
        Application->ProcessMessages();
    }
    Application->DoIdle();
    Application->ProcessMessages();
}

void TScriptRunner::TImpl::Pause() {
    // With a pause of zero the loop is not entered. Otherwise events are pumped about every 15 ms,
    // so the window keeps being drawn while someone watches.
    const auto until = std::chrono::steady_clock::now() + m_options.pause;
    while (std::chrono::steady_clock::now() < until) {
        if (IWindowBackend* backend = WindowBackend()) backend->PumpEvents(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

// A modal form comes before all others, as it alone takes input; the main form is the last resort
// and may be null.
TCustomForm* TScriptRunner::TImpl::ActiveForm() const {
    if (TCustomForm* modal = Application->ModalForm()) return modal;
    if (Screen && Screen->ActiveForm() && Screen->ActiveForm()->Visible()) return Screen->ActiveForm();
    return Application->MainForm();
}

// Looks in the active form only, so while a dialog is open the components of the form beneath it
// cannot be named.
TComponent* TScriptRunner::TImpl::Find(const std::string& name) const {
    TCustomForm* form = ActiveForm();
    if (!form) Refuse("there is no form to look for " + Quoted(name) + " in");
    TComponent* found = FindNamed(form, name);
    if (!found) Refuse("there is no component " + Quoted(name) + " in the active form " + DescribeForm(form));
    return found;
}

template <class T> T& TScriptRunner::TImpl::FindAs(const std::string& name, const char* what) const {
    TComponent* c = Find(name);
    auto* typed = dynamic_cast<T*>(c);
    if (!typed) Refuse(Quoted(name) + " is a " + c->ClassName() + ", not " + what);
    return *typed;
}

// For steps that act with the mouse: what a user could not see or click is refused here. `set` and
// `expect` go through Find alone and so also reach hidden or disabled components.
TControl& TScriptRunner::TImpl::FindClickable(const std::string& name) const {
    auto& control = FindAs<TControl>(name, "a control");
    if (!control.Showing()) Refuse(Quoted(name) + " is not shown");
    if (!EffectivelyEnabled(&control)) Refuse(Quoted(name) + " is disabled");
    return control;
}

TznMsgBoxForm& TScriptRunner::TImpl::TopBox(const char* command) const {
    auto* box = dynamic_cast<TznMsgBoxForm*>(Application->ModalForm());
    if (!box)
        Refuse(std::string(command) + ": no message box is open (the active form is " +
               DescribeForm(ActiveForm()) + ")");
    return *box;
}

void TScriptRunner::TImpl::Step(const TScriptLine& line) {
    using TCommand = void (TImpl::*)(const TScriptLine&);
    struct TEntry {
        const char* name;
        size_t minWords, maxWords; // counting the command
        // Null for the commands that Step handles itself. A new entry with null here needs its own
        // branch at the end of Step, or a null member pointer would be called.
        TCommand run;
        const char* usage;
    };
    // The word counts include the command itself: `click` allows 7 for name, row, column and three
    // modifiers. SIZE_MAX leaves the number of words open.
    static const TEntry kCommands[] = {
        {"set", 3, 3, &TImpl::SetProp, "set NAME.PROP VALUE"},
        {"expect", 3, 3, &TImpl::ExpectProp, "expect NAME.PROP VALUE"},
        {"click", 2, 7, nullptr, "click NAME [ROW COL [ctrl] [shift] [right]]"},
        {"dblclick", 2, 4, nullptr, "dblclick NAME [ROW COL]"},
        {"title", 3, 3, &TImpl::Title, "title NAME COL"},
        {"menu", 3, 3, &TImpl::Menu, "menu NAME \"ITEM|ITEM\""},
        {"key", 2, 2, &TImpl::Key, "key [ctrl+][shift+][alt+]KEY"},
        {"type", 2, 2, nullptr, "type \"TEXT\""},
        {"expect-box", 4, 4, &TImpl::ExpectBox, "expect-box \"TEXT\" \"CAPTION\" FLAGS"},
        {"answer", 2, 2, &TImpl::Answer, "answer ok|cancel|yes|no|abort|retry|ignore"},
        {"expect-form", 2, 2, &TImpl::ExpectForm, "expect-form NAME"},
        {"expect-closed", 1, 1, &TImpl::ExpectClosed, "expect-closed"},
        {"expect-rows", 3, 3, &TImpl::ExpectRows, "expect-rows NAME N"},
        {"expect-cell", 5, 5, &TImpl::ExpectCell, "expect-cell NAME ROW COL \"TEXT\""},
        {"expect-selection", 2, SIZE_MAX, &TImpl::ExpectSelection, "expect-selection NAME ROW..."},
        {"expect-call", 2, SIZE_MAX, &TImpl::ExpectCall, "expect-call METHOD \"ATTR=VALUE\"..."},
        {"expect-file", 2, 2, &TImpl::ExpectFile, "expect-file PATTERN"},
        {"expect-no-file", 2, 2, &TImpl::ExpectNoFile, "expect-no-file PATTERN"},
        {"shot", 2, 2, &TImpl::Shot, "shot FILE.png"},
        {"dump", 2, 2, &TImpl::Dump, "dump NAME"},
    };
    const std::string& command = line.words[0];
    const auto* entry = std::find_if(std::begin(kCommands), std::end(kCommands),
                                     [&](const TEntry& e) { return command == e.name; });
    if (entry == std::end(kCommands)) Refuse("unknown command " + Quoted(command));
    // Checked before the handlers run, which is why they index `line.words` up to their minimum
    // without testing.
    if (line.words.size() < entry->minWords || line.words.size() > entry->maxWords)
        Refuse(std::string("it reads: ") + entry->usage);
    // A box blocks the forms below it, so a command meant for one of those is refused with the
    // box's text, which tells the reader of the failure what got in the way.
    if (auto* box = dynamic_cast<TznMsgBoxForm*>(Application->ModalForm());
        box && command != "expect-box" && command != "answer" && command != "shot")
        Refuse("a message box is open: " + DescribeBox(*box) + "; answer it first");
    if (command == "click" || command == "dblclick")
        Click(line, command == "dblclick");
    else if (command == "type")
        vcltest::Type(line.words[1]);
    else
        (this->*entry->run)(line);
}

void TScriptRunner::TImpl::Click(const TScriptLine& line, bool dbl) {
    const auto& w = line.words;
    // Two words click the control itself at no given point; a grid cell needs both row and column,
    // so three words are refused.
    if (w.size() == 2) {
        TControl& control = FindClickable(w[1]);
        dbl ? vcltest::DblClick(&control) : vcltest::Click(&control);
        return;
    }
    if (w.size() < 4) Refuse("a grid cell is named by a row and a column: " + w[0] + " NAME ROW COL");
    auto& grid = FindAs<TDBGridEh>(w[1], "a grid");
    if (!grid.Showing() || !EffectivelyEnabled(&grid)) Refuse(Quoted(w[1]) + " is not shown or disabled");
    const int row = CheckRow(grid, w[2]);
    // The click goes to the cell's centre as a mouse event on the grid, so the grid does its own
    // hit test and selection. CellCentre scrolls the cell into view first.
    const TPoint p = CellCentre(grid, FindColumn(grid, w[3]), row - 1, false);
    TShiftState shift = 0;
    TMouseButton button = mbLeft;
    for (size_t i = 4; i < w.size(); ++i) {
        if (dbl) Refuse("dblclick takes no modifiers");
        if (w[i] == "ctrl")
            shift |= ssCtrl;
        else if (w[i] == "shift")
            shift |= ssShift;
        else if (w[i] == "right")
            button = mbRight;
        else
            Refuse("unknown modifier " + Quoted(w[i]) + " (ctrl, shift or right)");
    }
    if (dbl)
        vcltest::DblClick(&grid, p.x, p.y);
    else
        vcltest::Click(&grid, p.x, p.y, button, shift);
}

void TScriptRunner::TImpl::Title(const TScriptLine& line) {
    auto& grid = FindAs<TDBGridEh>(line.words[1], "a grid");
    if (!grid.Showing() || !EffectivelyEnabled(&grid))
        Refuse(Quoted(line.words[1]) + " is not shown or disabled");
    // The position 0 has no effect here: with `title` set, only the column is brought into view.
    const TPoint p = CellCentre(grid, FindColumn(grid, line.words[2]), 0, true);
    vcltest::Click(&grid, p.x, p.y);
}

void TScriptRunner::TImpl::Menu(const TScriptLine& line) {
    TControl& control = FindClickable(line.words[1]);
    TPopupMenu* menu = nullptr;
    // Takes the nearest menu going up through the parents, so a right click on a control without
    // its own menu uses that of its panel or form.
    for (TControl* c = &control; c && !menu; c = c->Parent())
        menu = c->PopupMenu();
    if (!menu) Refuse(Quoted(line.words[1]) + " has no context menu");
    // The items are then looked up in the menu that really opened and not in the one found above,
    // so the script sees the state its opening left it in.
    vcltest::RightClick(&control);
    TPopupMenu* open = vcltest::OpenPopupMenu();
    if (!open) Refuse("the context menu of " + Quoted(line.words[1]) + " did not open");
    TMenuItem* item = open->Items();
    std::string path;
    // Goes down one level per part: for "视图|列" it finds "视图" in the menu and "列" among its items.
    // `path` gathers the parts found, so a failure names how far it got and what was on offer
    // there.
    for (const std::string& caption : SplitDelimitedText(line.words[2], '|', '\0', true)) {
        TMenuItem* next = MenuItemCalled(*item, caption);
        if (!next) {
            std::string known;
            for (int i = 0; i < item->Count(); ++i)
                if (!item->Items(i)->IsLine() && item->Items(i)->Visible())
                    known += (known.empty() ? "" : ", ") + StripHotkey(item->Items(i)->Caption());
            // Closed before the step fails, so that no open menu is left behind while the program
            // unwinds.
            open->CloseMenu();
            Refuse("the menu has no item " + Quoted(path + caption) + " (there: " + known + ")");
        }
        path += caption + "|";
        item = next;
    }
    if (!item->Visible() || !item->Enabled()) {
        open->CloseMenu();
        Refuse("the menu item " + Quoted(line.words[2]) + " is " + (item->Visible() ? "disabled" : "hidden"));
    }
    vcltest::ClickMenuItem(item);
}

void TScriptRunner::TImpl::Key(const TScriptLine& line) {
    // Zero is what an unreadable key text yields, so it serves as the error test.
    const TShortCut sc = TextToShortCut(line.words[1]);
    if (!sc)
        Refuse("unknown key " + Quoted(line.words[1]) +
               " (e.g. Enter, Esc, Tab, F5, Del, ctrl+A, shift+Down)");
    Word key = 0;
    TShiftState shift = 0;
    ShortCutToKey(sc, key, shift);
    vcltest::PressKey(key, shift);
}

namespace {
// NAME.PROP split at the first dot.
std::pair<std::string, std::string> SplitProp(const std::string& word) {
    // Only the first dot separates, so "Grid.Font.Size" asks component "Grid" for property
    // "Font.Size"; whether such a property exists is decided in ReadProp.
    const size_t dot = word.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == word.size())
        Refuse("a property is named NAME.PROP, not " + Quoted(word));
    return {word.substr(0, dot), word.substr(dot + 1)};
}

Variant ReadProp(TComponent& c, const std::string& name, const std::string& prop) {
    if (!IsPublishedProp(&c, prop))
        Refuse(name + " (" + c.ClassName() + ") publishes no property " + Quoted(prop));
    return GetPropValue(&c, prop);
}
} // namespace

void TScriptRunner::TImpl::SetProp(const TScriptLine& line) {
    auto [name, prop] = SplitProp(line.words[1]);
    TComponent& c = *Find(name);
    // Read first because its type tells ValueFor how to take the script's text. The value is
    // written to the property directly, not typed in, so the control need not be visible or
    // enabled.
    const Variant current = ReadProp(c, name, prop);
    SetPropValue(&c, prop, ValueFor(current, line.words[2], line.words[1]));
}

void TScriptRunner::TImpl::ExpectProp(const TScriptLine& line) {
    auto [name, prop] = SplitProp(line.words[1]);
    const Variant value = ReadProp(*Find(name), name, prop);
    const std::string text = ValueText(value);
    // Booleans ignore letter case, so "True" passes, but "1" does not although `set` takes it.
    // Everything else must match exactly; no pattern is used.
    const bool same = value.VarType() == varBoolean ? SameText(text, line.words[2]) : text == line.words[2];
    if (!same) Refuse(line.words[1] + " is " + Quoted(text) + ", not " + Quoted(line.words[2]));
}

void TScriptRunner::TImpl::ExpectBox(const TScriptLine& line) {
    TznMsgBoxForm& box = TopBox("expect-box");
    int flags = 0;
    if (!TryStrToInt(line.words[3], flags))
        Refuse("the flags must be a number, not " + Quoted(line.words[3]));
    // The flags are decoded to a style, so boxes are compared by their buttons, icon, default and
    // Esc result, not by the raw number. Only the text is a pattern; the caption must be equal.
    const TMsgBoxStyle wanted = DecodeMsgBoxFlags(flags);
    // A "*" in the text stands for any run of characters (a file's path, a count).
    const std::string& text = line.words[1];
    if (!ScriptPatternMatches(text, BoxText(box)) || box.Caption() != line.words[2] ||
        !SameStyle(box.Style(), wanted))
        Refuse("the message box is " + DescribeBox(box) + ", not " + Quoted(line.words[1]) + " under " +
               Quoted(line.words[2]) + " (" + DescribeStyle(wanted) + ")");
}

// Clicks the real button, so the box closes the way it does for a user, and the loop nested for
// the box then returns to the line that opened it.
void TScriptRunner::TImpl::Answer(const TScriptLine& line) {
    TznMsgBoxForm& box = TopBox("answer");
    const auto it = kAnswers.find(LowerCase(line.words[1]));
    if (it == kAnswers.end()) Refuse("answer takes ok, cancel, yes, no, abort, retry or ignore");
    TButton* button = box.ButtonFor(it->second);
    if (!button)
        Refuse("the message box has no " + MsgBoxButtonCaption(it->second) + " button (" +
               DescribeStyle(box.Style()) + ")");
    vcltest::Click(button);
}

void TScriptRunner::TImpl::ExpectForm(const TScriptLine& line) {
    TCustomForm* form = ActiveForm();
    const std::string& want = line.words[1];
    // A form may be named by its name, its class or its class without the "T": `znLoginForm`
    // accepts a TznLoginForm.
    if (!form || !(SameText(form->Name(), want) || SameText(form->ClassName(), want) ||
                   SameText(form->ClassName(), "T" + want)))
        Refuse("the active form is " + DescribeForm(form) + " (" + (form ? form->ClassName() : "none") + ")");
}

void TScriptRunner::TImpl::ExpectClosed(const TScriptLine&) {
    if (!Application->Terminated()) Refuse("the main window is still open");
}

void TScriptRunner::TImpl::ExpectRows(const TScriptLine& line) {
    const int want = ParseCount(line.words[2], "the number of rows");
    auto& grid = FindAs<TDBGridEh>(line.words[1], "a grid");
    const int rows = GridRows(grid);
    if (rows != want)
        Refuse("the grid " + line.words[1] + " shows " + std::to_string(rows) + " rows, not " +
               line.words[2]);
}

void TScriptRunner::TImpl::ExpectCell(const TScriptLine& line) {
    auto& grid = FindAs<TDBGridEh>(line.words[1], "a grid");
    const int row = CheckRow(grid, line.words[2]);
    const std::string text = CellText(grid, *grid.Columns()[FindColumn(grid, line.words[3])], row - 1);
    if (text != line.words[4]) Refuse("the cell shows " + Quoted(text) + ", not " + Quoted(line.words[4]));
}

void TScriptRunner::TImpl::ExpectSelection(const TScriptLine& line) {
    auto& grid = FindAs<TDBGridEh>(line.words[1], "a grid");
    std::vector<int> want;
    // The rows may be written in any order, as they are sorted before the comparison, but a row
    // written twice never matches. With no rows given, nothing may be selected.
    for (size_t i = 2; i < line.words.size(); ++i)
        want.push_back(ParseCount(line.words[i], "a row"));
    std::sort(want.begin(), want.end());
    const std::vector<int> selected = SelectedRows(grid);
    if (selected != want) {
        std::string rows;
        for (int r : selected)
            rows += (rows.empty() ? "" : " ") + std::to_string(r);
        Refuse("the selected rows are " + (rows.empty() ? std::string("none") : rows));
    }
}

void TScriptRunner::TImpl::ExpectCall(const TScriptLine& line) {
    if (!m_options.calls) Refuse("this host records no business calls");
    const std::string& method = line.words[1];
    const TBusinessCallLog::TCall* found = nullptr;
    std::string since;
    // The loop does not stop at a match, so the latest call of that method is the one examined.
    for (const auto& call : m_options.calls->Calls()) {
        if (call.number <= m_callsChecked) continue;
        since += (since.empty() ? "" : ", ") + call.method;
        if (SameText(call.method, method)) found = &call;
    }
    if (!found)
        Refuse("no call of " + method +
               " since the last check (the calls since: " + (since.empty() ? "none" : since) + ")");
    // Moves past the call found and all before it. With calls 5 A, 6 B and 7 A, checking A takes
    // 7, and a later check for B no longer sees 6; checks have to follow the order of the calls.
    m_callsChecked = found->number;
    pugi::xml_document doc;
    if (!doc.load_string(found->paramXml.c_str()))
        Refuse("the call's parameters are not XML: " + found->paramXml);
    const pugi::xml_node root = doc.document_element();
    for (size_t i = 2; i < line.words.size(); ++i) {
        const std::string& pair = line.words[i];
        const size_t eq = pair.find('=');
        // Split at the first "=", so a value may itself hold one, and "ATTR=" expects an empty
        // value.
        if (eq == std::string::npos || eq == 0)
            Refuse("a parameter is written ATTR=VALUE, not " + Quoted(pair));
        const std::string attr = pair.substr(0, eq), want = pair.substr(eq + 1);
        pugi::xml_attribute a;
        // Only the root element's attributes are looked at; names ignore letter case, values do
        // not.
        for (pugi::xml_attribute x : root.attributes())
            if (SameText(x.name(), attr)) a = x;
        if (!a) Refuse("the call of " + method + " has no parameter " + attr + ": " + found->paramXml);
        if (want != a.value())
            Refuse(attr + " was " + Quoted(a.value()) + ", not " + Quoted(want) + ": " + found->paramXml);
    }
}

std::vector<std::string> TScriptRunner::TImpl::WrittenFiles() const {
    std::vector<std::string> written;
    for (const auto& [path, stamp] : StampFiles(m_options.outputFolders)) {
        const auto before = m_filesAtStart.find(path);
        // A file counts when it is new or its time differs from the one at the start, so
        // overwriting an old export is noticed.
        if (before == m_filesAtStart.end() || before->second.time != stamp.time)
            written.push_back(stamp.name);
    }
    return written;
}

void TScriptRunner::TImpl::ExpectFile(const TScriptLine& line) {
    const std::string& pattern = line.words[1];
    std::string seen;
    for (const std::string& name : WrittenFiles()) {
        // The pattern is matched against the path below the output folder, and "*" runs across
        // folder separators too: "*.xls" finds "sub/a.xls".
        if (ScriptPatternMatches(pattern, name)) return;
        seen += (seen.empty() ? "" : ", ") + name;
    }
    std::string folders;
    for (const std::string& f : m_options.outputFolders)
        folders += (folders.empty() ? "" : ", ") + f;
    Refuse("no file matching " + Quoted(pattern) + " was written to " +
           (folders.empty() ? "any folder" : folders) + " (written: " + (seen.empty() ? "none" : seen) + ")");
}

void TScriptRunner::TImpl::ExpectNoFile(const TScriptLine& line) {
    // Looks at everything written since the script began, including files an earlier `expect-file`
    // has already found.
    for (const std::string& name : WrittenFiles())
        if (ScriptPatternMatches(line.words[1], name)) Refuse("the file " + Quoted(name) + " was written");
}

void TScriptRunner::TImpl::Shot(const TScriptLine& line) {
    const fs::path name(line.words[1]);
    // Appending an absolute path to the shots folder would replace that folder, and ".." could
    // lead out of it, so both are refused.
    if (name.is_absolute() || !EndsText(".png", line.words[1]) ||
        std::any_of(name.begin(), name.end(), [](const fs::path& p) { return p == ".."; }))
        Refuse("a shot is a .png file inside the shots folder, not " + Quoted(line.words[1]));
    const fs::path path = fs::path(m_options.shotsFolder) / name;
    std::error_code ec;
    // The error is not looked at here; a folder that could not be made is left to show when the
    // picture is written.
    fs::create_directories(path.parent_path(), ec);
    TCustomForm* form = ActiveForm();
    if (!form) Refuse("there is no form to take a picture of");
    std::string error;
    if (!SnapshotToPng(*form, path.string(), &error)) Refuse(error);
}

void TScriptRunner::TImpl::Dump(const TScriptLine& line) {
    auto& grid = FindAs<TDBGridEh>(line.words[1], "a grid");
    // Prints one line of titles and one per record, cells separated by tabs, with hidden columns
    // left out.
    std::ostream& out = m_options.dumpOut ? *m_options.dumpOut : std::cout;
    const std::vector<TColumnEh*> columns = grid.VisibleColumns();
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i)
        text += (i ? "\t" : "") + columns[i]->Title().Caption();
    text += "\n";
    for (int p = 0; p < GridRows(grid); ++p) {
        for (size_t i = 0; i < columns.size(); ++i)
            text += (i ? "\t" : "") + CellText(grid, *columns[i], p);
        text += "\n";
    }
    // Flushed at once, because the watch may later end the process without flushing any stream.
    out << text << std::flush;
}

TScriptRunner::TScriptRunner(TScriptOptions options) : m_impl(std::make_unique<TImpl>(std::move(options))) {}
TScriptRunner::~TScriptRunner() = default;

std::optional<TScriptFailure> TScriptRunner::Run(const TScript& script) {
    return m_impl->Run(script);
}

// Run sets this back to zero. A line worked inside a modal form is counted before the line that
// opened the form.
int TScriptRunner::PassedSteps() const {
    return m_impl->m_passed;
}
