// zal: the operator's program.
#include <exception>
#include <memory>

#include <QApplication>

#include "database/library_binding.h"
#include "product/cvsdb/cvsdb.h"
#include "ui/zal_program.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZAL"));
    try {
        std::unique_ptr<CvsdbLibrary> library = Cvsdb_CreateDefault();
        // Only the bare pointer is handed over; library keeps ownership, so the pointer is
        // withdrawn before the return destroys the object.
        Database_SetLibrary(library.get());
        const int code = Zal_Run();
        Database_SetLibrary(nullptr);
        return code;
    } catch (const std::exception&) {
        return 0;
    }
}
