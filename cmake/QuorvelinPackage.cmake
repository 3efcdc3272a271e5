# The Debian package: `cpack -G DEB` in the build tree (scripts/package)
# makes quorvelin_<version>_amd64.deb holding what `cmake --install` installs,
# under the prefix /usr (the bundle in /usr/OFX/Plugins, the tools in
# /usr/bin). Its dependencies come from dpkg-shlibdeps, run over the shipped
# binaries; the libraries the package ships itself are found in their own
# folders.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvelin)
set(CPACK_PACKAGE_VENDOR Quorvelin)
set(CPACK_PACKAGE_CONTACT "Quorvelin <quorvelin@localhost>")
if(PROJECT_VERSION_PATCH STREQUAL "")
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0")
else()
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)

if(QUORVELIN_DEVICE STREQUAL "cuda")
  set(QUORVELIN_PACKAGE_BACKEND "Its kernels run on the GPU through CUDA: it needs the NVIDIA driver and a GPU of
compute capability 7.5 or newer.")
else()
  set(QUORVELIN_PACKAGE_BACKEND "This build runs its kernels on the CPU (the cpu back-end), without a GPU.")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "film-emulation OFX image effect")
set(CPACK_PACKAGE_DESCRIPTION "Quorvelin turns a digital camera image into a frame that looks shot on
motion-picture negative and printed to film. The OFX bundle is installed in
/usr/OFX/Plugins, where OFX hosts find it; quorvelin-render renders one frame
through it from the command line.
${QUORVELIN_PACKAGE_BACKEND}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  ${QUORVELIN_BUNDLE_BINARY_DIR} ${CMAKE_BINARY_DIR}/nvml-standin)
# The file dialogs open GTK 3 at run time when it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgtk-3-0")
include(CPack)
