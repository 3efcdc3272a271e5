#!/usr/bin/env bash
# deb_test.sh PACKAGE.deb [BUILD_DIR]
#
# Checks a Debian package that scripts/package made:
#  - it lists the bundle under /usr/OFX/Plugins and the two tools under
#    /usr/bin, and declares its run-time dependencies;
#  - apt accepts it with every declared dependency (a simulated install);
#  - extracted into a temporary root (dpkg-deb -x), its quorvelin-render
#    finds its own bundle, renders the test chart with LD_LIBRARY_PATH unset,
#    and loads no file of the build tree (BUILD_DIR, when given).
set -euo pipefail
deb=$(realpath "$1")
build=$(realpath "${2:-/nonexistent}" 2>/dev/null || true)
unset LD_LIBRARY_PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

arch=usr/OFX/Plugins/Quorvelin.ofx.bundle/Contents/Linux-x86-64
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
for f in "./$arch/Quorvelin.ofx" ./usr/bin/quorvelin-render ./usr/bin/quorvelin-cuda-devices; do
  grep -qx "$f" "$work/contents" || fail "$f is not in the package"
done
if grep -v -e '^\./$' -e '^\./usr/' "$work/contents"; then fail "files outside /usr"; fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for d in libtbb libopenimageio libstdc++6 libc6; do
  [[ "$depends" == *"$d"* ]] || fail "no dependency on $d"
done

apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install --simulate"; }
grep -q "^Inst quorvelin\|^quorvelin is already" "$work/apt.log" || { cat "$work/apt.log"; fail "apt would not install quorvelin"; }

root=$work/root
dpkg-deb -x "$deb" "$root"
(cd "$work" && LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld" "$root/usr/bin/quorvelin-render" -o "$work/chart.png") ||
  fail "the extracted quorvelin-render could not render the chart"
[ -s "$work/chart.png" ] || fail "no chart was written"
grep -h "calling init:" "$work"/ld.* >"$work/loaded"
grep -q "calling init: $root/$arch/Quorvelin.ofx" "$work/loaded" ||
  fail "the extracted quorvelin-render did not load its own bundle"
if [ -n "$build" ] && [ -d "$build" ] && grep -F "$build" "$work/loaded"; then
  fail "a file of the build tree was loaded"
fi
"$root/usr/bin/quorvelin-cuda-devices" >"$work/devices.txt" || fail "the extracted quorvelin-cuda-devices failed"
echo "package checked: $(basename "$deb")"
