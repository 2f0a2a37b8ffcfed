/*
 * Computes a centred position from two frame rectangles and moves the dialog there.
 */
#include "apps/gui/center_dialog.h"

#include <cstdint>

#include <QWidget>

#include "apps/gui/main_window.h"
#include "apps/gui/ui_state.h"

QPoint CenterDialog_Position(const QRect& owner, const QRect& dialog) {
    // A dialog 3 pixels wider than its owner gives -3 / 2 = -1 and starts one pixel to the owner's
    // left.
    const auto half = [](int difference) { return static_cast<std::int16_t>(difference) / 2; };
    return QPoint(owner.left() + half(owner.width() - dialog.width()),
                  owner.top() + half(owner.height() - dialog.height()));
}

void CenterDialog(const UiState& state, QWidget* dialog) {
    QWidget* owner = state.mainWindow;
    if (!dialog || !owner) {
        return;
    }
    // A window not shown yet has no frame: its frame is then its client rectangle.
    const QRect ownerRect = owner->frameGeometry();
    const QRect dialogRect = dialog->frameGeometry();
    dialog->move(CenterDialog_Position(ownerRect, dialogRect));
}
