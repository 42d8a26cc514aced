#pragma once
// Form files: a form's or frame's component tree as text (the grammar is in this folder's
// README), read into a root component through the class registry and published properties, with
// events bound by name to the root's published methods.
#include <string>
#include <string_view>

#include "rtl/Classes.h"
#include "vcl/Resources.h"

// A form file refused: the file, the line and the name that is wrong, in what() as
// "file:line: message".
class EFormFileError : public Exception {
public:
    EFormFileError(const std::string& file, int line, const std::string& message);
    const std::string& File() const { return m_file; }
    int Line() const { return m_line; }

private:
    std::string m_file;
    int m_line;
};

// Reads the form file `text` (named `file` in errors) into `root`: the root object's properties
// go to `root` itself, whose class must be or derive from the file's; `object` children are made
// through the class registry, owned by `root`, put into their container and into the root's
// published field of their name; `inherited` children are the root's components already there.
// Throws EFormFileError for anything unknown or malformed, before or while applying it.
void ReadFormFile(TComponent& root, std::string_view text, const std::string& file);

// The same for the form file built into `module` as resource `name`.
void ReadFormResource(TComponent& root, HINSTANCE module, const std::string& name);

// Checks a form file against the class registry alone, without making anything: every class is
// known and can be made, every property is published by its class with a value of its kind, every
// handler is a published method of the root's class. Throws EFormFileError.
void CheckFormFile(std::string_view text, const std::string& file);
