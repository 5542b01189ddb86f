#!/usr/bin/env bash
# Installs, with apt, only what this machine lacks to build, test and run the
# suite: the compiler and CMake, GoogleTest, oneTBB (the record pipeline),
# Python 3 (test reference scripts), gnuplot (specplot's drawing), and the
# readers and resampler of dataimport (libsndfile, libsoxr, libmatio, CLI11,
# found through pkg-config), for the Python package python/ Debian's pybind11,
# NumPy, pytest and SciPy (its tests' reference), the Python headers and pip,
# and GNU parallel (the README's example of it). Runs without questions; does
# nothing when everything is there.
#
#   --cluster  also what scripts/slurm_stage.sh runs on: Slurm (slurm-wlm)
#              and munge (it uses GNU parallel and NumPy of the list above
#              too). Installing them starts no daemon of theirs where the
#              machine forbids it (a container's policy-rc.d); the stage
#              starts its own.
set -euo pipefail

cluster=0
for arg in "$@"; do
  case $arg in
    --cluster) cluster=1 ;;
    *) echo "usage: scripts/setup.sh [--cluster]" >&2; exit 2 ;;
  esac
done

need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
[ -f /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || [ -d /usr/lib/cmake/GTest ] ||
  [ -f /usr/lib/cmake/GTest/GTestConfig.cmake ] || need+=(libgtest-dev)
[ -f /usr/include/oneapi/tbb/parallel_pipeline.h ] || need+=(libtbb-dev)
command -v python3 >/dev/null 2>&1 || need+=(python3)
command -v gnuplot >/dev/null 2>&1 || need+=(gnuplot-nox)
command -v pkg-config >/dev/null 2>&1 || need+=(pkg-config)
[ -f /usr/include/sndfile.h ] || need+=(libsndfile1-dev)
[ -f /usr/include/soxr.h ] || need+=(libsoxr-dev)
[ -f /usr/include/matio.h ] || need+=(libmatio-dev)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -d /usr/lib/python3/dist-packages/pybind11 ] || need+=(python3-pybind11)
[ -d /usr/lib/python3/dist-packages/numpy ] || need+=(python3-numpy)
[ -d /usr/lib/python3/dist-packages/pytest ] || need+=(python3-pytest)
[ -d /usr/lib/python3/dist-packages/scipy ] || need+=(python3-scipy)
[ -d /usr/lib/python3/dist-packages/pip ] || need+=(python3-pip)
command -v parallel >/dev/null 2>&1 || need+=(parallel)  # the GNU parallel example of the README, run by a test
ls /usr/include/python3*/Python.h >/dev/null 2>&1 || need+=(python3-dev)
if [ "$cluster" = 1 ]; then
  [ -x /usr/sbin/slurmctld ] && [ -x /usr/sbin/slurmd ] && [ -x /usr/bin/sbatch ] || need+=(slurm-wlm)
  [ -x /usr/sbin/munged ] && [ -x /usr/sbin/mungekey ] || need+=(munge)
fi

if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi
