#!/usr/bin/env bash
# Line coverage of the suite's own sources, per folder: builds the coverage
# preset (g++ --coverage) into build-coverage, runs every test, then reads the
# counts with gcov and prints, for each folder, the lines reached and the lines
# that hold code. A line counts as reached when any test reached it.
#   bash scripts/coverage.sh            build, test and report
#   bash scripts/coverage.sh --report   report on the counts already there
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-coverage
if [ "${1:-}" != "--report" ]; then
  cmake --preset coverage >/dev/null
  # Counts of an older build would clash with the new objects (the build runs
  # the test programs to list their tests), and the build's own runs are not tests.
  [ -d "$build" ] && find "$build" -name '*.gcda' -delete
  cmake --build --preset coverage -j 8 >/dev/null
  find "$build" -name '*.gcda' -delete
  ctest --preset coverage -j 8 >"$build/coverage-tests.log" || { tail -20 "$build/coverage-tests.log"; exit 1; }
fi
/usr/bin/python3 - "$PWD" "$build" <<'PY'
import gzip, json, os, subprocess, sys, collections
root, build = sys.argv[1], sys.argv[2]
reached = collections.defaultdict(dict)   # source file -> line -> reached
gcdas = [os.path.abspath(os.path.join(d, f)) for d, _, fs in os.walk(build) for f in fs if f.endswith(".gcda")]
for gcda in gcdas:
    out = subprocess.run(["gcov", "--json-format", "--stdout", gcda], capture_output=True,
                         cwd=os.path.dirname(gcda), check=False).stdout
    for chunk in out.splitlines():
        if not chunk.strip():
            continue
        for f in json.loads(chunk)["files"]:
            path = os.path.realpath(os.path.join(os.path.dirname(gcda), f["file"]))
            if not path.startswith(root + "/") or "/build" in path[len(root):]:
                continue
            lines = reached[os.path.relpath(path, root)]
            for l in f["lines"]:
                lines[l["line_number"]] = lines.get(l["line_number"], False) or l["count"] > 0
folders = collections.defaultdict(lambda: [0, 0])
for path, lines in reached.items():
    folder = os.path.dirname(path) or "."
    folders[folder][0] += sum(lines.values())
    folders[folder][1] += len(lines)
print(f"{'folder':<22}{'lines reached':>14}{'of':>8}{'coverage':>10}")
total = [0, 0]
for folder in sorted(folders):
    hit, all_ = folders[folder]
    if all_ == 0:
        continue
    total[0] += hit; total[1] += all_
    print(f"{folder:<22}{hit:>14}{all_:>8}{100.0 * hit / all_:>9.1f}%")
print(f"{'all':<22}{total[0]:>14}{total[1]:>8}{100.0 * total[0] / total[1]:>9.1f}%")
code = [sum(v[i] for k, v in folders.items() if not k.startswith("tests")) for i in (0, 1)]
print(f"{'all but tests/':<22}{code[0]:>14}{code[1]:>8}{100.0 * code[0] / code[1]:>9.1f}%")
if os.environ.get("COVERAGE_MISSED"):  # the lines no test reaches, file by file
    for path in sorted(reached):
        missed = sorted(l for l, hit in reached[path].items() if not hit)
        if missed and not path.startswith("tests"):
            print(path + ": " + " ".join(map(str, missed)))
PY
