# The set-up of the page's test, which the CTest test web_setup runs before
# the test web: it builds the page with the web preset, and installs the
# browser driver and axe-core of package-lock.json into web/node_modules
# when they are missing.  Where Chromium, Emscripten or npm is missing, it
# says what it leaves out, and the test web skips itself.
#   cmake -D SOURCE=DIR -P web/setup.cmake
if(NOT SOURCE)
  message(FATAL_ERROR "usage: cmake -D SOURCE=DIR -P web/setup.cmake")
endif()

if(DEFINED ENV{LEXIDUMP_CHROMIUM})
  set(chromium $ENV{LEXIDUMP_CHROMIUM})
else()
  find_program(chromium NAMES chromium chromium-browser)
endif()
if(NOT chromium)
  message("web_setup: nothing to set up, since Chromium is not installed")
  return()
endif()

find_program(emcc emcc)
if(emcc)
  foreach(step "--preset;web" "--build;--preset;web")
    execute_process(COMMAND ${CMAKE_COMMAND} ${step} WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      string(REPLACE ";" " " step "${step}")
      message(FATAL_ERROR "web_setup: cmake ${step} failed (${status})")
    endif()
  endforeach()
else()
  message("web_setup: the page is not built, since Emscripten is not installed (no emcc on PATH)")
endif()

set(modules ${SOURCE}/web/node_modules)
if(NOT EXISTS ${modules}/puppeteer-core OR NOT EXISTS ${modules}/axe-core)
  find_program(npm npm)
  if(npm)
    execute_process(COMMAND ${npm} ci --no-audit --no-fund WORKING_DIRECTORY ${SOURCE}/web RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "web_setup: npm ci in web/ failed (${status})")
    endif()
  else()
    message("web_setup: web/node_modules is not installed, since npm is not installed")
  endif()
endif()
