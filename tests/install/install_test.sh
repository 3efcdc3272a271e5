#!/usr/bin/env bash
# install_test.sh CMAKE READELF BUILD_DIR SOURCE_DIR
#
# Installs the build into a temporary prefix and checks the installed tree:
#  - the layout (the bundle under OFX/Plugins, the two tools under bin);
#  - no RUNPATH of an installed binary reaches into the build or source tree,
#    and the plug-in's is $ORIGIN;
#  - a copy of the installed bundle in a fresh folder, loaded by the installed
#    quorvelin-render (the test host) with LD_LIBRARY_PATH unset, is described
#    and renders a frame equal to the build tree's own render, and the
#    process loads no file of the build tree;
#  - the installed quorvelin-cuda-devices runs and loads nothing of the build.
set -euo pipefail
cmake=$1 readelf=$2
build=$(realpath "$3") source=$(realpath "$4")
unset LD_LIBRARY_PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

arch=OFX/Plugins/Quorvelin.ofx.bundle/Contents/Linux-x86-64
for f in "$arch/Quorvelin.ofx" bin/quorvelin-render bin/quorvelin-cuda-devices; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done

# Every installed ELF file: no run path into the build or source tree.
while IFS= read -r -d '' f; do
  head -c 4 "$f" | grep -q $'\x7fELF' || continue
  runpath=$("$readelf" -d "$f" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  case ":$runpath:" in
    *"$build"* | *"$source"*) fail "${f#"$prefix"/} has a run path into the build: $runpath" ;;
  esac
  echo "${f#"$prefix"/}: run path '${runpath}'"
done < <(find "$prefix" -type f -print0)
plugin_runpath=$("$readelf" -d "$prefix/$arch/Quorvelin.ofx" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$plugin_runpath" = '$ORIGIN' ] || fail "the plug-in's RUNPATH is '$plugin_runpath', not \$ORIGIN"

# Files a process loaded (ld.so's own record), none of them from the build.
loaded_outside_build() {
  local log=$1
  grep -h "calling init:" "$log".* >"$work/loaded" || fail "no record of loaded libraries"
  if grep -F -e "$build" -e "$source" "$work/loaded"; then fail "a file of the build tree was loaded"; fi
}

# The bundle copied to a fresh folder and loaded from there.
mkdir -p "$work/elsewhere"
cp -a "$prefix/OFX/Plugins/Quorvelin.ofx.bundle" "$work/elsewhere/"
rm -f "$work"/ld.render.*
(cd "$work" && LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld.render" \
  "$prefix/bin/quorvelin-render" --plugin "$work/elsewhere/Quorvelin.ofx.bundle" --size 96x54 -o "$work/installed.png") ||
  fail "the installed quorvelin-render could not render through the copied bundle"
loaded_outside_build "$work/ld.render"
grep -q "calling init: $work/elsewhere/Quorvelin.ofx.bundle/Contents/Linux-x86-64/Quorvelin.ofx" "$work/loaded" ||
  fail "the copied bundle's plug-in was not the one loaded"
if [ -f "$build/$arch/libquorvelin_cudart_cpu.so" ]; then
  grep -q "calling init: $work/elsewhere/Quorvelin.ofx.bundle/Contents/Linux-x86-64/libquorvelin_cudart_cpu.so" \
    "$work/loaded" || fail "the runtime library was not taken from the copied bundle"
fi

# The same frame as the build tree's own tool renders through its own bundle.
"$build/tools/render/quorvelin-render" --plugin "$build/Quorvelin.ofx.bundle" --size 96x54 -o "$work/built.png" >/dev/null
cmp -s "$work/installed.png" "$work/built.png" || fail "the copied bundle renders another image than the build's"

# The device lister, installed.
rm -f "$work"/ld.devices.*
LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld.devices" "$prefix/bin/quorvelin-cuda-devices" >"$work/devices.txt" ||
  fail "the installed quorvelin-cuda-devices failed: $(cat "$work/devices.txt")"
loaded_outside_build "$work/ld.devices"
grep -q "CUDA (deviceQuery) Device 0" "$work/devices.txt" || fail "the installed quorvelin-cuda-devices listed no device"
echo "installed tree checked"
