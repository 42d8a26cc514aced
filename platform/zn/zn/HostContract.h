#pragma once
// The contract between the host and its plug-ins, stated once: the rights bits of a grant, the
// review states of a record, the message a host sends a module's main window, and the layout of
// the host's shared block of grid colours. The host and the module both include this header;
// neither restates a number of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Rights bits of the current user's grant on a form or an account set.
inline constexpr int kRightEdit = 1;   // edit a record, undo one's own change, add
inline constexpr int kRightDelete = 2; // delete a record
inline constexpr int kRightReview = 4; // review another user's change
inline constexpr int kAllRights = kRightEdit | kRightDelete | kRightReview;

// Review states of a record (its integer field "state").
enum TReviewState : int {
    rsNotReviewed = 0,
    rsReviewed = 1,
    rsAdded = 2,
    rsModified = 3,
    rsDeleted = 4,
    rsVoided = 5,
};

// The message a host sends the main window to choose an account set: the word kSelectBookWord and
// the set's number as the long parameter.
inline constexpr uint32_t WM_SELECT_BOOK = 0x0400 + 570;
inline constexpr uintptr_t kSelectBookWord = 9999;

// The host's shared block: one per main window, named after the host application's window handle
// in signed decimal, holding four 32-bit little-endian colours (0x00BBGGRR) at these offsets; all
// other bytes are the host's.
inline constexpr const char* kSharedBlockNameFormat = "GlobalMemoryVariantOf%d";
inline constexpr size_t kSharedBlockSize = 352;
inline constexpr size_t kRowColorOffset = 256;
inline constexpr size_t kEvenRowColorOffset = 260;
inline constexpr size_t kSelectedRowColorOffset = 268;
inline constexpr size_t kUnreviewedFontColorOffset = 308;

// The block's name for the host application whose window handle is `handle`.
inline std::string SharedBlockNameFor(uint32_t handle) {
    char name[64];
    std::snprintf(name, sizeof name, kSharedBlockNameFormat, static_cast<int>(static_cast<int32_t>(handle)));
    return name;
}
