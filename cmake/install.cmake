# Where things go on `cmake --install` (with --prefix and DESTDIR) and in the Debian package
# that `cpack -G DEB` makes of the same files.
#
#   libexec/xscreensaver/kestravo         the program, where XScreenSaver looks for hacks
#   bin/kestravo                          a link to it, for the options dialog and the shell
#   share/xscreensaver/config/kestravo.xml  the hack's settings page in xscreensaver-settings
#   share/man/man6/kestravo.6             the manual
#   share/applications/kestravo-settings.desktop  opens the options dialog
#   share/locale/LANG/LC_MESSAGES/kestravo.mo     the dialog's translations
#   lib/systemd/user/kestravo-idle.service        the idle watcher as a systemd user service

set(KESTRAVO_HACK_DIR ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)

install(TARGETS kestravo RUNTIME DESTINATION ${KESTRAVO_HACK_DIR})

# A relative link, so that it holds wherever the tree is installed or unpacked.
file(RELATIVE_PATH KESTRAVO_LINK_TARGET /${CMAKE_INSTALL_BINDIR} /${KESTRAVO_HACK_DIR}/kestravo)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
file(CREATE_LINK ${KESTRAVO_LINK_TARGET} ${CMAKE_BINARY_DIR}/install/kestravo SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install/kestravo DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${CMAKE_SOURCE_DIR}/install/kestravo.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/xscreensaver/config)
install(FILES ${CMAKE_SOURCE_DIR}/install/kestravo.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/install/kestravo-settings.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)

# The service names the program where this install puts it, so it is written when installing,
# once the prefix is known. systemd looks for user units under /usr and /usr/local in
# lib/systemd/user (never in a multiarch library folder).
install(CODE "
    set(KESTRAVO_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kestravo\")
    configure_file(\"${CMAKE_SOURCE_DIR}/install/kestravo-idle.service.in\"
        \"${CMAKE_BINARY_DIR}/install/kestravo-idle.service\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/install/kestravo-idle.service DESTINATION lib/systemd/user)

# The Debian package: installed under /usr, where XScreenSaver and its settings app look;
# its dependencies are what dpkg-shlibdeps finds the program linked against.
set(CPACK_PACKAGE_NAME kestravo)
if(PROJECT_VERSION)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
else()
    set(CPACK_PACKAGE_VERSION 1.0.0)
endif()
set(CPACK_PACKAGE_CONTACT "Kestravo developers <kestravo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fireworks over a city at night, a screen saver")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libepoxy opens EGL and Mesa's drivers at run time, so no link shows them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl1, libegl-mesa0, libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xscreensaver")
set(CPACK_GENERATOR DEB)
include(CPack)
