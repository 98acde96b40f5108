#!/usr/bin/env bash
# Receiver throughput: the same objects sent with dcmsend over loopback, first to DCMTK's storescp,
# then to our service; prints the median objects/s and MB/s of each and the ratio. By default our
# service is the receiver's, which answers an object only once its file and its rows are on stable
# storage (storescp syncs nothing); RECORD=0 measures the storage service alone.
# Each set is sent by one dcmsend, then split over 4 dcmsends at once (storescp, without --fork,
# takes them one after another; with FORK=1 it runs with --fork, a process per association). The
# peak resident memory of our service is printed per set.
#
# Beside each set of small objects it prints the disk's floor: the file system calls the receiver
# makes to put each object under its name and its row on stable storage (bench/durable_files), with
# as many writers as senders, alone; no receiver that answers durably can be faster.
#
# The ratio ours/storescp is the median of the rounds' own ratios (a round runs each receiver once,
# one after another). Beside the rate it prints the CPU time each receiver spent per object (its
# own process and the children it reaped), and the ratio of ours to storescp's (below 1: ours
# spends less).
#
# With REFERENCE set to the build folder of another commit, that build's receiver is measured in
# the same rounds (before and after a change): each round runs storescp, ours and the reference in
# an order that rotates, so that none always follows another, and the table gains the reference's
# objects/s and CPU per object and the ratio ours/reference (the median of the rounds' own ratios);
# the disk floor's line gives the reference's share of it too. The reference is used as it stands,
# never built; the commits of both builds' sources are printed first.
# Usage: bench/receiver_throughput.sh [build-dir]
#   build-dir  CMake build folder (default: build beside this script's repository);
#              the bench programs and data.mdb are built there when missing or stale.
# Environment: RECORD (default 1), RUNS (default 5), FIXTURES (fixture cache, default
#              /tmp/ferrolink-bench-fixtures), PORT (default 11190), SENDERS (default "1 4"),
#              SETS (default "small large"), FORK (default 0),
#              MIN_RATIO (default 0.6 with one sender), MIN_RATIO_PARALLEL (default 1.3),
#              REFERENCE (a build folder holding bench/quenvar_bench_server, or
#              bench/ferrolink_bench_server with RECORD=0, and program/data.mdb; default none),
#              PIN (default 0; 1: with taskset, the receivers and the disk floor run on CPUs 0-1
#              and the senders on CPUs 2-3).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
record=${RECORD:-1}
runs=${RUNS:-5}
fixtures=${FIXTURES:-/tmp/ferrolink-bench-fixtures}
port=${PORT:-11190}
min_ratio=${MIN_RATIO:-0.6}
min_ratio_parallel=${MIN_RATIO_PARALLEL:-1.3}
sender_counts=${SENDERS:-1 4}
sets=${SETS:-small large}
fork=${FORK:-0}
reference=${REFERENCE:-}
pin=${PIN:-0}
export TCP_NODELAY=1

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$repo" -B "$build" -G Ninja >/dev/null
fi
if [ "$record" = 1 ]; then ours_name=quenvar; else ours_name=ferrolink; fi
server=$build/bench/${ours_name}_bench_server
generator=$build/bench/make_bench_dicom
floor=$build/bench/durable_files
database=$build/program/data.mdb
if ! cmake --build "$build" --target "${ours_name}_bench_server" make_bench_dicom durable_files database \
    >"$build/bench-build.log" 2>&1; then
  # The tree may be mid-edit elsewhere; programs built before still serve.
  [ -x "$server" ] && [ -x "$generator" ] && [ -f "$database" ] || { cat "$build/bench-build.log" >&2; exit 1; }
  echo "warning: build failed (see $build/bench-build.log); using the programs built before" >&2
fi

# The reference build: its own server and database, taken as they are.
if [ -n "$reference" ]; then
  reference=$(cd "$reference" 2>/dev/null && pwd) \
    || { echo "REFERENCE: no folder ${REFERENCE}" >&2; exit 1; }
  ref_server=$reference/bench/${ours_name}_bench_server
  ref_database=$reference/program/data.mdb
  [ -x "$ref_server" ] || { echo "REFERENCE: no $ref_server (build its ${ours_name}_bench_server target)" >&2; exit 1; }
  [ "$record" != 1 ] || [ -f "$ref_database" ] \
    || { echo "REFERENCE: no $ref_database (build its database target)" >&2; exit 1; }
fi

# The commit a build folder's sources are at, and whether its tree has changes.
commit_of() {  # build-dir
  local src head
  src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
  if [ -z "$src" ] || ! head=$(git -C "$src" rev-parse --short HEAD 2>/dev/null); then echo 'commit unknown'; return 0; fi
  [ -z "$(git -C "$src" status --porcelain --untracked-files=no 2>/dev/null)" ] || head+=' with changes'
  echo "$head"
}

# Pinning: the receivers (and the disk floor, which stands for one) on CPUs 0-1, the senders on 2-3.
on_receiver=() on_senders=()
if [ "$pin" = 1 ]; then
  if ! command -v taskset >/dev/null; then
    echo "warning: PIN=1 but no taskset; running unpinned" >&2
  elif ! taskset -c 0-1 true 2>/dev/null || ! taskset -c 2-3 true 2>/dev/null; then
    echo "PIN=1: CPUs 0-3 are not all available to this process" >&2; exit 1
  else
    on_receiver=(taskset -c 0-1) on_senders=(taskset -c 2-3)
  fi
fi

# Fixtures: 500 single-frame objects of about 40 KB, 20 multi-frame XA runs of about 25 MB.
make_set() {  # name count rows columns frames bits
  local dir=$fixtures/$1
  if [ "$(find "$dir" -name '*.dcm' 2>/dev/null | wc -l)" -ne "$2" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    "$generator" "$dir" "$2" "$3" "$4" "$5" "$6"
  fi
}
make_set small 500 128 160 1 16
make_set large 20 512 512 96 8

work=$(mktemp -d /tmp/ferrolink-bench.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

wait_for_echo() {  # aetitle
  for _ in $(seq 100); do
    "${on_senders[@]}" echoscu -aec "$1" 127.0.0.1 "$port" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "no answer on port $port" >&2
  return 1
}

now() { date +%s.%N; }

ticks=$(getconf CLK_TCK)
# CPU seconds of a process so far: its threads, and the children it has reaped.
cpu_of() {  # pid
  awk -v t="$ticks" '{ sub(/^.*\) /, ""); print ($12 + $13 + $14 + $15) / t }' "/proc/$1/stat"
}

# Sends a set to the AE title with $senders dcmsends at once, each a share of the files.
send_set() {  # aetitle set
  if [ "$senders" -eq 1 ]; then
    "${on_senders[@]}" dcmsend -aec "$1" 127.0.0.1 "$port" "$fixtures/$2" --scan-directories >/dev/null 2>&1
    return
  fi
  local files part spids=() s i
  mapfile -t files < <(find "$fixtures/$2" -name '*.dcm' | sort)
  for ((s = 0; s < senders; s++)); do
    part=()
    for ((i = s; i < ${#files[@]}; i += senders)); do part+=("${files[$i]}"); done
    "${on_senders[@]}" dcmsend -aec "$1" 127.0.0.1 "$port" "${part[@]}" >/dev/null 2>&1 &
    spids+=($!)
  done
  wait "${spids[@]}" || true
}

# Puts a run's output aside and lets the disk finish with it (writeback) before the next timed
# run, so that one receiver's leftovers do not slow the other. Outputs of many files are kept
# until the end: just after many files are deleted, making new ones costs the file system more
# (it passes over the recently freed entries), which would slow whichever receiver runs next.
settle() {
  if [ "$(find "$1" -type f | wc -l)" -ge 100 ]; then
    mv "$1" "$(mktemp -d "$work/kept.XXXXXX")/"
  else
    rm -rf "$1"
  fi
  sync
  sleep 0.5
}

# One timed send of a set; prints the seconds taken and the receiver's CPU seconds. Fails when
# the receiver did not get all.
run_storescp() {  # set count
  local out=$work/out-storescp forking=()
  rm -rf "$out" && mkdir -p "$out"
  [ "$fork" = 1 ] && [ "$senders" -gt 1 ] && forking=(--fork)
  "${on_receiver[@]}" storescp "${forking[@]}" -aet STORESCP -od "$out" "$port" >"$work/storescp.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  wait_for_echo STORESCP
  local t0 t1 c0 c1
  c0=$(cpu_of "$pid")
  t0=$(now)
  send_set STORESCP "$1"
  t1=$(now)
  # One more association makes a forking storescp reap the children of the send.
  "${on_senders[@]}" echoscu -aec STORESCP 127.0.0.1 "$port" >/dev/null 2>&1 || true
  c1=$(cpu_of "$pid")
  kill "$pid" && wait "$pid" 2>/dev/null || true
  local got
  got=$(find "$out" -type f | wc -l)
  [ "$got" -eq "$2" ] || { echo "storescp received $got of $2" >&2; return 1; }
  settle "$out"
  echo "$(echo "$t1 - $t0" | bc -l) $(echo "$c1 - $c0" | bc -l)"
}

run_ours() {  # ours|reference set count
  local which=$1 program=$server source_db=$database name=$ours_name
  if [ "$which" = reference ]; then program=$ref_server source_db=$ref_database name="reference $ours_name"; fi
  shift
  local out=$work/out-$which db=$work/$which.mdb log=$work/$which.log
  rm -rf "$out" "$db" "$db-wal" "$db-shm" && mkdir -p "$out"
  if [ "$record" = 1 ]; then
    cp "$source_db" "$db"
    "${on_receiver[@]}" "$program" "$port" QUENVAR "$out" "$db" >"$log" 2>&1 &
  else
    "${on_receiver[@]}" "$program" "$port" QUENVAR "$out" >"$log" 2>&1 &
  fi
  local pid=$!
  pids+=("$pid")
  wait_for_echo QUENVAR
  local t0 t1 c0 c1
  c0=$(cpu_of "$pid")
  t0=$(now)
  send_set QUENVAR "$1"
  t1=$(now)
  c1=$(cpu_of "$pid")
  local peak
  peak=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  echo "${peak:-0}" >>"$work/peaks-$which"
  kill -INT "$pid" && wait "$pid" 2>/dev/null || true
  local got files
  got=$(sed -n 's/^objects //p' "$log")
  files=$(find "$out" -name '*.dcm' -type f | wc -l)
  [ "$got" = "$2" ] && [ "$files" -eq "$2" ] \
    || { echo "$name recorded ${got:-?} and stored $files of $2" >&2; return 1; }
  settle "$out"
  echo "$(echo "$t1 - $t0" | bc -l) $(echo "$c1 - $c0" | bc -l)"
}

# One timed run of a receiver, its seconds and CPU seconds added to its lists.
run_timed() {  # storescp|ours|reference set count
  local t c
  case $1 in
    storescp) read -r t c < <(run_storescp "$2" "$3"); scp+=("$t"); scp_cpu+=("$c") ;;
    ours) read -r t c < <(run_ours ours "$2" "$3"); ours+=("$t"); ours_cpu+=("$c") ;;
    reference) read -r t c < <(run_ours reference "$2" "$3"); ref+=("$t"); ref_cpu+=("$c") ;;
  esac
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# The order of the receivers in each round. Alone with storescp, ours alternates with it; with the
# reference, over six rounds each receiver runs first, second and last, and right after each other
# one, equally often.
if [ -n "$reference" ]; then
  orders=("storescp ours reference" "ours reference storescp" "reference storescp ours"
          "storescp reference ours" "reference ours storescp" "ours storescp reference")
  echo "ours: $build ($(commit_of "$build")); reference: $reference ($(commit_of "$reference"))"
else
  orders=("storescp ours" "ours storescp")
fi
[ ${#on_receiver[@]} -eq 0 ] || echo "pinned: receivers and the disk floor on CPUs 0-1, senders on CPUs 2-3"

status=0
for senders in $sender_counts; do
if [ "$senders" -eq 1 ]; then want=$min_ratio; else want=$min_ratio_parallel; fi
echo "senders: $senders$([ "$fork" = 1 ] && [ "$senders" -gt 1 ] && echo ', storescp --fork') (target: at least $want of storescp)"
printf '%-6s %5s %9s | %12s %8s %7s | %12s %8s %7s | %6s %5s | ' set objs MB "storescp o/s" "MB/s" "cpu ms" \
  "$ours_name o/s" "MB/s" "cpu ms" ratio cpu
if [ -n "$reference" ]; then printf '%10s %7s %6s | ' "ref o/s" "cpu ms" "vs ref"; fi
echo "peak RSS"
for set in $sets; do
  count=$(find "$fixtures/$set" -name '*.dcm' | wc -l)
  bytes=$(find "$fixtures/$set" -name '*.dcm' -printf '%s\n' | awk '{s+=$1} END {print s}')
  scp=() ours=() ref=() scp_cpu=() ours_cpu=() ref_cpu=()
  rm -f "$work"/peaks-*
  # Warm-up: fixtures in the page cache, programs loaded.
  for who in ${orders[0]}; do run_timed "$who" "$set" "$count"; done
  scp=() ours=() ref=() scp_cpu=() ours_cpu=() ref_cpu=()
  for i in $(seq "$runs"); do
    for who in ${orders[$(((i - 1) % ${#orders[@]}))]}; do run_timed "$who" "$set" "$count"; done
  done
  t_scp=$(printf '%s\n' "${scp[@]}" | median)
  t_ours=$(printf '%s\n' "${ours[@]}" | median)
  # CPU per object: the median over the runs; and ours against storescp's.
  cpu_scp=$(printf '%s\n' "${scp_cpu[@]}" | median)
  cpu_ours=$(printf '%s\n' "${ours_cpu[@]}" | median)
  cpu_ratio=$(echo "$cpu_ours / $cpu_scp" | bc -l)
  mb=$(echo "$bytes / 1000000" | bc -l)
  peak_mb=$(sort -n "$work/peaks-ours" | tail -1 | awk '{printf "%.0f MB", $1 / 1024}')
  # Ratio: the median of the rounds' own ratios; the runs of a round follow each other and share
  # the machine's load.
  ratio=$(for i in "${!scp[@]}"; do echo "${scp[$i]} / ${ours[$i]}" | bc -l; done | median)
  printf '%-6s %5d %9.1f | %12.1f %8.1f %7.3f | %12.1f %8.1f %7.3f | %6.2f %5.2f | ' "$set" "$count" "$mb" \
    "$(echo "$count / $t_scp" | bc -l)" "$(echo "$mb / $t_scp" | bc -l)" "$(echo "1000 * $cpu_scp / $count" | bc -l)" \
    "$(echo "$count / $t_ours" | bc -l)" "$(echo "$mb / $t_ours" | bc -l)" "$(echo "1000 * $cpu_ours / $count" | bc -l)" \
    "$ratio" "$cpu_ratio"
  runs_line="  runs (s): storescp ${scp[*]}; $ours_name ${ours[*]}"
  if [ -n "$reference" ]; then
    t_ref=$(printf '%s\n' "${ref[@]}" | median)
    cpu_ref=$(printf '%s\n' "${ref_cpu[@]}" | median)
    ref_ratio=$(for i in "${!ref[@]}"; do echo "${ref[$i]} / ${ours[$i]}" | bc -l; done | median)
    printf '%10.1f %7.3f %6.2f | ' "$(echo "$count / $t_ref" | bc -l)" "$(echo "1000 * $cpu_ref / $count" | bc -l)" "$ref_ratio"
    runs_line+="; reference ${ref[*]}"
  fi
  echo "$peak_mb"
  echo "$runs_line" | sed 's/\(\.[0-9][0-9][0-9]\)[0-9]*/\1/g'
  if [ "$record" = 1 ] && [ $((bytes / count)) -lt 1000000 ]; then
    floor_rates=() floor_cpus=()
    for i in $(seq "$runs"); do
      read -r r c < <("${on_receiver[@]}" "$floor" "$(mktemp -d "$work/floor.XXXXXX")/recv" "$count" "$senders" "$((bytes / count))")
      floor_rates+=("$r"); floor_cpus+=("$c")
      sync
    done
    floor_rate=$(printf '%s\n' "${floor_rates[@]}" | median)
    shares="$ours_name at $(printf '%.2f' "$(echo "$count / $t_ours / $floor_rate" | bc -l)") of it"
    [ -z "$reference" ] || shares+=", reference at $(printf '%.2f' "$(echo "$count / $t_ref / $floor_rate" | bc -l)")"
    printf '  disk floor (the file system calls alone): %.1f o/s, %.3f ms CPU/object; %s, storescp at %.2f\n' \
      "$floor_rate" "$(printf '%s\n' "${floor_cpus[@]}" | median)" "$shares" "$(echo "$count / $t_scp / $floor_rate" | bc -l)"
  fi
  if (( $(echo "$ratio < $want" | bc -l) )); then status=1; fi
done
done
[ "$status" -eq 0 ] && echo "$ours_name reaches its targets on every set" \
  || echo "$ours_name is below its target on a set" >&2
exit "$status"
