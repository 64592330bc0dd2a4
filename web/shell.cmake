# Puts the page's style and script into its HTML shell, which emcc then fills
# with the program:  cmake -D SRC=web -D OUT=shell.html -P shell.cmake
file(READ ${SRC}/shell.html shell)
file(READ ${SRC}/page.css css)
file(READ ${SRC}/page.js js)
string(REPLACE "@PAGE_CSS@" "${css}" shell "${shell}")
string(REPLACE "@PAGE_JS@" "${js}" shell "${shell}")
file(WRITE ${OUT} "${shell}")
