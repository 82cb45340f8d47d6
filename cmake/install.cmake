# What `cmake --install` puts where, and the packages CPack makes of it: a .tar.gz and a .deb
# on Linux, a .zip with the .exe files on Windows.
if(WIN32)
  # The zip keeps the programs at its top, the documents in doc/.
  set(CMAKE_INSTALL_BINDIR . CACHE PATH "")
  set(CMAKE_INSTALL_DOCDIR doc CACHE PATH "")
endif()
include(GNUInstallDirs)

install(TARGETS tolmex tolmex-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The installed example config names its files beside it, so that a copy of the examples folder
# runs as it stands: `tolmex weekly tolmex.cfg` inside it.
file(READ ${PROJECT_SOURCE_DIR}/examples/tolmex.cfg exampleConfig)
string(REPLACE "examples/" "" exampleConfig "${exampleConfig}")
string(REPLACE "build/" "" exampleConfig "${exampleConfig}")
file(WRITE ${CMAKE_BINARY_DIR}/examples/tolmex.cfg "${exampleConfig}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/tolmex.cfg)
if(WIN32)
  # Windows' editors, Notepad's first, show text with CR LF line ends: the zip's text files have them.
  set(windowsText)
  foreach(text IN ITEMS README.md LICENSE examples/news.txt examples/modern.txt examples/colours.txt examples/README)
    file(READ ${PROJECT_SOURCE_DIR}/${text} content)
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${CMAKE_BINARY_DIR}/crlf/${text} "${content}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${text})
  endforeach()
  string(REPLACE "\n" "\r\n" exampleConfig "${exampleConfig}")
  file(WRITE ${CMAKE_BINARY_DIR}/crlf/examples/tolmex.cfg "${exampleConfig}")
  install(DIRECTORY ${CMAKE_BINARY_DIR}/crlf/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  install(FILES ${CMAKE_BINARY_DIR}/crlf/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples PATTERN tolmex.cfg EXCLUDE)
  install(FILES ${CMAKE_BINARY_DIR}/examples/tolmex.cfg DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(TOLMEX_MAN_PAGES man/tolmex.1 man/tolmex-view.1 man/tolmex.cfg.5)
set(manual_files)
if(WIN32)
  # On Windows the manual comes as HTML pages beside the programs.
  find_program(MANDOC mandoc REQUIRED)
  # And a page of its own for Windows.
  foreach(page IN LISTS TOLMEX_MAN_PAGES ITEMS man/tolmex-windows.7)
    get_filename_component(name ${page} NAME)
    set(html ${CMAKE_BINARY_DIR}/manual/${name}.html)
    add_custom_command(OUTPUT ${html}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/manual
      # The pages' Unix passages give way to their Windows lines.
      COMMAND sh -c "sed -f ${PROJECT_SOURCE_DIR}/cmake/windows/man_pages.sed ${PROJECT_SOURCE_DIR}/${page} | ${MANDOC} -T html -O style=none > ${html}"
      DEPENDS ${page} cmake/windows/man_pages.sed VERBATIM)
    list(APPEND manual_files ${html})
  endforeach()
  install(FILES ${manual_files} DESTINATION ${CMAKE_INSTALL_DOCDIR}/manual)
  install(FILES ${CMAKE_BINARY_DIR}/crlf/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  # Man pages and the changelog compressed, as Debian keeps them.
  find_program(GZIP gzip REQUIRED)
  foreach(page IN LISTS TOLMEX_MAN_PAGES)
    get_filename_component(name ${page} NAME)
    string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
    set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/${page} > ${gz}
      DEPENDS ${page} VERBATIM)
    list(APPEND manual_files ${gz})
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/CHANGELOG > ${changelog}
    DEPENDS CHANGELOG VERBATIM)
  list(APPEND manual_files ${changelog})
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Debian's name for the licence file.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
endif()
add_custom_target(manual ALL DEPENDS ${manual_files})

set(CPACK_PACKAGE_NAME tolmex)
set(CPACK_PACKAGE_VENDOR "The tolmex developers")
set(CPACK_PACKAGE_CONTACT "The tolmex developers <tolmex@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text to bulletin-board display file converter")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description under the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tolmex turns a plain text file into the display file that a bulletin-board
host on DOS shows its callers screen by screen: pages with the host's More
and ENTER prompts, AVATAR colour codes, lines painted to 79 columns on a
coloured background, wrapping, a blank-line limit and optional host commands.
tolmex-view shows such a file as a caller's screen shows it.")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
endif()
include(CPack)
