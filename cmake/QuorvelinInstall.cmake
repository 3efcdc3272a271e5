# Where the bundle and the tools go, in the build tree and once installed.
#
# The bundle is self-contained: whatever the plug-in loads beyond the
# system's own libraries (the cpu back-end's runtime library) sits beside
# the plug-in binary, which finds it through a RUNPATH of $ORIGIN. The bundle
# in the build tree is already laid out that way, so that it can be copied
# anywhere as it is.
#
# `cmake --install BUILD --prefix P` gives
#   P/OFX/Plugins/Quorvelin.ofx.bundle/Contents/Linux-x86-64/   the plug-in
#   P/bin/                  quorvelin-render, quorvelin-cuda-devices
#   P/lib/quorvelin/        the NVML stand-in (cpu back-end only)
include(GNUInstallDirs)

set(QUORVELIN_BUNDLE_NAME Quorvelin.ofx.bundle)
set(QUORVELIN_BUNDLE_ARCH_DIR "${QUORVELIN_BUNDLE_NAME}/Contents/Linux-x86-64")
set(QUORVELIN_BUNDLE_BINARY_DIR "${CMAKE_BINARY_DIR}/${QUORVELIN_BUNDLE_ARCH_DIR}")
set(QUORVELIN_INSTALL_PLUGINS_DIR "OFX/Plugins")
set(QUORVELIN_INSTALL_BUNDLE_DIR "${QUORVELIN_INSTALL_PLUGINS_DIR}/${QUORVELIN_BUNDLE_ARCH_DIR}")
set(QUORVELIN_INSTALL_PRIVATE_LIB_DIR "lib/quorvelin")

# quorvelin_install_runpath(<target> <install folder of the target> <install folder>...)
# Gives the installed target a RUNPATH of $ORIGIN-relative paths from its own
# install folder to each install folder given, so that an installed tree
# works wherever it is copied. (In the build tree the target keeps the
# absolute RUNPATH that CMake gives it, which installation replaces.)
function(quorvelin_install_runpath target from)
  set(runpath "")
  foreach(to IN LISTS ARGN)
    file(RELATIVE_PATH relative "/${from}" "/${to}")
    if(relative STREQUAL "")
      list(APPEND runpath "$ORIGIN")
    else()
      list(APPEND runpath "$ORIGIN/${relative}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${runpath}")
endfunction()
