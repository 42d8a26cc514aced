#pragma once
// The module's start and end. The plug-in's load and unload hooks call them; a test process that
// links the module itself calls them when it likes.

// Opens the host's shared block with the window handle of the host application object. Raises the
// failure: EOSError when the block can neither be opened nor created, EInvalidOperation when the
// host has created no application object.
void ModuleStart();
// Closes the shared block. Never raises.
void ModuleEnd() noexcept;
