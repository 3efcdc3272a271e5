#!/usr/bin/env bash
# The include layering of a source tree (its root the first argument):
#  - no file under gpu/, pipelines/ or platform/ includes a header under
#    plugin/;
#  - no file outside tests/ includes one under tests/.
# Prints each offending line as file:line:text and exits 1 when there is one.
set -u
root=${1:?usage: includes.sh ROOT}
cd "$root" || exit 2

# Files that may still include a test header, each with the reason; remove a
# line as soon as its file no longer needs it.
waived=()

sources=(--include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cu' --include='*.cuh' --include='*.def'
         --include='*.inc')
include_of() { printf '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](\\.\\./)*%s/' "$1"; }

found=()
for dir in gpu pipelines platform; do
  [ -d "$dir" ] || continue
  while IFS= read -r hit; do found+=("$hit"); done < <(grep -rEn "${sources[@]}" "$(include_of plugin)" "$dir")
done
for dir in */; do
  dir=${dir%/}
  case "$dir" in tests | build | out) continue ;; esac
  while IFS= read -r hit; do
    file=${hit%%:*}
    for w in "${waived[@]}"; do [ "$file" = "$w" ] && continue 2; done
    found+=("$hit")
  done < <(grep -rEn "${sources[@]}" "$(include_of tests)" "$dir")
done

[ ${#found[@]} -eq 0 ] && exit 0
printf '%s\n' "${found[@]}" | sort
exit 1
