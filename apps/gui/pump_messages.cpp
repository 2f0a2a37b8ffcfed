/*
 * Processes Qt's pending events in a bounded number of passes: 0 becomes 1, and 5000 becomes 1000.
 */
#include "apps/gui/pump_messages.h"

#include <QCoreApplication>

int PumpMessages_Clamp(int passes) {
    return passes < 1 ? 1 : passes > 1000 ? 1000 : passes;
}

void PumpMessages(int passes) {
    const int count = PumpMessages_Clamp(passes);
    for (int pass = 0; pass < count; ++pass) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
