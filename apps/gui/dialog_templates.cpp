/*
 * Holds the layout of each dialog as constant tables and finds a layout by name. A table of
 * controls is wrapped by a DialogTemplate, which adds name, caption, size and font, and kAll lists
 * those templates for DialogTemplate_Find and DialogTemplate_All. The templates only point at
 * their tables, which is sound because all of them live as long as the program. Ids such as 2021
 * recur from table to table, so an id identifies a control only within its own dialog.
 */
#include "apps/gui/dialog_templates.h"

#include <strings.h>
#include <array>
#include <cstring>

namespace {

using K = ControlKind;
using namespace ctl;

constexpr unsigned kButton = TabStop;
// By the Windows convention a control with Group starts a new group, which runs until the next
// control that has it. A label with this style therefore also closes whatever group came before
// it.
constexpr unsigned kLabelRight = AlignRight | Group;
constexpr unsigned kEditField = Border | AutoHScroll | TabStop;
// A field that shows a value: read-only rather than disabled, so that it can be reached, read and
// copied from (and a screen reader reports it as text), but not changed.
constexpr unsigned kReadOnlyField = ReadOnly | Border | AutoHScroll | TabStop;

// The buttons start at 12, 72 and 132 and are 48 wide, which leaves gaps of 12; 132 + 48 + 12
// gives the width of 192 in kLogin. Widening a button means moving its neighbours and changing
// that width.
constexpr ControlTemplate kLoginControls[] = {
    {2031, K::Static, "User Name:", 4, 8, 48, 8, kLabelRight},
    {2032, K::Edit, "", 60, 6, 128, 12, kEditField},
    {2033, K::Static, "Password:", 4, 32, 48, 8, kLabelRight},
    {2034, K::Edit, "", 60, 30, 128, 12, kEditField | Password},
    {2021, K::DefPushButton, "Ok", 12, 55, 48, 14, kButton},
    {2022, K::PushButton, "Cancel", 72, 55, 48, 14, kButton},
    {2023, K::PushButton, "&Help", 132, 55, 48, 14, kButton},
};

// The two radio buttons form one group: Manual opens it with Group, Automatic has no style bits
// and so stays in it, and Ok closes it with a Group of its own. Without that last Group the
// buttons would count as part of the choice.
constexpr ControlTemplate kModeControls[] = {
    {2041, K::RadioButton, "Manual", 57, 5, 48, 10, Group | TabStop},
    {2042, K::RadioButton, "Automatic", 57, 20, 48, 10, 0},
    {2021, K::DefPushButton, "Ok", 6, 36, 48, 14, kButton | Group},
    {2022, K::PushButton, "Cancel", 57, 36, 48, 14, kButton},
    {2023, K::PushButton, "Help", 108, 36, 48, 14, kButton},
};

constexpr ControlTemplate kLanguageControls[] = {
    {2051, K::Static, "Language:", 4, 8, 48, 8, kLabelRight},
    {2052, K::ListBox, "", 56, 6, 98, 61, Sorted | Notify | VScroll | Border | TabStop},
    {2021, K::DefPushButton, "Ok", 5, 76, 48, 14, kButton},
    {2022, K::PushButton, "Cancel", 56, 76, 48, 14, kButton},
    {2023, K::PushButton, "Help", 107, 76, 48, 14, kButton},
};

// The order of the rows matters, not that of the ids: 2063 stands before 2062 so that each label
// comes just before its field in the tab order.
constexpr ControlTemplate kInputControls[] = {
    {2061, K::Static, "Directory:", 4, 8, 48, 8, kLabelRight},
    {2063, K::Edit, "", 56, 4, 100, 12, ReadOnly | Border | LowerCase | AutoHScroll | TabStop},
    {2062, K::Static, "Files:", 4, 24, 48, 8, kLabelRight},
    {2064, K::ListBox, "", 56, 20, 100, 100, Sorted | Notify | VScroll | Border | TabStop},
    {2021, K::DefPushButton, "Ok", 4, 124, 48, 14, kButton},
    {2022, K::PushButton, "Cancel", 56, 124, 48, 14, kButton},
    {2023, K::PushButton, "Help", 108, 124, 48, 14, kButton},
};

// The rows share a right edge at 285, for example 57 + 228 for the file and 233 + 52 for the log
// button. The bottom buttons step by 64 from 26 to 218, leaving 26 units on either side of the
// width of 292. The list box lacks Sorted, unlike those for languages and input files, so it does
// not ask for its lines to be reordered.
constexpr ControlTemplate kTransferControls[] = {
    {2071, K::Static, "File:", 5, 7, 48, 8, kLabelRight},
    {2072, K::Edit, "", 57, 5, 228, 12, kReadOnlyField},
    {2073, K::Static, "Lines:", 5, 22, 48, 8, kLabelRight},
    // The counts are 32-bit: each field holds ten digits.
    {2074, K::Edit, "", 57, 20, 52, 12, kReadOnlyField},
    {2075, K::Static, "Errors:", 113, 22, 48, 8, kLabelRight},
    {2076, K::Edit, "", 165, 20, 52, 12, kReadOnlyField},
    // How far the run has gone, and the time it will take.
    {2111, K::Progress, "", 5, 37, 280, 10, 0},
    {2112, K::Static, "", 5, 50, 280, 8, AlignCenter | Group},
    {2078, K::Static, "", 5, 62, 280, 8, AlignCenter | Group},
    {2079, K::Static, "", 5, 72, 280, 8, AlignCenter | Group},
    {2077, K::ListBox, "", 5, 85, 280, 80, TabStops | VScroll | HScroll | Border | TabStop},
    // The log of the run, at hand once it has ended.
    {2113, K::Static, "Log:", 5, 171, 48, 8, kLabelRight},
    {2114, K::Edit, "", 57, 169, 172, 12, kReadOnlyField},
    {2115, K::PushButton, "Open log", 233, 168, 52, 14, kButton},
    {2116, K::Static, "", 5, 185, 280, 8, AlignCenter | Group},
    {2025, K::DefPushButton, "Transfer", 26, 199, 48, 14, kButton},
    {2024, K::PushButton, "Abort", 90, 199, 48, 14, kButton},
    {2022, K::PushButton, "Cancel", 154, 199, 48, 14, kButton},
    {2023, K::PushButton, "Help", 218, 199, 48, 14, kButton},
};

// Skip is the default button, not Delete, so the default choice removes nothing. Delete Rest is 73
// wide for its longer text, which is why the button after it starts at 201 (120 + 73 + 8).
constexpr ControlTemplate kDeleteControls[] = {
    {2081, K::Static, "Name:", 4, 6, 48, 8, kLabelRight},
    {2082, K::Static, "", 56, 6, 240, 8, AlignLeft | Group},
    {2083, K::Static, "", 4, 20, 292, 8, AlignCenter | Group},
    {2026, K::DefPushButton, "Skip", 8, 36, 48, 14, kButton},
    {2027, K::PushButton, "Delete", 64, 36, 48, 14, kButton},
    {2028, K::PushButton, "Delete Rest", 120, 36, 73, 14, kButton},
    {2022, K::PushButton, "Cancel", 201, 36, 48, 14, kButton},
    {2023, K::PushButton, "Help", 257, 36, 48, 14, kButton},
};

constexpr ControlTemplate kAboutControls[] = {
    {2091, K::Icon, "", 5, 5, 18, 20, 0, kIconMain},
    {2092, K::Static, "ZAL", 30, 5, 161, 8, AlignCenter | Group},
    {2093, K::Static, "Version", 30, 19, 161, 8, AlignCenter | Group},
    {2094, K::Static, "Year", 30, 33, 161, 8, AlignCenter | Group},
    {2021, K::DefPushButton, "Ok", 86, 55, 48, 14, kButton},
};

// ExitDialog sets the texts of 2101, 2021 and 2022 by id, so a change of these ids has to be made
// there too.
constexpr ControlTemplate kExitControls[] = {
    {2102, K::Icon, "", 6, 7, 18, 20, 0, kIconExit},
    {2101, K::Static, "Leave the system?", 25, 9, 84, 8, AlignCenter | Group},
    {2021, K::DefPushButton, "Ok", 10, 36, 48, 14, kButton},
    {2022, K::PushButton, "Cancel", 66, 36, 48, 14, kButton},
};

constexpr const char* kFont = "MS Sans Serif";

constexpr DialogTemplate kLogin{"dlgLogin", "Login", 192, 73, kFont, 8, kLoginControls};
constexpr DialogTemplate kMode{"dlgMode", "Mode", 162, 56, kFont, 8, kModeControls};
constexpr DialogTemplate kLanguage{"dlgLanguage", "Language", 160, 96, kFont, 8, kLanguageControls};
constexpr DialogTemplate kInput{"dlgInput", "Input File Name", 160, 143, kFont, 8, kInputControls};
constexpr DialogTemplate kTransfer{"dlgTransfer",    "Transfer", 292, 219, kFont, 8,
                                   kTransferControls};
constexpr DialogTemplate kDelete{"dlgDelete", "Delete", 313, 56, kFont, 8, kDeleteControls};
constexpr DialogTemplate kAbout{"dlgAbout", "About", 200, 72, kFont, 8, kAboutControls};
constexpr DialogTemplate kExit{"dlgExit", "Exit", 128, 56, kFont, 8, kExitControls};

// A new template can be found only once it is listed here. The count must match the list: too
// small does not compile, while too large leaves null entries that DialogTemplate_Find would
// dereference.
constexpr std::array<const DialogTemplate*, 8> kAll = {&kLogin,    &kMode,   &kLanguage, &kInput,
                                                       &kTransfer, &kDelete, &kAbout,    &kExit};

}  // namespace

// Walks kAll in order and returns the first match, so names must differ by more than case.
// "DLGEXIT", for instance, passes seven entries and matches the last.
const DialogTemplate* DialogTemplate_Find(const char* name) {
    for (const DialogTemplate* t : kAll) {
        // A null name is caught before strcasecmp, which must not be given one; no entry then
        // matches and the result is null.
        if (name && strcasecmp(t->name, name) == 0) {
            return t;
        }
    }
    return nullptr;
}

// The span is a view of kAll, not a copy; it stays valid for the whole run and nobody has to free
// it.
std::span<const DialogTemplate* const> DialogTemplate_All() {
    return kAll;
}
