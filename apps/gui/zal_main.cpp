// zal: the operator's program.
#include <exception>
#include <memory>

#include <QApplication>

#include "apps/gui/zal_program.h"
#include "product/cvsdb/cvsdb.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZAL"));
    try {
        const std::unique_ptr<CvsdbLibrary> library = Cvsdb_CreateDefault();
        return Zal_Run(*library);
    } catch (const std::exception&) {
        return 0;
    }
}
