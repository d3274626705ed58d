# The Debian package: `cpack -G DEB` in the build folder makes
# plix_<version>_<arch>.deb with the files of the install rules under /usr.
# The rules below serve the plain `cmake --install` as well, which keeps
# CMAKE_INSTALL_PREFIX (/usr/local unless chosen otherwise).
include(GNUInstallDirs)

# The man page and the changelog are installed gzip-compressed, as Debian
# has them; -n keeps the name and time out of the header, so the same file
# always gives the same bytes.
find_program(PLIX_GZIP gzip REQUIRED)

# plix_install_gzipped(SOURCE FOLDER DESTINATION): SOURCE compressed into
# FOLDER of the build tree and installed in DESTINATION.
function(plix_install_gzipped source folder destination)
    get_filename_component(name ${source} NAME)
    set(copy ${PROJECT_BINARY_DIR}/${folder}/${name})
    add_custom_command(
        OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND ${PLIX_GZIP} -9nf ${copy}
        DEPENDS ${source}
        COMMENT "Compressing ${name}"
        VERBATIM)
    add_custom_target(plix_${folder}_${name} ALL DEPENDS ${copy}.gz)
    install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()

plix_install_gzipped(${PROJECT_SOURCE_DIR}/doc/plix.1 man ${CMAKE_INSTALL_MANDIR}/man1)
plix_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog doc ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "PLIX project <plix@plix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "completion notice and chime for the end of long jobs")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# No double quotes: CPack writes this into CPackConfig.cmake unescaped.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
plix is meant as the last command of a long job, as in 'make && plix'.
It draws a boxed 'OPERATION COMPLETED / Press any key to continue' notice
at the terminal's cursor and sounds a repeating three-note chime through
the default ALSA sound device until a key is pressed. The space bar ends
it at once and prints a copyright line below the box. The terminal is
left as it was, with the notice still on it.

With standard input or output redirected it reads bytes and writes plain
lines, so scripts can drive it.]])
# Depends: from the shared libraries the binary links, by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The ALSA plugins that take the chime from ALSA's default device to the
# sound server: PulseAudio's (which also reaches PipeWire through its
# PulseAudio service), or PipeWire's own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libasound2-plugins | pipewire-alsa")

include(CPack)
