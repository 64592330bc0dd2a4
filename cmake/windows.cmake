# The Windows build: one lexidump.exe that runs on its own, and a ZIP that
# holds it with the README, the licence and the manual page as plain text.

# Without -static the program would need the compiler's runtime DLLs
# (libstdc++, libgcc, winpthread) beside it.
target_link_options(lexidump PRIVATE -static)

install(TARGETS lexidump RUNTIME DESTINATION . COMPONENT runtime)
install(FILES README.md DESTINATION . COMPONENT runtime)
# Windows opens a file by its extension, and LICENSE has none.
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT runtime)

# The page as plain text: no overstrikes and no escape sequences, which
# Notepad would show as stray characters.
find_program(GROFF_PROGRAM groff)
set(manual_text ${PROJECT_BINARY_DIR}/lexidump.txt)
if(GROFF_PROGRAM)
  add_custom_command(
    OUTPUT ${manual_text}
    COMMAND ${GROFF_PROGRAM} -man -Tascii -P-cbou ${PROJECT_SOURCE_DIR}/man/lexidump.1 > ${manual_text}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/lexidump.1
    VERBATIM)
  add_custom_target(lexidump_manual_text ALL DEPENDS ${manual_text})
  install(FILES ${manual_text} DESTINATION . COMPONENT runtime)
else()
  message(STATUS "groff not found: the ZIP cannot hold the manual page (Debian: groff)")
  install(CODE "message(FATAL_ERROR \"The ZIP needs the manual page as text: install groff and configure again.\")"
          COMPONENT runtime)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "lexidump developers")
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
