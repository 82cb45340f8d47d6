# tolmex-VERSION-dos.zip: TOLMEX.EXE, the example TOLMEX.CFG with NEWS.TXT and MODERN.TXT (the
# files it names, all in the current directory), and the manual as TOLMEX.TXT, all with DOS line
# ends and 8.3 names.
find_program(MANDOC mandoc)
set(dosPackage ${CMAKE_BINARY_DIR}/package)
add_custom_command(
  OUTPUT ${dosPackage}/TOLMEX.CFG ${dosPackage}/NEWS.TXT ${dosPackage}/MODERN.TXT ${dosPackage}/TOLMEX.TXT
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dosPackage}
  COMMAND sed -e "s/$/\\r/" -e "s|examples/||" -e "s|build/||" ${PROJECT_SOURCE_DIR}/examples/tolmex.cfg > ${dosPackage}/TOLMEX.CFG
  COMMAND sed -e "s/$/\\r/" ${PROJECT_SOURCE_DIR}/examples/news.txt > ${dosPackage}/NEWS.TXT
  COMMAND sed -e "s/$/\\r/" ${PROJECT_SOURCE_DIR}/examples/modern.txt > ${dosPackage}/MODERN.TXT
  COMMAND sh -c "${MANDOC} -T ascii ${PROJECT_SOURCE_DIR}/man/tolmex.1 ${PROJECT_SOURCE_DIR}/man/tolmex.cfg.5 | col -b | sed -e 's/$/\\r/' > ${dosPackage}/TOLMEX.TXT"
  DEPENDS ${PROJECT_SOURCE_DIR}/examples/tolmex.cfg ${PROJECT_SOURCE_DIR}/examples/news.txt ${PROJECT_SOURCE_DIR}/man/tolmex.1
          ${PROJECT_SOURCE_DIR}/man/tolmex.cfg.5
  VERBATIM)
add_custom_target(tolmex_dos_files ALL DEPENDS ${dosPackage}/TOLMEX.CFG ${dosPackage}/NEWS.TXT ${dosPackage}/MODERN.TXT
                                               ${dosPackage}/TOLMEX.TXT)
install(FILES ${CMAKE_BINARY_DIR}/TOLMEX.EXE DESTINATION .)
install(FILES ${dosPackage}/TOLMEX.CFG ${dosPackage}/NEWS.TXT ${dosPackage}/MODERN.TXT ${dosPackage}/TOLMEX.TXT DESTINATION .)
set(CPACK_PACKAGE_NAME tolmex)
set(CPACK_SYSTEM_NAME dos)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
