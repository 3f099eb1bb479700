# How Velkaro reaches its users. Linux: `cmake --install` puts the program,
# its menu entry, its icons and its AppStream metainfo in place, and CPack
# makes a .deb from the same rules. Windows: makensis builds the per-user
# installer, and a zip holds the portable copy.
include(GNUInstallDirs)

set(VELKARO_APP_ID com.velkaro.app)
set(VELKARO_PUBLISHER "Velkaro developers")
set(VELKARO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VELKARO_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
set(VELKARO_OUTPUT_DIR ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${VELKARO_OUTPUT_DIR})

# Installing never builds: build the program first (scripts/release does).
# Without this the package step would build every test and benchmark too.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(NOT WIN32)
  if(TARGET velkaro)
    install(TARGETS velkaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(FILES ${VELKARO_PACKAGING_DIR}/linux/${VELKARO_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/velkaro-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${VELKARO_APP_ID}.png)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/assets/velkaro.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${VELKARO_APP_ID}.svg)
  configure_file(${VELKARO_PACKAGING_DIR}/linux/${VELKARO_APP_ID}.metainfo.xml.in
                 ${VELKARO_OUTPUT_DIR}/${VELKARO_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${VELKARO_OUTPUT_DIR}/${VELKARO_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # Debian keeps each package's licence in its doc folder.
  configure_file(${VELKARO_PACKAGING_DIR}/linux/copyright.in ${VELKARO_OUTPUT_DIR}/copyright @ONLY)
  install(FILES ${VELKARO_OUTPUT_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velkaro)
  set(CPACK_PACKAGE_CONTACT "${VELKARO_PUBLISHER} <packages@velkaro.invalid>" CACHE STRING
      "Maintainer of the .deb (name <address>)")
  # The manual page and the package's change log, compressed as Debian wants
  # them: gzip -9 without a name or time, so that a build makes the same bytes.
  set(VELKARO_DEB_MAINTAINER ${CPACK_PACKAGE_CONTACT})
  # SOURCE_DATE_EPOCH, when set, fixes the date of the entry.
  string(TIMESTAMP VELKARO_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  find_program(VELKARO_GZIP gzip REQUIRED)
  foreach(doc velkaro.1 changelog.Debian)
    configure_file(${VELKARO_PACKAGING_DIR}/linux/${doc}.in ${VELKARO_OUTPUT_DIR}/${doc} @ONLY)
    execute_process(COMMAND ${VELKARO_GZIP} -9nf ${VELKARO_OUTPUT_DIR}/${doc} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  install(FILES ${VELKARO_OUTPUT_DIR}/velkaro.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${VELKARO_OUTPUT_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velkaro)
  # What lintian reports that is as it should be for this package, and why.
  install(FILES ${VELKARO_PACKAGING_DIR}/linux/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME velkaro)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME velkaro)
  set(CPACK_PACKAGE_VERSION ${VELKARO_VERSION})
  set(CPACK_PACKAGE_VENDOR ${VELKARO_PUBLISHER})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Small desktop shortcut manager")
  set(CPACK_PACKAGE_DESCRIPTION
      "Velkaro keeps desktop shortcuts as icon tiles in groups, in a small\nwindow that docks to a screen edge and lives in the tray.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries the program links, as Debian names them, with their versions.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The image loader that draws the icon themes' SVG-only application icons.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS librsvg2-common)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_DIRECTORY ${VELKARO_OUTPUT_DIR})
  include(CPack)
  return()
endif()

if(NOT TARGET velkaro)
  return()
endif()

# The user's readme of the installed and the portable copy.
configure_file(${VELKARO_PACKAGING_DIR}/windows/README.txt.in ${VELKARO_OUTPUT_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${VELKARO_LICENSE_FILE} ${VELKARO_OUTPUT_DIR}/LICENSE.txt COPYONLY)
# The licences of the libraries linked into the program.
set(VELKARO_NOTICES ${VELKARO_OUTPUT_DIR}/THIRD-PARTY-NOTICES.txt)
add_custom_command(
  OUTPUT ${VELKARO_NOTICES}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${VELKARO_NOTICES} -P ${PROJECT_SOURCE_DIR}/cmake/notices.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/notices.cmake
  VERBATIM)

# The installer's own texts in the ten languages; the start-with-Windows
# check box says what the program's Settings dialog says.
set(VELKARO_NSIS_TEXTS ${VELKARO_OUTPUT_DIR}/catalogue_texts.nsh)
file(GLOB VELKARO_UI_DICTIONARIES ${PROJECT_SOURCE_DIR}/i18n/ui/*-*.ts)
add_custom_command(
  OUTPUT ${VELKARO_NSIS_TEXTS}
  COMMAND ${CMAKE_COMMAND} -DDICTIONARIES=${PROJECT_SOURCE_DIR}/i18n/ui -DOUTPUT=${VELKARO_NSIS_TEXTS}
          -P ${PROJECT_SOURCE_DIR}/cmake/nsis_texts.cmake
  DEPENDS ${VELKARO_UI_DICTIONARIES} ${PROJECT_SOURCE_DIR}/cmake/nsis_texts.cmake
  VERBATIM)

# Code signing, when a command for it is given (scripts/release --sign): it is
# run with one file's path as its last argument, for the program before it is
# packed, for the uninstaller and for the installer.
set(VELKARO_SIGN_COMMAND "" CACHE STRING "Command that signs one Windows file given as its last argument")
separate_arguments(sign_command UNIX_COMMAND "${VELKARO_SIGN_COMMAND}")

# The program that the installer and the zip carry: signed when signing.
set(VELKARO_SHIPPED_PROGRAM ${VELKARO_OUTPUT_DIR}/velkaro.exe)
set(sign_program)
if(sign_command)
  set(sign_program COMMAND ${sign_command} ${VELKARO_SHIPPED_PROGRAM})
endif()
add_custom_command(
  OUTPUT ${VELKARO_SHIPPED_PROGRAM}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:velkaro> ${VELKARO_SHIPPED_PROGRAM}
  ${sign_program}
  DEPENDS velkaro
  VERBATIM)
add_custom_target(velkaro_shipped_program DEPENDS ${VELKARO_SHIPPED_PROGRAM})

set(VELKARO_INSTALLER ${VELKARO_OUTPUT_DIR}/velkaro-${VELKARO_VERSION}-setup.exe)
set(VELKARO_PORTABLE_ZIP ${VELKARO_OUTPUT_DIR}/velkaro-${VELKARO_VERSION}-portable.zip)
set(VELKARO_INSTALLER ${VELKARO_INSTALLER} CACHE INTERNAL "")
set(VELKARO_PORTABLE_ZIP ${VELKARO_PORTABLE_ZIP} CACHE INTERNAL "")

# velkaro_nsis_installer(OUTPUT VERSION VERSION_QUAD): one installer of the
# built program under the given version (the tests make an older one too).
function(velkaro_nsis_installer output version version_quad)
  find_program(VELKARO_MAKENSIS makensis)
  if(NOT VELKARO_MAKENSIS)
    message(STATUS "makensis missing (scripts/setup installs nsis): no Windows installer")
    return()
  endif()
  file(GLOB nsis_sources ${VELKARO_PACKAGING_DIR}/windows/*.nsi ${VELKARO_PACKAGING_DIR}/windows/*.nsh)
  set(sign_define)
  if(VELKARO_SIGN_COMMAND)
    set(sign_define "-DSIGN=${VELKARO_SIGN_COMMAND}")
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${VELKARO_MAKENSIS} -V2 -NOCD -INPUTCHARSET UTF8
            -DVERSION=${version} -DVERSION_QUAD=${version_quad}
            -DAPP_ID=${VELKARO_APP_ID} -DPUBLISHER=${VELKARO_PUBLISHER}
            -DPROGRAM=${VELKARO_SHIPPED_PROGRAM} -DICON=${PROJECT_SOURCE_DIR}/assets/velkaro.ico
            -DREADME=${VELKARO_OUTPUT_DIR}/README.txt -DLICENSE=${VELKARO_OUTPUT_DIR}/LICENSE.txt
            -DNOTICES=${VELKARO_NOTICES}
            -DTEXTS=${VELKARO_NSIS_TEXTS} -DOUTFILE=${output} ${sign_define}
            ${VELKARO_PACKAGING_DIR}/windows/velkaro.nsi
    DEPENDS velkaro_shipped_program ${VELKARO_SHIPPED_PROGRAM} ${nsis_sources} ${VELKARO_NSIS_TEXTS} ${PROJECT_SOURCE_DIR}/assets/velkaro.ico
            ${VELKARO_OUTPUT_DIR}/README.txt ${VELKARO_OUTPUT_DIR}/LICENSE.txt ${VELKARO_NOTICES}
    COMMENT "Building the installer ${output}"
    VERBATIM)
endfunction()

velkaro_nsis_installer(${VELKARO_INSTALLER} ${VELKARO_VERSION} ${VELKARO_VERSION_QUAD})
if(VELKARO_MAKENSIS)
  add_custom_target(velkaro_installer ALL DEPENDS ${VELKARO_INSTALLER})
endif()

# The portable copy: the program, its readme and the licences in one folder.
set(portable_dir ${VELKARO_OUTPUT_DIR}/portable/Velkaro)
add_custom_command(
  OUTPUT ${VELKARO_PORTABLE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELKARO_OUTPUT_DIR}/portable
  COMMAND ${CMAKE_COMMAND} -E make_directory ${portable_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${VELKARO_SHIPPED_PROGRAM} ${portable_dir}/velkaro.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${VELKARO_OUTPUT_DIR}/README.txt ${VELKARO_OUTPUT_DIR}/LICENSE.txt
          ${VELKARO_NOTICES} ${portable_dir}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${VELKARO_PORTABLE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${VELKARO_OUTPUT_DIR}/portable
          ${CMAKE_COMMAND} -E tar cf ${VELKARO_PORTABLE_ZIP} --format=zip Velkaro
  DEPENDS velkaro_shipped_program ${VELKARO_SHIPPED_PROGRAM} ${VELKARO_OUTPUT_DIR}/README.txt
          ${VELKARO_OUTPUT_DIR}/LICENSE.txt ${VELKARO_NOTICES}
  COMMENT "Packing the portable copy ${VELKARO_PORTABLE_ZIP}"
  VERBATIM)
add_custom_target(velkaro_portable_zip ALL DEPENDS ${VELKARO_PORTABLE_ZIP})
