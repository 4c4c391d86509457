# Installation under the usual prefixes, and the Debian package (cpack -G DEB).
#
#   bin/                          moxserver, moxctl, ccsim, wbsim
#   share/doc/moxserver/          README.md, docs/*
#   share/moxserver/              moxserver.ini, the example settings the package copies into
#                                 the working directory (never under doc/: sites that leave the
#                                 documentation out of their installs still get it)
#   lib/systemd/system/           moxserver.service (ExecStart under this prefix)
#
# The console's page is compiled into moxserver, so it has no files of its own.
install(TARGETS moxserver moxctl ccsim wbsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(FILES packaging/moxserver.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/moxserver)
install(CODE "set(MOX_UNIT_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/moxserver.service.in\")
set(MOX_BINDIR_REL \"${CMAKE_INSTALL_BINDIR}\")
set(MOX_DOCDIR_REL \"${CMAKE_INSTALL_DOCDIR}\")")
install(SCRIPT cmake/install_unit.cmake)

set(CPACK_PACKAGE_NAME moxserver)
set(CPACK_PACKAGE_VERSION ${MOX_VERSION})
set(CPACK_PACKAGE_VENDOR "MOXServer")
set(MOX_PACKAGE_CONTACT "MOXServer administrators <root@localhost>" CACHE STRING
    "The Maintainer of the Debian package: who answers for this build at the site")
set(CPACK_PACKAGE_CONTACT "${MOX_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Call-centre report database server")
# Lines of the package's long description (dpkg shows them as they are).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "MOXServer takes the records of the telephone system's call-processing"
  "component, keeps a live picture of the call centre, writes hourly, daily,"
  "weekly and monthly SQLite report files, answers report clients and drives"
  "IP wallboards. It runs as the user moxserver in /var/lib/moxserver."
  "After installing, create the configuration databases there with"
  "  runuser -u moxserver -- moxctl config init --dir /var/lib/moxserver"
  "and start it with: systemctl enable --now moxserver")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The crash reports give addresses, which the unstripped build of the same sources resolves.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/prerm
  ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
