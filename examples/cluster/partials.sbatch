#!/usr/bin/env bash
#SBATCH --job-name=specan-partials
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time=00:30:00
#SBATCH --output=specan-partials-%A_%a.out
#
# One task of an array job: task i analyses the i-th recording of DATA_DIR
# (its regular files, hidden ones left out, in byte order of their names) and
# leaves its result in RESULTS_DIR under the task's number, five digits:
#
#   sbatch --array=0-$((N - 1)) partials.sbatch DATA_DIR RESULTS_DIR [SPECAN OPTION...]
#   sbatch --dependency=afterok:ARRAY_JOB_ID merge.sbatch DATA_DIR RESULTS_DIR OUT.csv
#
# The task runs in DATA_DIR and names its recording there without a folder,
# as a local `cd DATA_DIR && specan --average-inputs -o OUT.csv NAME...` does,
# so that the merged table is that one byte for byte. The options are those
# of the analysis (--rate, --segment, --window, ...), the same for every task.
#
# Environment:
#   SPECAN               the program (default: specan on PATH)
#   SPECAN_CLUSTER_MODE  partial: `specan --partial RESULTS_DIR/NNNNN.part NAME`;
#                        json: `specan --json -o RESULTS_DIR/NNNNN.csv NAME`, its
#                        summary in RESULTS_DIR/NNNNN.json (a plain analysis of
#                        each recording); auto (default): partial when
#                        `specan --help` lists --partial, else json
#   SPECTRUM_THREADS     the analysis' threads (default: the task's CPUs)
#
# Outside Slurm, SLURM_ARRAY_TASK_ID picks the task, e.g. with GNU parallel:
#   parallel 'SLURM_ARRAY_TASK_ID={} bash partials.sbatch DATA RESULTS' ::: $(seq 0 $((N - 1)))
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: sbatch --array=0-N partials.sbatch DATA_DIR RESULTS_DIR [SPECAN OPTION...]" >&2
  exit 2
fi
data=$1
store=$2
shift 2
specan=${SPECAN:-specan}
task=${SLURM_ARRAY_TASK_ID:?not an array task: submit with sbatch --array=0-N}
export SPECTRUM_THREADS=${SPECTRUM_THREADS:-${SLURM_CPUS_PER_TASK:-1}}

mode=${SPECAN_CLUSTER_MODE:-auto}
if [ "$mode" = auto ]; then
  if [[ $("$specan" --help) == *--partial* ]]; then mode=partial; else mode=json; fi  # not grep -q: under pipefail its early exit fails the pipe
fi
case $mode in partial | json) ;; *) echo "SPECAN_CLUSTER_MODE must be partial, json or auto, not $mode" >&2; exit 2 ;; esac

mkdir -p "$store"
store=$(cd "$store" && pwd)
cd "$data"
mapfile -d '' -t recordings < <(find . -maxdepth 1 -type f ! -name '.*' -printf '%f\0' | LC_ALL=C sort -z)
if [ "$task" -ge "${#recordings[@]}" ]; then
  echo "task $task: $data holds only ${#recordings[@]} recordings" >&2
  exit 1
fi
name=${recordings[$task]}
stem=$(printf '%05d' "$task")

echo "task $task of job ${SLURM_ARRAY_JOB_ID:-(none)} on ${SLURMD_NODENAME:-$(hostname)}: mode $mode, recording $name, $SPECTRUM_THREADS threads"
# The summary is written under a hidden name and renamed when whole.
case $mode in
  partial)
    "$specan" --partial "$store/$stem.part" "$@" "$name"
    ;;
  json)
    "$specan" --json -o "$store/$stem.csv" "$@" "$name" >"$store/.$stem.json"
    mv -f "$store/.$stem.json" "$store/$stem.json"
    ;;
esac
echo "task $task: done"
