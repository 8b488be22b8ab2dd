# What `cmake --install` puts in place for building programs on the run-time: the public
# headers, the static libraries, a CMake package (find_package(vtgfx) gives vtgfx::console,
# vtgfx::runtime and vtgfx::sim) with its version file, and the pkg-config module vtgfx. They
# form the install component vtgfx_dev, which the Debian package libvtgfx-dev holds
# (cmake/packaging.cmake); the documents go to that package's folder, share/doc/libvtgfx-dev.
# Installed into /usr on a Debian system, as the packages are, the libraries, the CMake
# package and the pkg-config module go to the architecture's multiarch folder
# (lib/aarch64-linux-gnu), where compilers and pkg-config look for that architecture's files;
# GNUInstallDirs chooses it only for a native build.
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$" AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (lib)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The package's version is the project's. Until the project states one, it is the version
# the programs answer --version with.
set(VTGFX_VERSION "${PROJECT_VERSION}")
if(NOT VTGFX_VERSION)
  file(STRINGS ${PROJECT_SOURCE_DIR}/apps/version/version.h version_line REGEX "kVersion\\[\\] = \"")
  string(REGEX REPLACE ".*\"([^\"]*)\".*" "\\1" VTGFX_VERSION "${version_line}")
endif()

set(VTGFX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vtgfx)
set(VTGFX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libvtgfx-dev)

install(TARGETS vtgfx_runtime vtgfx_console vtgfx_sim EXPORT vtgfxTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT vtgfx_dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vtgfx DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT vtgfx_dev)
install(EXPORT vtgfxTargets NAMESPACE vtgfx:: DESTINATION ${VTGFX_CMAKE_DIR} COMPONENT vtgfx_dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vtgfxConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/vtgfxConfig.cmake INSTALL_DESTINATION ${VTGFX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vtgfxConfigVersion.cmake VERSION ${VTGFX_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vtgfxConfig.cmake ${PROJECT_BINARY_DIR}/vtgfxConfigVersion.cmake
        DESTINATION ${VTGFX_CMAKE_DIR} COMPONENT vtgfx_dev)

# The pkg-config file finds the prefix from its own place, so that it holds wherever the tree is
# installed (--prefix, DESTDIR, a package).
file(RELATIVE_PATH VTGFX_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VTGFX_PC_TO_PREFIX "${VTGFX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vtgfx.pc.in ${PROJECT_BINARY_DIR}/vtgfx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vtgfx.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT vtgfx_dev)

install(FILES ${PROJECT_SOURCE_DIR}/docs/reference.md DESTINATION ${VTGFX_DOC_DIR} COMPONENT vtgfx_dev)
