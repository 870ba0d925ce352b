# Install step: writes the open-data launcher and its desktop entry for the prefix being installed
# into, then installs them (file(INSTALL) honours DESTDIR and records them in the manifest).

function(kovirda_installed_dir relative out)
  if(IS_ABSOLUTE "${relative}")
    set(${out} "${relative}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${relative}" PARENT_SCOPE)
  endif()
endfunction()

kovirda_installed_dir("${KOVIRDA_BINDIR}" bindir)
kovirda_installed_dir("${KOVIRDA_LIBEXECDIR}" libexecdir)
kovirda_installed_dir("${KOVIRDA_DATADIR}" datadir)
set(launcher "${libexecdir}/kovirda/open-data")

# The program's path as one shell word, single-quoted.
string(REPLACE "'" "'\\''" program "${bindir}/kovirda")
set(KOVIRDA_PROGRAM_QUOTED "'${program}'")

# The launcher's path as the first word of Exec=: quoted when it holds anything but plain path
# characters; inside the quotes \ " ` $ take a backslash, and the entry's own escaping doubles
# every backslash.
if(launcher MATCHES "^[A-Za-z0-9/._+-]+$")
  set(KOVIRDA_OPEN_DATA_EXEC "${launcher}")
else()
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" quoted "${launcher}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(KOVIRDA_OPEN_DATA_EXEC "\"${quoted}\"")
endif()
# A literal % in Exec= is written %%, or a prefix holding "%f" would take the file's name there.
string(REPLACE "%" "%%" KOVIRDA_OPEN_DATA_EXEC "${KOVIRDA_OPEN_DATA_EXEC}")

# Staged apart for each prefix: installs into two prefixes at once (tests do) must not write
# the same staged files.
string(MD5 prefix_key "${libexecdir}|${datadir}")
set(staged "${KOVIRDA_DESKTOP_BINARY}/installed-${prefix_key}")
configure_file("${KOVIRDA_DESKTOP_SOURCE}/open-data.in" "${staged}/open-data" @ONLY)
configure_file("${KOVIRDA_DESKTOP_SOURCE}/kovirda-open-data.desktop.in"
               "${staged}/kovirda-open-data.desktop" @ONLY)
file(INSTALL DESTINATION "${libexecdir}/kovirda" TYPE PROGRAM FILES "${staged}/open-data")
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE
     FILES "${staged}/kovirda-open-data.desktop")
