#!/usr/bin/env bash
# Runs the array job of examples/cluster/ on a one-node Slurm started here for
# the run, and checks what it made:
#
#   bash scripts/setup.sh --cluster     # slurm-wlm, munge, GNU parallel, numpy
#   bash scripts/slurm_stage.sh [BUILD_DIR]   # default: build (its bin/specan)
#
#  1. makes SLURM_STAGE_INPUTS (8) recordings of seeded Gaussian noise, .npy,
#     with /usr/bin/python3 and numpy, in a temporary folder of the run
#     (mode 0711: nothing in it can be listed by others; kept with
#     SLURM_STAGE_KEEP=1, otherwise removed at the end);
#  2. starts munged with a key made for the run (mode 0400, alone with the
#     seed in a 0700 folder of its own), its own socket, pid and log files in
#     the run's folder, as the current user (--force only when it refuses to
#     start without);
#  3. starts slurmctld and slurmd in the foreground from a slurm.conf of its
#     own (SLURM_CONF; no file of the system's is read or changed): node
#     localhost with this machine's CPUs and memory, one partition, no
#     accounting, state and spool under the folder, SlurmUser the current
#     user, both daemons bound to 127.0.0.1 on two free ports;
#  4. waits for the node to be idle, submits
#       sbatch --array=0-$((N - 1)) examples/cluster/partials.sbatch DATA RESULTS OPTIONS
#       sbatch --dependency=afterok:ARRAY examples/cluster/merge.sbatch DATA RESULTS merged.csv
#     and polls `scontrol show job` until every job has ended, within
#     SLURM_STAGE_TIMEOUT seconds (300); prints each job's id, state and exit
#     code, and the jobs' output files;
#  5. checks: with a specan whose --help lists --partial, the merged table is
#     byte for byte the local `specan --average-inputs` table of the same
#     recordings; otherwise, or with SLURM_STAGE_MODE=json (json mode: a
#     plain `specan --json` per task, the merge job only collects), each
#     task's table is byte for byte the local analysis of its recording, and
#     the collected summaries name the recordings in order. Either way every
#     table is checked against Welch's method computed independently with
#     numpy (hann, mean removed, 50 % overlap), bin by bin to a relative 1e-6;
#  6. stops slurmd, slurmctld and munged by the process ids it started, also
#     when a step fails or the run is interrupted (trap).
#
# Exit status: 0 when the check passed, or when Slurm cannot run on this
# machine (a program missing, a daemon refusing to start, the node never
# idle): then the first line beginning "slurm stage: skipped:" tells why, and
# the daemons' logs follow. 1 when the jobs failed, did not end in time, or
# their results are wrong.
set -uo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
build=$(cd "$build" 2>/dev/null && pwd) || { echo "slurm stage: FAILED: no build folder ${1:-$top/build}"; exit 1; }
specan=$build/bin/specan
inputs=${SLURM_STAGE_INPUTS:-8}
timeout_s=${SLURM_STAGE_TIMEOUT:-300}
python=/usr/bin/python3
options=(--rate 1000 --segment 256)  # the analysis of every task and of the local table
ready_s=120                          # for munged, the daemons and the idle node

tmp=""
pids=()  # started daemons, in the order they were started
names=()
job_ids=()
cleanup() {
  local status=$? k pid
  trap - EXIT INT TERM
  if [ "${#pids[@]}" -gt 0 ] && [ -n "${SLURM_CONF:-}" ] && [ "${#job_ids[@]}" -gt 0 ]; then
    scancel "${job_ids[@]}" >/dev/null 2>&1 || true  # jobs still running end before their daemon
    sleep 1
  fi
  for ((k = ${#pids[@]} - 1; k >= 0; k--)); do
    pid=${pids[$k]}
    kill -0 "$pid" 2>/dev/null || continue
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
      echo "${names[$k]} (pid $pid) did not stop on TERM: killed"
      kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    echo "stopped ${names[$k]} (pid $pid)"
  done
  if [ -n "$tmp" ]; then
    if [ "${SLURM_STAGE_KEEP:-0}" = 1 ]; then echo "kept: $tmp"; else rm -rf "$tmp"; fi
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

show_logs() {
  local log
  for log in "$tmp"/log/*; do
    [ -s "$log" ] || continue
    echo "---- last lines of ${log##*/}"
    tail -n 25 "$log"
  done
}
skip() {
  echo "slurm stage: skipped: $*"
  echo "Slurm cannot run on this machine, so the array job was not run; the stage passes."
  [ -n "$tmp" ] && [ -d "$tmp/log" ] && show_logs
  exit 0
}
fail() {
  echo "slurm stage: FAILED: $*"
  [ -n "$tmp" ] && [ -d "$tmp/log" ] && show_logs
  exit 1
}
start() {  # name log command...: a daemon in the foreground, its pid kept
  local name=$1 log=$2
  shift 2
  "$@" </dev/null >>"$log" 2>&1 &
  pids+=($!)
  names+=("$name")
  echo "started $name (pid $!): $*"
}
alive() { kill -0 "${pids[-1]}" 2>/dev/null; }
wait_for() {  # seconds command...: true once the command succeeds
  local end=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.5
  done
}
wait_alive() {  # seconds command...: as wait_for, false at once when the last daemon started ends
  local end=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    alive && [ $SECONDS -lt $end ] || return 1
    sleep 0.5
  done
}

# ---- what the run needs (the daemons are in sbin, not on every user's PATH)
case ":$PATH:" in *:/usr/sbin:*) ;; *) PATH=$PATH:/usr/sbin:/sbin ;; esac
[ -x "$specan" ] || fail "no $specan: build the suite first"
missing=()
for program in munged mungekey munge unmunge slurmctld slurmd sbatch squeue scontrol sinfo scancel; do
  command -v "$program" >/dev/null 2>&1 || missing+=("$program")
done
[ ${#missing[@]} -eq 0 ] || skip "not installed: ${missing[*]} (bash scripts/setup.sh --cluster installs slurm-wlm and munge)"
"$python" -c 'import numpy' 2>/dev/null || skip "$python has no numpy (python3-numpy) to make the recordings"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/slurm-stage.XXXXXX") || fail "no temporary folder"
# munged wants a socket folder that everyone may pass through: the folder is
# 0711 (nothing in it can be listed), the key alone in a 0700 folder of its own.
chmod 0711 "$tmp"
mkdir -p "$tmp"/{key,munge,etc,state,spool,log,run,data,results,out,local}
chmod 0700 "$tmp/key"
user=$(id -un)
echo "slurm stage: $(date -u +%FT%TZ), user $user (uid $(id -u)), folder $tmp"
echo "slurm $(slurmctld -V 2>&1 | head -n 1), $(munged -V 2>&1 | head -n 1)"

# ---- the recordings: seeded Gaussian noise, one channel, 1000 Hz
"$python" - "$tmp/data" "$inputs" <<'EOF' || fail "could not make the recordings"
import sys
import numpy as np
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    rng = np.random.default_rng(20240 + i)
    np.save(f"{folder}/noise{i:02d}.npy", rng.normal(0.0, 1.0 + 0.1 * i, 4096 + 512 * i))
EOF
mapfile -t recordings < <(cd "$tmp/data" && find . -maxdepth 1 -type f ! -name '.*' -printf '%f\n' | LC_ALL=C sort)
echo "recordings: ${#recordings[@]} in $tmp/data (${recordings[*]})"

# ---- munge: a key of the run's own, socket, pid, log and seed in the folder
key=$tmp/key/munge.key
mungekey --create --bits=1024 --keyfile="$key" >/dev/null 2>&1 ||
  dd if=/dev/urandom of="$key" bs=128 count=1 status=none || fail "could not make the munge key"
chmod 0400 "$key"
socket=$tmp/munge/munge.socket
munge_args=(--foreground --socket="$socket" --key-file="$key" --pid-file="$tmp/run/munged.pid"
  --log-file="$tmp/log/munged.log" --seed-file="$tmp/key/munged.seed")
munge_ok() { munge -n -S "$socket" | unmunge -S "$socket"; }
start munged "$tmp/log/munged.out" munged "${munge_args[@]}"
if ! wait_alive 10 munge_ok; then
  if alive; then skip "munged runs but its socket does not answer"; fi
  wait "${pids[-1]}" 2>/dev/null
  unset 'pids[-1]' 'names[-1]'
  echo "munged refused to start (its reasons:)"
  tail -n 5 "$tmp/log/munged.out" "$tmp/log/munged.log" 2>/dev/null
  echo "trying again with --force"
  start munged "$tmp/log/munged.out" munged --force "${munge_args[@]}"
  wait_alive 10 munge_ok || skip "munged does not start, even with --force"
fi
echo "munge: a credential made and decoded through $socket"

# ---- slurm.conf of the run
free_ports() {
  "$python" -c '
import socket
held = []
for _ in range(2):
    s = socket.socket(); s.bind(("127.0.0.1", 0)); held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))'
}
read -r ctld_port slurmd_port < <(free_ports) || fail "no free ports"
cpus=$(nproc)
memory=$(awk '/^MemTotal:/ { printf "%d", $2 / 1024 }' /proc/meminfo)
export SLURM_CONF=$tmp/etc/slurm.conf
slurmd_user=root
[ "$(id -u)" -eq 0 ] || slurmd_user=$user
cat >"$SLURM_CONF" <<EOF
ClusterName=specanci
SlurmctldHost=localhost
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
SlurmUser=$user
SlurmdUser=$slurmd_user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool/slurmd-%n
SlurmctldPidFile=$tmp/run/slurmctld.pid
SlurmdPidFile=$tmp/run/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
MpiDefault=none
ReturnToService=2
DependencyParameters=kill_invalid_depend
MinJobAge=3600
MailProg=/bin/true
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=ci Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
echo "slurm.conf: $SLURM_CONF (node localhost: $cpus CPUs, $memory MB; ports $ctld_port and $slurmd_port on 127.0.0.1)"

# ---- the daemons
start slurmctld "$tmp/log/slurmctld.out" slurmctld -D -i -f "$SLURM_CONF"
wait_alive "$ready_s" scontrol ping || {
  alive || skip "slurmctld refused to start"
  skip "slurmctld does not answer scontrol ping within $ready_s s"
}
start slurmd "$tmp/log/slurmd.out" slurmd -D -N localhost -f "$SLURM_CONF"
node_idle() { [ "$(sinfo -h -n localhost -o %T 2>/dev/null)" = idle ]; }
if ! wait_alive "$ready_s" node_idle; then
  alive || skip "slurmd refused to start"
  skip "the node is not idle within $ready_s s: $(sinfo -h -N -o '%N %T %E' 2>&1)"
fi
echo "node: $(sinfo -h -N -o '%N %T, %c CPUs, %m MB, partition %P')"
if command -v ss >/dev/null 2>&1; then
  echo "listening (the daemons' ports):"
  ss -ltnH 2>/dev/null | awk -v a=":$ctld_port" -v b=":$slurmd_port" '$4 ~ a"$" || $4 ~ b"$" { print "  " $4 }'
  if ss -ltnH 2>/dev/null | awk -v a=":$ctld_port" -v b=":$slurmd_port" '($4 ~ a"$" || $4 ~ b"$") && $4 !~ /^127\.0\.0\.1:/' | grep -q .; then
    fail "a daemon listens on an address other than 127.0.0.1"
  fi
fi

# ---- the jobs
mode=${SLURM_STAGE_MODE:-auto}
if [ "$mode" = auto ]; then
  if [[ $("$specan" --help) == *--partial* ]]; then mode=partial; else mode=json; fi  # not grep -q: under pipefail its early exit fails the pipe
fi
case $mode in
  partial) echo "mode: partial (specan --partial per task, specan --merge in the dependent job)" ;;
  json) echo "mode: json (SLURM_STAGE_MODE=json, or specan --help lists no --partial: a plain specan --json per task, the dependent job only collects)" ;;
  *) fail "SLURM_STAGE_MODE must be auto, partial or json, not $mode" ;;
esac
export SPECAN=$specan SPECAN_CLUSTER_MODE=$mode
last=$((${#recordings[@]} - 1))
array_id=$(sbatch --parsable --array=0-$last --output="$tmp/out/partials-%A_%a.out" \
  "$top/examples/cluster/partials.sbatch" "$tmp/data" "$tmp/results" "${options[@]}") ||
  fail "sbatch of the array refused"
array_id=${array_id%%;*}
job_ids=("$array_id")
merge_id=$(sbatch --parsable --dependency=afterok:"$array_id" --output="$tmp/out/merge-%j.out" \
  "$top/examples/cluster/merge.sbatch" "$tmp/data" "$tmp/results" "$tmp/merged.csv") ||
  fail "sbatch of the merge job refused"
merge_id=${merge_id%%;*}
job_ids+=("$merge_id")
echo "submitted: array job $array_id (tasks 0-$last), merge job $merge_id (afterok:$array_id)"

states() {  # one line per job record: id state exit code
  local id
  for id in "${job_ids[@]}"; do
    scontrol show job -o "$id" 2>/dev/null | awk '{
      id = ""; task = ""; state = ""; code = ""; reason = ""
      for (i = 1; i <= NF; i++) {
        split($i, kv, "=")
        if (kv[1] == "JobId") id = kv[2]
        else if (kv[1] == "ArrayJobId") array = kv[2]
        else if (kv[1] == "ArrayTaskId") task = kv[2]
        else if (kv[1] == "JobState") state = kv[2]
        else if (kv[1] == "ExitCode") code = substr($i, 10)
        else if (kv[1] == "Reason") reason = kv[2]
      }
      name = (task != "") ? array "_" task : id
      printf "%-12s %-10s exit %-5s %s\n", name, state, code, (reason == "None" ? "" : reason)
    }'
  done | sort -V
}
ended() {
  local all
  all=$(states)
  [ -n "$all" ] || return 1
  ! awk '{ print $2 }' <<<"$all" | grep -qE '^(PENDING|RUNNING|CONFIGURING|COMPLETING|SUSPENDED|REQUEUED|RESIZING)$'
}
t0=$SECONDS
if ! wait_for "$timeout_s" ended; then
  echo "jobs after $timeout_s s:"
  states
  fail "the jobs did not end within $timeout_s s"
fi
echo "jobs ended after $((SECONDS - t0)) s:"
states | sed 's/^/  /'
for output in "$tmp"/out/*.out; do
  echo "---- ${output##*/}"
  cat "$output"
done
bad=$(states | awk '$2 != "COMPLETED" || $4 != "0:0"')
[ -z "$bad" ] || fail "jobs that did not complete: $bad"
grep -L "mode $mode" "$tmp"/out/*.out | grep -q . && fail "a job ran in another mode than $mode"

# ---- the check
welch_check() {  # table recording...: the table against Welch's method in numpy
  "$python" - "$@" <<'EOF'
import sys
import numpy as np
table, recordings = sys.argv[1], sys.argv[2:]
rate, n = 1000.0, 256
w = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n) / n)  # hann, periodic
total, segments = 0.0, 0
for path in recordings:
    x = np.load(path)
    for s in range(0, len(x) - n + 1, n // 2):  # 50 % overlap, the tail dropped
        seg = x[s:s + n] - x[s:s + n].mean()
        total = total + np.abs(np.fft.rfft(seg * w)) ** 2
        segments += 1
psd = total / segments / (rate * np.sum(w * w))
psd[1:-1] *= 2  # one-sided
lines = [l for l in open(table) if not l.startswith("#")]
assert lines[0].strip().split(",")[:2] == ["frequency_hz", "psd_unit2_per_hz"], lines[0]
rows = np.array([[float(v) for v in l.split(",")[:2]] for l in lines[1:]])
assert rows.shape[0] == psd.size, (rows.shape, psd.size)
assert np.allclose(rows[:, 0], np.arange(psd.size) * rate / n, rtol=0, atol=1e-9)
worst = np.max(np.abs(rows[:, 1] / psd - 1))
meta = dict(l[2:].strip().split(": ", 1) for l in open(table) if l.startswith("# ") and ": " in l)
assert int(meta["segments_averaged"]) == segments, (meta["segments_averaged"], segments)
print(f"{table.rsplit('/', 1)[-1]}: {psd.size} bins, {segments} segments, largest relative difference to numpy {worst:.2e}")
sys.exit(0 if worst < 1e-6 else 1)
EOF
}
status=0
case $mode in
  partial)
    (cd "$tmp/data" && "$specan" --average-inputs -o "$tmp/local/average.csv" "${options[@]}" "${recordings[@]}" >/dev/null) ||
      fail "the local specan --average-inputs refused"
    if cmp "$tmp/merged.csv" "$tmp/local/average.csv"; then
      echo "check: the merged table is byte for byte the local --average-inputs table"
    else
      echo "check FAILED: the merged table differs from the local --average-inputs table:"
      diff "$tmp/merged.csv" "$tmp/local/average.csv" | head -n 20
      status=1
    fi
    (cd "$tmp/data" && welch_check "$tmp/merged.csv" "${recordings[@]}") || status=1
    ;;
  json)
    # The local analyses of the same recordings, through the same task script
    # outside Slurm (several at once with GNU parallel where it is installed).
    local_task() { SLURM_ARRAY_TASK_ID=$1 bash "$top/examples/cluster/partials.sbatch" "$tmp/data" "$tmp/local" "${options[@]}" >/dev/null; }
    options_text="${options[*]}"
    export top tmp options_text
    if command -v parallel >/dev/null 2>&1; then
      echo "local analyses: GNU parallel"
      seq 0 $last | parallel --will-cite --halt now,fail=1 \
        'SLURM_ARRAY_TASK_ID={} bash "$top/examples/cluster/partials.sbatch" "$tmp/data" "$tmp/local" $options_text >/dev/null' ||
        fail "a local analysis refused"
    else
      echo "local analyses: one after another (GNU parallel is not installed)"
      for ((task = 0; task <= last; task++)); do local_task "$task" || fail "the local analysis $task refused"; done
    fi
    for ((task = 0; task <= last; task++)); do
      stem=$(printf '%05d' "$task")
      if ! cmp "$tmp/results/$stem.csv" "$tmp/local/$stem.csv"; then
        echo "check FAILED: task $task's table differs from the local analysis of ${recordings[$task]}"
        status=1
      fi
      (cd "$tmp/data" && welch_check "$tmp/results/$stem.csv" "${recordings[$task]}") || status=1
    done
    [ $status = 0 ] && echo "check: every task's table is byte for byte the local analysis of its recording"
    "$python" - "$tmp/merged.jsonl" "${recordings[@]}" <<'EOF' || status=1
import json, sys
lines = open(sys.argv[1]).read().splitlines()
names = sys.argv[2:]
paths = [json.loads(l)["tables"][0]["inputs"][0]["path"] for l in lines]
assert paths == names, (paths, names)
print(f"check: the merge job collected {len(lines)} summaries, of the recordings in order")
EOF
    ;;
esac
[ $status = 0 ] || fail "the results are wrong"
echo "slurm stage: passed (mode $mode; array job $array_id, merge job $merge_id)"
