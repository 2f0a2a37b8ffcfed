// CenterDialog: places a dialog over the main window, keeping its size.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;
struct UiState;

// The top-left corner of a window of `dialog`'s size centred over `owner`: each half of the
// difference is a signed 16-bit division by 2 (towards zero). Nothing keeps the result on the
// screen, so a dialog larger than the owner reaches beyond it on both sides.
QPoint CenterDialog_Position(const QRect& owner, const QRect& dialog);

// Moves `dialog` over the main window (`state.mainWindow`); nothing when there is none.
void CenterDialog(const UiState& state, QWidget* dialog);
