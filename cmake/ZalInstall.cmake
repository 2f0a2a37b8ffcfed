# Where `cmake --install` puts things, with GNUInstallDirs, and the two install components that
# the Debian packages are made from (cmake/ZalPackage.cmake):
#
#   tools  zal-cli, cvsdb, the language libraries and help files, the man pages but zal(1), the
#          service with its sysusers.d and tmpfiles.d files, bash completions, examples
#   gui    zal, zal(1), the desktop entry and the icon
#   postgresql  the PostgreSQL store plugin, zal-store-postgresql.so, and with it libpq
#
# A headless server installs only the tools; a site whose database is a PostgreSQL server adds
# the plugin.
include(GNUInstallDirs)

set(ZAL_COMPONENT_TOOLS tools)
set(ZAL_COMPONENT_GUI gui)
set(ZAL_COMPONENT_POSTGRESQL postgresql)

# The language libraries and their help files. The programs know this place without any setting
# (settings/install_dirs.h.in); an explicit LanguageDir in ZAL.INI still wins.
set(ZAL_INSTALL_LANGUAGEDIR "${CMAKE_INSTALL_DATADIR}/zal/languages")
set(ZAL_INSTALL_FULL_LANGUAGEDIR "${CMAKE_INSTALL_FULL_DATADIR}/zal/languages")
# The path becomes a C string literal and a settings value.
if(ZAL_INSTALL_FULL_LANGUAGEDIR MATCHES "[\"\\\\\r\n]")
  message(FATAL_ERROR "The install prefix may not hold a double quote, a backslash or a line end: "
                      "${ZAL_INSTALL_FULL_LANGUAGEDIR}")
endif()

# The store plugins (product/cvsdb/store_plugin.h). The programs find them in this folder,
# relative to their own (product/cvsdb/store_plugin_dirs.h.in), and nowhere else.
set(ZAL_INSTALL_PLUGINDIR "${CMAKE_INSTALL_LIBDIR}/zal")
set(ZAL_INSTALL_FULL_PLUGINDIR "${CMAKE_INSTALL_FULL_LIBDIR}/zal")
file(RELATIVE_PATH ZAL_PLUGINDIR_FROM_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}"
     "${ZAL_INSTALL_FULL_PLUGINDIR}")
if(ZAL_PLUGINDIR_FROM_BINDIR MATCHES "[\"\\\\\r\n]")
  message(FATAL_ERROR "The plugin folder may not hold a double quote, a backslash or a line end: "
                      "${ZAL_PLUGINDIR_FROM_BINDIR}")
endif()

# The documents of the tools: examples and the operator's manual.
set(ZAL_INSTALL_TOOLS_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/zal-tools")
set(ZAL_INSTALL_GUI_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/zal")
set(ZAL_INSTALL_POSTGRESQL_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/zal-tools-postgresql")

# systemd's directories. Under the prefix /usr they are the ones that systemd's pkg-config file
# names (on Debian 12 the units go to /lib/systemd/system); under any other prefix they stay
# inside it, so that an install never writes outside its prefix. -D<variable>=... overrides each.
set(zal_systemd_dirs
    ZAL_INSTALL_SYSTEMD_UNITDIR systemdsystemunitdir lib/systemd/system
    ZAL_INSTALL_SYSUSERSDIR sysusersdir lib/sysusers.d
    ZAL_INSTALL_TMPFILESDIR tmpfilesdir lib/tmpfiles.d)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  find_package(PkgConfig QUIET)
endif()
while(zal_systemd_dirs)
  list(POP_FRONT zal_systemd_dirs variable pc_variable inside_prefix)
  if(DEFINED ${variable})
    continue()
  endif()
  set(${variable} "${inside_prefix}")
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND PKG_CONFIG_FOUND)
    pkg_get_variable(zal_pc_value systemd ${pc_variable})
    if(zal_pc_value)
      set(${variable} "${zal_pc_value}")
    endif()
  endif()
endwhile()
set(ZAL_INSTALL_BASH_COMPLETIONDIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
