#pragma once
// Scripts that drive the host as a user would: one command a line, worked through the toolkit's
// input path against the application's forms. See hostapp/scripts/README.md for the language.
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TBusinessCallLog;
class IWindowBackend;

// One command: its line number (from 1), the line as written and its words, quotes removed.
struct TScriptLine {
    int number{0};
    std::string text;
    std::vector<std::string> words;
};

// Why a script stopped: the line (0 when none is to blame), its text and the reason.
struct TScriptFailure {
    int line{0};
    std::string text;
    std::string reason;
};

struct TScript {
    std::vector<TScriptLine> lines; // commands only; blank and comment lines are left out
};

// Splits a script into commands. Words are separated by blanks; a word in double quotes may hold
// blanks ("" inside stands for one quote); a word starting with '#' outside quotes starts a
// comment. Refuses text that is not UTF-8 and a quote left open.
std::optional<TScriptFailure> ParseScript(std::string_view text, TScript& script);

// Whether `text` matches `pattern`, in which "*" stands for any run of characters, "?" for one
// character and every other character for itself (file names and box texts hold brackets).
bool ScriptPatternMatches(std::string_view pattern, std::string_view text);

// "FILE:LINE: TEXT" and the reason on a second line, as the host prints a failure.
std::string FormatScriptFailure(const std::string& source, const TScriptFailure& failure);

struct TScriptOptions {
    std::string source;                     // the script's name, for the time-out message
    std::string shotsFolder{"."};           // where `shot` writes, made when missing
    std::vector<std::string> outputFolders; // the export and print folders, for `expect-file`
    const TBusinessCallLog* calls{nullptr}; // the business calls made, for `expect-call`
    std::ostream* dumpOut{nullptr};         // where `dump` writes (standard output when null)
    // A step that takes longer ends the process with its line and exit code 1: a script never
    // hangs, whatever the code it drives does. Zero: no bound.
    std::chrono::milliseconds stepBound{std::chrono::seconds(60)};
    // A pause after every step, to watch a script in a window.
    std::chrono::milliseconds pause{0};
};

// Runs scripts against the forms of the application object. Modal forms that a step opens
// (dialogs, message boxes) are worked by the lines that follow, until one of them closes the form.
class TScriptRunner {
public:
    explicit TScriptRunner(TScriptOptions options);
    ~TScriptRunner();
    TScriptRunner(const TScriptRunner&) = delete;
    TScriptRunner& operator=(const TScriptRunner&) = delete;

    // Runs every line; nullopt when all passed, else the first failure. Any modal form still open
    // when a line fails is cancelled, so that the program unwinds.
    std::optional<TScriptFailure> Run(const TScript& script);
    // The steps that passed in the last run.
    int PassedSteps() const;

private:
    class TImpl;
    std::unique_ptr<TImpl> m_impl;
};
