// zal: the operator's program.
#include <exception>
#include <memory>

#include <QApplication>

#include "apps/gui/zal_program.h"
#include "database/library_binding.h"
#include "product/cvsdb/cvsdb.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZAL"));
    try {
        std::unique_ptr<CvsdbLibrary> library = Cvsdb_CreateDefault();
        Database_SetLibrary(library.get());
        const int code = Zal_Run();
        Database_SetLibrary(nullptr);
        return code;
    } catch (const std::exception&) {
        return 0;
    }
}
