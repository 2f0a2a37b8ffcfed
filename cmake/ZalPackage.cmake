# The Debian packages, made by CPack from the install rules (cmake/ZalInstall.cmake):
#   zal-tools  zal-cli, cvsdb, the languages, the service: all that a server needs
#   zal        the operator program zal; depends on zal-tools of the same version
#   zal-tools-postgresql  the PostgreSQL store plugin, with libpq; depends on zal-tools of the
#              same version. A site on a file database installs no libpq.
# Their library dependencies come from dpkg-shlibdeps, never from a list.
#
#   cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build && (cd build && cpack -G DEB)
#
# The programs know their language directory from CMAKE_INSTALL_PREFIX, so the packages install
# into that prefix: build them with /usr, as Debian's packages are.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "CMAKE_INSTALL_PREFIX is ${CMAKE_INSTALL_PREFIX}: the Debian packages would "
                 "install there; configure with -DCMAKE_INSTALL_PREFIX=/usr to build them")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zal)
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_CONTACT "${ZAL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file transfer into the Corvane access-control database")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ZAL_COMPONENT_TOOLS} ${ZAL_COMPONENT_POSTGRESQL})
if(ZAL_BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL ${ZAL_COMPONENT_GUI})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZAL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zal-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/packaging/postinst"
    "${PROJECT_SOURCE_DIR}/packaging/prerm" "${PROJECT_SOURCE_DIR}/packaging/postrm")
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The descriptions: a synopsis, then the extended description, a line at most 79 characters.
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "file transfer into the Corvane access-control database, headless
zal-cli reads a transfer file of personnel and ID records, applies each line
to the database of the Corvane access-control product, and logs every line
that it cannot apply with the reason. It also runs automatic mode as a
service (zal-watch.service), deletes persons in bulk, and shows or changes
the settings. cvsdb creates and inspects the product's database. The package
holds the language libraries and their help files, and the manual of the
transfer file.")
set(CPACK_DEBIAN_GUI_DESCRIPTION
    "file transfer into the Corvane access-control database, operator program
zal is the operator's window of ZAL: the transfer with its progress and
rejected lines, the deletion of persons, automatic mode and the settings,
with the texts of the chosen language library. It runs the engine of
zal-tools, which it depends on.")
set(CPACK_DEBIAN_POSTGRESQL_DESCRIPTION
    "file transfer into the Corvane access-control database, PostgreSQL
The PostgreSQL store of zal-tools: zal, zal-cli and cvsdb load it when the
Database setting is a connection string to a PostgreSQL server. A site whose
database is a file does not need it, nor the PostgreSQL client library.")
set(CPACK_DEBIAN_POSTGRESQL_PACKAGE_NAME zal-tools-postgresql)
set(CPACK_DEBIAN_POSTGRESQL_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_GUI_PACKAGE_NAME zal)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION x11)

include(CPack)

cpack_add_component(${ZAL_COMPONENT_TOOLS} DISPLAY_NAME "ZAL headless tools")
cpack_add_component(${ZAL_COMPONENT_GUI} DISPLAY_NAME "ZAL operator program"
                    DEPENDS ${ZAL_COMPONENT_TOOLS})
cpack_add_component(${ZAL_COMPONENT_POSTGRESQL} DISPLAY_NAME "ZAL PostgreSQL store"
                    DEPENDS ${ZAL_COMPONENT_TOOLS})
