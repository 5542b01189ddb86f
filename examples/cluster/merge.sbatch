#!/usr/bin/env bash
#SBATCH --job-name=specan-merge
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time=00:30:00
#SBATCH --output=specan-merge-%j.out
#
# The job after the array of partials.sbatch: one table of every recording
# of DATA_DIR from the tasks' results in RESULTS_DIR, in the tasks' order:
#
#   sbatch --dependency=afterok:ARRAY_JOB_ID merge.sbatch DATA_DIR RESULTS_DIR OUT.csv
#
# partial mode: `specan --merge OUT.csv RESULTS_DIR/00000.part ...`, the same
# table byte for byte as `cd DATA_DIR && specan --average-inputs -o OUT.csv
# NAME...` with the tasks' options.
# json mode (a specan without --partial): only collects; checks that every
# task left its table and summary, and writes the summaries, one line per
# task in order, to OUT.csv's name with .jsonl for .csv.
# A missing result is one line naming it, and status 1.
#
# Environment: SPECAN and SPECAN_CLUSTER_MODE as for partials.sbatch.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: sbatch --dependency=afterok:ARRAY_JOB_ID merge.sbatch DATA_DIR RESULTS_DIR OUT.csv" >&2
  exit 2
fi
data=$1
store=$2
out=$3
specan=${SPECAN:-specan}

mode=${SPECAN_CLUSTER_MODE:-auto}
if [ "$mode" = auto ]; then
  if [[ $("$specan" --help) == *--partial* ]]; then mode=partial; else mode=json; fi  # not grep -q: under pipefail its early exit fails the pipe
fi
case $mode in partial | json) ;; *) echo "SPECAN_CLUSTER_MODE must be partial, json or auto, not $mode" >&2; exit 2 ;; esac

count=$(find "$data" -maxdepth 1 -type f ! -name '.*' -printf x | wc -c)
if [ "$count" -eq 0 ]; then
  echo "$data holds no recordings" >&2
  exit 1
fi
case $mode in partial) kinds=(part) ;; json) kinds=(csv json) ;; esac
results=()
missing=0
for ((task = 0; task < count; task++)); do
  stem=$(printf '%05d' "$task")
  for kind in "${kinds[@]}"; do
    if [ ! -f "$store/$stem.$kind" ]; then
      echo "missing: $store/$stem.$kind (task $task)" >&2
      missing=1
    fi
  done
  results+=("$store/$stem.${kinds[-1]}")
done
[ "$missing" = 0 ] || exit 1

echo "merge job ${SLURM_JOB_ID:-(none)} on ${SLURMD_NODENAME:-$(hostname)}: mode $mode, $count tasks"
case $mode in
  partial)
    "$specan" --merge "$out" "${results[@]}"
    echo "merged: $out"
    ;;
  json)
    collected=${out%.csv}.jsonl
    cat "${results[@]}" >"$collected.tmp"
    mv -f "$collected.tmp" "$collected"
    echo "collected: $collected ($count summaries; tables in $store)"
    ;;
esac
