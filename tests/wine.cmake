# The suite once more, against the Windows build started through Wine.
#
# Included from tests/CMakeLists.txt, this registers the CTest test `wine`;
# the test runs this same file as a script (cmake -P), which builds the
# windows preset if needed, readies the Wine prefix and runs the test binary
# with the launcher setting of tests/support.cpp.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  find_program(LEXIDUMP_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  # Debian keeps wine64 off the PATH.
  find_program(LEXIDUMP_WINE wine64 PATHS /usr/lib/wine)
  get_filename_component(wine_dir "${LEXIDUMP_WINE}" DIRECTORY)
  find_program(LEXIDUMP_WINESERVER wineserver HINTS ${wine_dir} PATHS /usr/lib/wine)

  set(missing)
  if(NOT LEXIDUMP_MINGW_CXX)
    list(APPEND missing "MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix)")
  endif()
  if(NOT LEXIDUMP_WINE OR NOT LEXIDUMP_WINESERVER)
    list(APPEND missing "Wine (Debian: wine64)")
  endif()
  if(missing)
    list(JOIN missing " and " missing)
    message(STATUS "The suite under Wine is skipped: it needs ${missing}")
    add_test(NAME wine COMMAND sh -c "echo \"$1\"; exit 77" sh
             "Skipped: the suite under Wine needs ${missing}; install it and configure again.")
    set_tests_properties(wine PROPERTIES SKIP_RETURN_CODE 77)
    return()
  endif()

  # The target named as the program sees its own path (Wine maps / to Z:),
  # so that the usage text the tests expect is the one it prints.
  set(exe ${PROJECT_SOURCE_DIR}/build/windows/lexidump.exe)
  string(REPLACE "/" "\\" windows_exe "Z:${exe}")
  add_test(NAME wine
           COMMAND ${CMAKE_COMMAND}
                   -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DEXE=${exe}
                   -DTESTS=$<TARGET_FILE:lexidump_tests>
                   -DWINE=${LEXIDUMP_WINE} -DWINESERVER=${LEXIDUMP_WINESERVER}
                   -P ${CMAKE_CURRENT_LIST_FILE})
  # A prefix of this build's own, made on the first run; in the C locale Wine
  # hands argument bytes above 0x7F to the program as they are, where UTF-8
  # would make them "?".
  set_tests_properties(wine PROPERTIES
    TIMEOUT 300
    ENVIRONMENT "WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-prefix;WINEDEBUG=-all;LC_ALL=C;LEXIDUMP_LAUNCHER=${LEXIDUMP_WINE};LEXIDUMP_TARGET=${windows_exe}")
  return()
endif()

function(step what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${SOURCE_DIR}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
endfunction()

if(NOT EXISTS ${SOURCE_DIR}/build/windows/CMakeCache.txt)
  step("Configuring the windows preset" ${CMAKE_COMMAND} --preset windows)
endif()
step("Building the windows preset" ${CMAKE_COMMAND} --build --preset windows)

# A server that stays up from the first run to the last, with the services
# its first program starts: a cold start takes half a second, and a test that
# bounds the program's time would measure Wine's instead. Nothing Wine starts
# gets a pipe of this script's: the services outlive the program that starts
# them and would hold the pipe open.
file(MAKE_DIRECTORY $ENV{WINEPREFIX})
execute_process(COMMAND ${WINESERVER} -p
                INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
# The first start creates the prefix and says so on standard error, which no
# test may see.
set(first_run $ENV{WINEPREFIX}/first-run)
execute_process(COMMAND ${WINE} ${EXE} -h
                INPUT_FILE /dev/null OUTPUT_FILE ${first_run}.out ERROR_FILE ${first_run}.err)
file(READ ${first_run}.out usage)
if(NOT usage MATCHES "^lexidump -- ")
  execute_process(COMMAND ${WINESERVER} -k)
  file(READ ${first_run}.err err)
  message(FATAL_ERROR "lexidump.exe under Wine printed no usage text:\n${usage}${err}")
endif()

get_filename_component(tests_dir ${TESTS} DIRECTORY)
execute_process(COMMAND ${TESTS} WORKING_DIRECTORY ${tests_dir} RESULT_VARIABLE status)
# Ends the server and whatever it still runs for this prefix.
execute_process(COMMAND ${WINESERVER} -k)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The suite under Wine failed (${status})")
endif()
