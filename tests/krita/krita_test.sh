#!/usr/bin/env bash
# One test case of the Krita plug-in, in a real Krita on a virtual display.
#   krita_test.sh <case> <source dir> <build dir> <work dir>
# (<case> may also be the path of a case file elsewhere, as the benchmark's is.)
# Krita runs with a profile of its own under <work dir>/<case>, with the build tree's plug-in
# and the test driver enabled; the driver runs tests/krita/cases/<case>.py once the window is
# up and ends Krita with the case's status. KEYFADE_BATCH names the batch tool.
set -euo pipefail
case=$1 source=$2 build=$3
caseFile=$source/tests/krita/cases/$case.py
if [[ $case == *.py ]]; then caseFile=$(readlink -f "$case") case=$(basename "$case" .py); fi
work=$4/$case
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v krita >/dev/null || fail "needs krita (Debian package krita)"
command -v Xvfb >/dev/null || fail "needs Xvfb"

# Xvfb and Krita, ended by their ids when the script exits however it exits.
source "$source/tests/started_processes.sh"

rm -rf "$work"
home=$work/home
plugins=$home/data/krita/pykrita
mkdir -p "$plugins" "$home/config" "$home/runtime" && chmod 700 "$home/runtime"
cp -r "$build/krita/pykrita/." "$plugins/"
cp -r "$source/tests/krita/driver/." "$plugins/"
printf '[python]\nenable_keyfade_krita=true\nenable_keyfade_test_driver=true\n' >"$home/config/kritarc"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/runtime
export XDG_CACHE_HOME=$home/cache
# The build tree's keyfade package, and the cases' shared module.
export PYTHONPATH=$build/python:$source/tests/krita/cases PYTHONDONTWRITEBYTECODE=1
export KEYFADE_KRITA_CASE=$caseFile KEYFADE_KRITA_WORK=$work
export KEYFADE_SOURCE_DIR=$source
unset QT_QPA_PLATFORM WAYLAND_DISPLAY SESSION_MANAGER

start_xvfb "$work/display" 1600x1000x24

krita --nosplash >"$work/krita.log" 2>&1 &
krita=$!
started=("$krita" "${started[@]}")
# The first start builds Krita's resource database; a case then takes seconds.
limit=${KEYFADE_KRITA_LIMIT:-180}
for _ in $(seq $((limit * 10))); do running "$krita" || break; sleep 0.1; done
if running "$krita"; then
  grep -v '^krita.lib.resources' "$work/krita.log" | tail -n 40 >&2
  fail "Krita did not end within $limit s"
fi
status=0
wait "$krita" || status=$?
grep -v -e '^krita.lib.resources' -e '^QStandardPaths' "$work/krita.log" >&2 || true
[ "$status" = 0 ] && grep -qx PASS "$work/krita.log" || fail "the case $case failed (status $status)"
