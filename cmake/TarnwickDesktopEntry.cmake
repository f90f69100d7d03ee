# Run by `cmake --install` (and CPack): writes the desktop entry for the installed program from
# resources/desktop/tarnwick.desktop.in and installs it. TARNWICK_DESKTOP_TEMPLATE and
# TARNWICK_DESKTOP_ENTRIES (a folder of the build) are set by the install rules just before.
set(program "${CMAKE_INSTALL_PREFIX}/bin/tarnwick")
# Quoted as desktop entries require: \, ", ` and $ escaped inside the quotes, % doubled.
string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" program "${program}")
string(REPLACE "%" "%%" program "${program}")
set(TARNWICK_EXEC "\"${program}\"")
set(TARNWICK_ICON tarnwick)
# Written first into a folder of this destination's own, so that installs into two prefixes at
# once (the tests do) never write each other's entry.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(entry "${TARNWICK_DESKTOP_ENTRIES}/${destination}/tarnwick.desktop")
configure_file("${TARNWICK_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${entry}")
file(REMOVE_RECURSE "${TARNWICK_DESKTOP_ENTRIES}/${destination}")
