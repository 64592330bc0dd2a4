# Puts the page's style and scripts into its HTML shell, which emcc then
# fills with the program: each @name@ of shell.html (@page.css@, @zip.js@
# and so on) becomes the text of the file of that name beside it.
#   cmake -D SRC=web -D OUT=shell.html -P shell.cmake
file(READ ${SRC}/shell.html shell)
# The names alone, which hold no semicolon, make a list; the files' text
# goes into the shell string by string.
string(REGEX MATCHALL "@[A-Za-z0-9_-]+\\.(js|css)@" parts "${shell}")
foreach(part IN LISTS parts)
  string(REGEX REPLACE "^@(.*)@$" "\\1" name "${part}")
  file(READ ${SRC}/${name} text)
  string(REPLACE "${part}" "${text}" shell "${shell}")
endforeach()
file(WRITE ${OUT} "${shell}")
