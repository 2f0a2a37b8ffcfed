// The dialog templates of the program's own file, as data: one table of controls per dialog.
// Positions and sizes are dialog units; TemplateDialog turns them into widgets.
#pragma once

#include <cstdint>
#include <span>

enum class ControlKind {
    Static,         // static text
    Edit,           // single-line edit field
    ListBox,        // list box
    PushButton,     // push button
    DefPushButton,  // the default push button
    RadioButton,    // automatic radio button
    Icon,           // an icon of the program's own file; `text` is unused, `iconId` names it
    Progress,       // a progress bar; `text` is unused
};

// Style bits of a control (a subset of the Windows control styles the templates use).
namespace ctl {
constexpr unsigned AlignLeft = 1u << 0;
constexpr unsigned AlignRight = 1u << 1;
constexpr unsigned AlignCenter = 1u << 2;
constexpr unsigned Border = 1u << 3;
constexpr unsigned ReadOnly = 1u << 4;
constexpr unsigned Disabled = 1u << 5;
constexpr unsigned AutoHScroll = 1u << 6;
constexpr unsigned Password = 1u << 7;
constexpr unsigned LowerCase = 1u << 8;
constexpr unsigned Sorted = 1u << 9;
constexpr unsigned Notify = 1u << 10;
constexpr unsigned TabStops = 1u << 11;
constexpr unsigned VScroll = 1u << 12;
constexpr unsigned HScroll = 1u << 13;
constexpr unsigned Group = 1u << 14;
constexpr unsigned TabStop = 1u << 15;
}  // namespace ctl

struct ControlTemplate {
    std::uint16_t id;
    ControlKind kind;
    const char* text;  // the template's own text (ASCII)
    std::int16_t x, y, cx, cy;
    unsigned style;
    std::uint16_t iconId = 0;  // Icon only
};

struct DialogTemplate {
    const char* name;     // "dlgLogin"
    const char* caption;  // the template's own caption, replaced at start
    std::int16_t cx, cy;  // client size in dialog units
    const char* fontFace;
    int pointSize;
    std::span<const ControlTemplate> controls;  // in template order (also the tab order)
};

// The template named `name` (compared without regard to case), or null.
const DialogTemplate* DialogTemplate_Find(const char* name);

// Every template, for tests and screenshots.
std::span<const DialogTemplate* const> DialogTemplate_All();

// Control ids shared by several dialogs.
namespace ctlid {
constexpr std::uint16_t Ok = 2021;
constexpr std::uint16_t Cancel = 2022;
constexpr std::uint16_t Help = 2023;
constexpr std::uint16_t Abort = 2024;
constexpr std::uint16_t Transfer = 2025;
constexpr std::uint16_t Skip = 2026;
constexpr std::uint16_t Delete = 2027;
constexpr std::uint16_t DeleteRest = 2028;
}  // namespace ctlid

// The program's icons.
constexpr std::uint16_t kIconMain = 2011;
constexpr std::uint16_t kIconExit = 2012;
