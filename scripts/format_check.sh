#!/usr/bin/env bash
# clang-format (.clang-format) over every C++ file of the tree, changing
# nothing: prints the files whose layout differs and fails when there is one.
#   bash scripts/format_check.sh          check
#   bash scripts/format_check.sh --fix    reformat those files in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format-14 -i "${files[@]}"
  exit 0
fi
differ=()
for f in "${files[@]}"; do
  if ! clang-format-14 "$f" | cmp -s - "$f"; then differ+=("$f"); fi
done
[ ${#differ[@]} -eq 0 ] && { echo "format: every file as .clang-format lays it out"; exit 0; }
printf 'format: %s differs\n' "${differ[@]}"
echo "format: ${#differ[@]} of ${#files[@]} files differ (bash scripts/format_check.sh --fix)"
exit 1
