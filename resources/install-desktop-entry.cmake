# Install step: writes share/applications/skiffpane.desktop with the absolute path of the installed
# program in Exec, then makes it the user's handler of skiffpane: URLs.
# Expects SKP_DESKTOP_TEMPLATE, SKP_INSTALL_BINDIR and SKP_INSTALL_DATADIR (set by the install rules).

if(IS_ABSOLUTE "${SKP_INSTALL_BINDIR}")
  set(exe "${SKP_INSTALL_BINDIR}/skiffpane")
else()
  set(exe "${CMAKE_INSTALL_PREFIX}/${SKP_INSTALL_BINDIR}/skiffpane")
endif()
if(IS_ABSOLUTE "${SKP_INSTALL_DATADIR}")
  set(appdir "$ENV{DESTDIR}${SKP_INSTALL_DATADIR}/applications")
else()
  set(appdir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${SKP_INSTALL_DATADIR}/applications")
endif()

# An Exec argument needs quoting only when it holds reserved characters; inside quotes ", `, $ and \
# are escaped, and the string-value escape then doubles every backslash. A literal % is %%.
if(exe MATCHES "[^A-Za-z0-9_./+,:@=-]")
  string(REPLACE "\\" "\\\\" arg "${exe}")
  string(REPLACE "\"" "\\\"" arg "${arg}")
  string(REPLACE "`" "\\`" arg "${arg}")
  string(REPLACE "$" "\\$" arg "${arg}")
  string(REPLACE "\\" "\\\\" arg "${arg}")
  set(arg "\"${arg}\"")
else()
  set(arg "${exe}")
endif()
string(REPLACE "%" "%%" arg "${arg}")

file(READ "${SKP_DESKTOP_TEMPLATE}" entry)
# The replacement of REGEX REPLACE reads backslashes as escapes of its own.
string(REPLACE "\\" "\\\\" replacement "Exec=${arg} %u")
string(REGEX REPLACE "\nExec=[^\n]*" "\n${replacement}" entry "${entry}")
set(target "${appdir}/skiffpane.desktop")
message(STATUS "Installing: ${target}")
file(MAKE_DIRECTORY "${appdir}")
file(WRITE "${target}.new" "${entry}")
file(RENAME "${target}.new" "${target}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")

# A staged install (DESTDIR) is for packaging: the package's own scripts register it.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Staged install (DESTDIR): not registering the skiffpane: URL scheme")
  return()
endif()

find_program(SKP_XDG_MIME xdg-mime)
if(SKP_XDG_MIME)
  execute_process(COMMAND "${SKP_XDG_MIME}" default skiffpane.desktop x-scheme-handler/skiffpane
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(STATUS "Registered skiffpane.desktop as the handler of skiffpane: URLs")
  else()
    message(WARNING "xdg-mime could not register the skiffpane: URL scheme (${rc}): ${err}")
  endif()
else()
  message(STATUS "xdg-mime not found (package xdg-utils): skiffpane: URLs stay unregistered, so the "
                 "launcher cannot start Skiffpane at login")
endif()

find_program(SKP_UPDATE_DESKTOP_DATABASE update-desktop-database)
if(SKP_UPDATE_DESKTOP_DATABASE)
  execute_process(COMMAND "${SKP_UPDATE_DESKTOP_DATABASE}" -q "${appdir}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(WARNING "update-desktop-database failed on ${appdir} (${rc})")
  endif()
endif()
