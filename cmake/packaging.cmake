include(GNUInstallDirs)

set(LEXIDUMP_MAINTAINER
    "lexidump developers <maintainers@users.noreply.c-seed-ce2ebaff.example>")

install(TARGETS lexidump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT runtime)
# A plain page for `cmake --install`; the package carries the gzipped one
# instead, because Debian policy wants manual pages compressed.
install(FILES man/lexidump.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT manual)

# Files only a Debian package needs.  EXCLUDE_FROM_ALL keeps them out of a
# plain `cmake --install`; CPack asks for the component by name.
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(deb_dir ${PROJECT_BINARY_DIR}/debian)
  set(deb_doc ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
  # Honours SOURCE_DATE_EPOCH, for builds that must be reproducible.
  string(TIMESTAMP deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)

  # The copyright file in Debian's machine-readable format, its notice and
  # licence text taken from LICENSE so that the two cannot drift apart.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
  set(licence_holder ${CMAKE_MATCH_1})
  # The text after the title and the copyright line, one space in, "." for an
  # empty line.
  string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" licence "${licence}")
  string(REGEX REPLACE "\n+$" "" licence "${licence}")
  string(REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence " ${licence}")
  # Debian's name for the MIT licence in this wording is Expat.
  file(WRITE ${deb_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${LEXIDUMP_MAINTAINER}

Files: *
Copyright: ${licence_holder}
License: Expat
Comment: The MIT licence, as in the file LICENSE of the source.

License: Expat
${licence}
")
  file(WRITE ${deb_dir}/changelog
"${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${LEXIDUMP_MAINTAINER}  ${deb_date}
")

  # -n keeps the name and time stamp out of the gzip header, so rebuilding
  # gives the same bytes.
  add_custom_command(
    OUTPUT ${deb_dir}/lexidump.1.gz ${deb_dir}/changelog.gz
    COMMAND ${GZIP_PROGRAM} -n -9 -c ${PROJECT_SOURCE_DIR}/man/lexidump.1
            > ${deb_dir}/lexidump.1.gz
    COMMAND ${GZIP_PROGRAM} -n -9 -c ${deb_dir}/changelog > ${deb_dir}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/man/lexidump.1 ${deb_dir}/changelog)
  add_custom_target(lexidump_deb_files ALL
    DEPENDS ${deb_dir}/lexidump.1.gz ${deb_dir}/changelog.gz)

  install(FILES ${deb_dir}/lexidump.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT deb EXCLUDE_FROM_ALL)
  install(FILES ${deb_dir}/copyright ${deb_dir}/changelog.gz DESTINATION ${deb_doc}
          COMPONENT deb EXCLUDE_FROM_ALL)
  # lintian takes an ELF file of type DYN for a shared library, and a static
  # position-independent program is one, with no library to need.
  if(LEXIDUMP_STATIC_PIE)
    file(WRITE ${deb_dir}/lintian-overrides
"# usr/bin/lexidump is a program linked statically as a position-independent
# executable: it needs no shared library, and is none.
lexidump: shared-library-lacks-prerequisites [usr/bin/lexidump]
")
    install(FILES ${deb_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            RENAME lexidump COMPONENT deb EXCLUDE_FROM_ALL)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "lexidump developers")
set(CPACK_PACKAGE_CONTACT ${LEXIDUMP_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the vocabulary of Z-machine and Glulx story files")
set(CPACK_PACKAGE_DESCRIPTION
"lexidump reads the story files of interactive fiction games for the
Z-machine and for Glulx and prints, for each, its release and serial
number, the location of its dictionary, the word-separator characters,
the number of entries and every dictionary word, laid out in columns.
Options number the words, show their data bytes in hexadecimal or
binary, set the number of columns, and show the game's alphabet and
abbreviation tables. The story files in a zip archive are listed
as archive.zip/member; TADS games, DOS executables and picture files
from a game's folder are named instead of listed.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A static program needs no package at all; otherwise dpkg-shlibdeps finds
# the C library, but not the version that packed relocations need
# (GLIBC_ABI_DT_RELR, from 2.36).
if(LEXIDUMP_PACKED_RELOCS AND NOT LEXIDUMP_STATIC_PIE)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36)")
endif()
include(CPack)

if(BUILD_TESTING)
  add_test(NAME install
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install_check.sh ${PROJECT_BINARY_DIR})
endif()
