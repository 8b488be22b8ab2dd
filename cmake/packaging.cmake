# The Debian packages, made by CPack from the install components:
#   programs   torus-viewer: the programs in bin/, their manual pages, the built-in texture in
#              share/torus-viewer/, the README and the licence
#   vtgfx_dev  libvtgfx-dev: the run-time for building programs (cmake/vtgfx_install.cmake),
#              with the examples' sources
# After the build, `cpack --config BUILD/CPackConfig.cmake -B DIR` writes both for the build's
# architecture: amd64 natively, armhf and arm64 from the cross builds (cmake/toolchains). Their
# dependencies are computed by dpkg-shlibdeps from that architecture's libraries (the
# multiarch packages the cross builds link against). A build for the packages is configured
# with -DCMAKE_INSTALL_PREFIX=/usr, so that the libraries go to the multiarch folder
# (cmake/vtgfx_install.cmake); scripts/packages.sh makes all six so, with Debian's flags.
include(GNUInstallDirs)

set(TORUS_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/torus-viewer)
set(TORUS_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/packaging)
set(TORUS_PACKAGE_MAINTAINER "The torus viewer developers <torus-viewer@users.noreply.invalid>"
    CACHE STRING "The packages' Maintainer field: a name and a mail address")
# Directories that install() makes, and so the packages' folders, are 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual pages are written in scdoc (TARGET.1.scd beside each program) and made into roff
# at build time. Without scdoc the build goes on without them.
find_program(TORUS_SCDOC scdoc)
if(NOT TORUS_SCDOC)
  message(STATUS "The manual pages are not built: scdoc was not found (Debian package scdoc)")
endif()

# torus_install_program(TARGET): the program into bin/ and its manual page, TARGET.1.scd in
# the calling folder, into share/man/man1/, both in the programs package.
function(torus_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  if(NOT TORUS_SCDOC)
    return()
  endif()
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${target}.1.scd)
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page} ${page}.gz
                     COMMAND ${CMAKE_COMMAND} -DSCDOC=${TORUS_SCDOC} -DSOURCE=${source} -DPAGE=${page}
                             -P ${TORUS_PACKAGING_DIR}/manual_page.cmake
                     DEPENDS ${source} ${TORUS_PACKAGING_DIR}/manual_page.cmake
                     COMMENT "Manual page ${target}(1)" VERBATIM)
  add_custom_target(${target}-manual-page ALL DEPENDS ${page} ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endfunction()

# Each package's folder in share/doc: the copyright file Debian asks for, a changelog, the
# README and the licence (whose notices travel with the fonts in every program and library).
# The changelog's one entry is this version's, so that the project's version stays its only
# source.
string(TIMESTAMP TORUS_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${TORUS_PACKAGING_DIR}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
# The copyright files share the tree's paragraphs; torus-viewer's adds make-texture's GPL.
file(READ ${TORUS_PACKAGING_DIR}/make-texture.copyright TORUS_COPYRIGHT_MAKE_TEXTURE)
file(READ ${TORUS_PACKAGING_DIR}/gpl.copyright TORUS_COPYRIGHT_GPL)
foreach(name IN ITEMS torus-viewer libvtgfx-dev)
  file(READ ${TORUS_PACKAGING_DIR}/${name}.copyright-header COPYRIGHT_HEADER)
  string(CONFIGURE "${COPYRIGHT_HEADER}" COPYRIGHT_HEADER @ONLY)
  set(COPYRIGHT_PROGRAM_FILES "")
  set(COPYRIGHT_PROGRAM_LICENSES "")
  if(name STREQUAL torus-viewer)
    set(COPYRIGHT_PROGRAM_FILES "\n${TORUS_COPYRIGHT_MAKE_TEXTURE}")
    set(COPYRIGHT_PROGRAM_LICENSES "\n${TORUS_COPYRIGHT_GPL}")
  endif()
  configure_file(${TORUS_PACKAGING_DIR}/copyright.in ${PROJECT_BINARY_DIR}/packaging/${name}/copyright @ONLY)
endforeach()
foreach(package IN ITEMS torus-viewer:programs:${TORUS_DOC_DIR} libvtgfx-dev:vtgfx_dev:${VTGFX_DOC_DIR})
  string(REPLACE ":" ";" package ${package})
  list(GET package 0 name)
  list(GET package 1 component)
  list(GET package 2 folder)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${name}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${folder} COMPONENT ${component})
endforeach()

# The examples' sources come with the development package; until examples/ exists, the program
# the package test builds is the example.
if(EXISTS ${PROJECT_SOURCE_DIR}/examples)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${VTGFX_DOC_DIR}/examples COMPONENT vtgfx_dev)
else()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/tests/package/hello DESTINATION ${VTGFX_DOC_DIR}/examples
          COMPONENT vtgfx_dev)
endif()

# The packages' static libraries lose their debug information, as Debian's own do; the symbols
# stay. CPack asks for stripping (CPACK_STRIP_FILES), which install(TARGETS) does only for
# programs.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    file(GLOB archives \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libvtgfx*.a\")
    foreach(archive IN LISTS archives)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --enable-deterministic-archives
                              --remove-section=.comment --remove-section=.note \"\${archive}\"
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"cannot strip \${archive}\")
      endif()
    endforeach()
  endif()" COMPONENT vtgfx_dev)

# The Debian architecture: the cross compiler's (armhf, arm64) or this machine's.
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE TORUS_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
else()
  execute_process(COMMAND dpkg --print-architecture
                  OUTPUT_VARIABLE TORUS_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torus-viewer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The torus viewer developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs vtgfx_dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TORUS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TORUS_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME torus-viewer)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "3-D torus viewer for the Linux text console and framebuffer
An interactive, real-time 3-D viewer for a Raspberry Pi or a PC on its text
console, with no window system: a texture-mapped, Gouraud-shaded torus that
casts a shadow on a lit wall, turned, panned and zoomed with the mouse. It
draws on the framebuffer (/dev/fb0), through kernel mode setting where the
framebuffer cannot switch modes, and gives the console back on every way out.
.
The package holds torus-viewer, for the console; torus-window, the same
program in a desktop window (X11 or Wayland); torus-sim, which runs it
headless from a script and writes screenshots and GIF recordings;
make-texture, which makes a texture from a PNG or JPEG picture; key-wait, the
smallest program on the run-time; their manual pages, and the built-in
texture in /usr/share/torus-viewer/.")

set(CPACK_DEBIAN_VTGFX_DEV_PACKAGE_NAME libvtgfx-dev)
set(CPACK_DEBIAN_VTGFX_DEV_PACKAGE_SECTION libdevel)
# A program linked with a runner (vtgfx::headless, vtgfx::window) links the libraries that the
# runner's pkg-config module requires: the development package depends on the -dev package of
# this architecture that holds each one's .pc file, as dpkg -S finds it.
set(TORUS_DEV_DEPENDS "")
foreach(runner ${VTGFX_RUNNERS})
  file(STRINGS ${PROJECT_BINARY_DIR}/vtgfx-${runner}.pc requires REGEX "^Requires:")
  string(REGEX REPLACE "^Requires:[ ]*" "" requires "${requires}")
  separate_arguments(requires)
  foreach(module ${requires})
    foreach(folder /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig /usr/share/pkgconfig)
      if(EXISTS ${folder}/${module}.pc)
        execute_process(COMMAND dpkg -S ${folder}/${module}.pc OUTPUT_VARIABLE owner ERROR_QUIET
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        string(REGEX REPLACE "[:,].*" "" owner "${owner}")
        if(owner)
          list(APPEND TORUS_DEV_DEPENDS ${owner})
        endif()
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES TORUS_DEV_DEPENDS)
list(JOIN TORUS_DEV_DEPENDS ", " TORUS_DEV_DEPENDS)
set(CPACK_DEBIAN_VTGFX_DEV_PACKAGE_DEPENDS "${TORUS_DEV_DEPENDS}")
set(CPACK_DEBIAN_VTGFX_DEV_PACKAGE_RECOMMENDS "g++ (>= 4:12)")
set(CPACK_DEBIAN_VTGFX_DEV_PACKAGE_SUGGESTS "cmake, pkg-config")
set(CPACK_DEBIAN_VTGFX_DEV_DESCRIPTION "graphics run-time for programs on the Linux text console (development files)
vtgfx is a C++ run-time library for programs that draw on the Linux virtual
terminal without a window system, on a Raspberry Pi or a PC: video modes with
two pages and a palette, lines, points and text in built-in fonts, raw keys,
the mouse and its pointer, files, number text and sound, as numbered
operations. It uses the framebuffer, or kernel mode setting where the
framebuffer cannot switch modes, and gives the console back on every way out.
The same program also runs headless on a simulated machine, fed from a script
and writing screenshots, or in a desktop window.
.
This package is for programmers who build such programs: the headers, the
static libraries (the console run-time, the headless runner and the window
runner), a CMake package (find_package(vtgfx), vtgfx_add_program) and
pkg-config modules (vtgfx, vtgfx-headless, vtgfx-window), the reference of
the operations and the examples' sources.")

# dpkg-shlibdeps reads the architecture from DEB_HOST_ARCH, and for a foreign one also takes
# that architecture's objdump and library folders from it.
configure_file(${TORUS_PACKAGING_DIR}/cpack_project.cmake.in ${PROJECT_BINARY_DIR}/packaging/cpack_project.cmake
               @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/cpack_project.cmake)
include(CPack)
