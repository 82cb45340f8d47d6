# tolmex-VERSION-dos.zip, to be unpacked into C:\BBS: TOLMEX.EXE, the example TOLMEX.CFG (its files
# named in full there) with NEWS.TXT, MODERN.TXT and COLOURS.TXT, NIGHTLY.BAT and the DOS manual TOLMEX.TXT,
# all with DOS line ends and 8.3 names.
set(dosPackage ${CMAKE_BINARY_DIR}/package)
set(dosSources ${PROJECT_SOURCE_DIR}/examples/tolmex.cfg ${PROJECT_SOURCE_DIR}/cmake/dos/config.sed
               ${PROJECT_SOURCE_DIR}/examples/news.txt ${PROJECT_SOURCE_DIR}/examples/modern.txt
               ${PROJECT_SOURCE_DIR}/examples/colours.txt ${PROJECT_SOURCE_DIR}/docs/dos/TOLMEX.TXT ${PROJECT_SOURCE_DIR}/docs/dos/NIGHTLY.BAT)
set(dosFiles ${dosPackage}/TOLMEX.CFG ${dosPackage}/NEWS.TXT ${dosPackage}/MODERN.TXT ${dosPackage}/COLOURS.TXT ${dosPackage}/TOLMEX.TXT
             ${dosPackage}/NIGHTLY.BAT)
add_custom_command(
  OUTPUT ${dosFiles}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dosPackage}
  COMMAND sed -f ${PROJECT_SOURCE_DIR}/cmake/dos/config.sed ${PROJECT_SOURCE_DIR}/examples/tolmex.cfg > ${dosPackage}/TOLMEX.CFG
  COMMAND sed -e "s/$/\\r/" ${PROJECT_SOURCE_DIR}/examples/news.txt > ${dosPackage}/NEWS.TXT
  COMMAND sed -e "s/$/\\r/" ${PROJECT_SOURCE_DIR}/examples/modern.txt > ${dosPackage}/MODERN.TXT
  COMMAND sed -e "s/$/\\r/" ${PROJECT_SOURCE_DIR}/examples/colours.txt > ${dosPackage}/COLOURS.TXT
  COMMAND sed -e "s/$/\\r/" ${PROJECT_SOURCE_DIR}/docs/dos/TOLMEX.TXT > ${dosPackage}/TOLMEX.TXT
  COMMAND sed -e "s/$/\\r/" ${PROJECT_SOURCE_DIR}/docs/dos/NIGHTLY.BAT > ${dosPackage}/NIGHTLY.BAT
  DEPENDS ${dosSources}
  VERBATIM)
add_custom_target(tolmex_dos_files ALL DEPENDS ${dosFiles})
install(FILES ${CMAKE_BINARY_DIR}/TOLMEX.EXE DESTINATION .)
install(FILES ${dosFiles} DESTINATION .)
set(CPACK_PACKAGE_NAME tolmex)
set(CPACK_SYSTEM_NAME dos)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
