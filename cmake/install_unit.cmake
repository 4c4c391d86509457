# Writes the systemd unit at install time, so that its ExecStart names the programs where this
# install (or the Debian package, prefix /usr) puts them.
file(READ "${MOX_UNIT_TEMPLATE}" unit)
set(bindir "${CMAKE_INSTALL_PREFIX}/${MOX_BINDIR_REL}")
set(docdir "${CMAKE_INSTALL_PREFIX}/${MOX_DOCDIR_REL}")
string(REPLACE "@MOX_BINDIR@" "${bindir}" unit "${unit}")
string(REPLACE "@MOX_DOCDIR@" "${docdir}" unit "${unit}")
set(dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
file(MAKE_DIRECTORY "${dest}")
file(WRITE "${dest}/moxserver.service" "${unit}")
message(STATUS "Installing: ${dest}/moxserver.service")
