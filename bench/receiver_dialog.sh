#!/usr/bin/env bash
# The receiver as shipped: the application object with its main dialog and list (offscreen,
# started by its 开始接收 button), against the same service without the dialog and against
# DCMTK's storescp, all fed by dcmsend over loopback in one invocation. Prints per receiver the
# median objects/s and CPU per object (the process's user + system time from its rusage while
# the objects arrive, children included), the peak resident memory, and the ratios.
#
# Modes (MODES, default "small parallel large"):
#   small     one sender, 500 objects of about 41 KB: storescp, the service alone, the dialog
#   parallel  8 senders at once, 8 x 63 objects of about 41 KB: storescp --fork, the dialog
#   large     8 senders at once, one object of about 500 MB each: storescp --fork, the dialog
# Beside the small and parallel modes it prints the disk's floor: the file system calls the
# receiver makes to put each object under its name and its row on stable storage
# (bench/durable_files), with one writer per sender, alone; no receiver that answers durably can
# be faster.
# Usage: bench/receiver_dialog.sh [build-dir]
# Environment: RUNS (default 5; large runs once unless LARGE_RUNS), FIXTURES (fixture cache,
#              default /tmp/ferrolink-bench-fixtures), PORT (default 11192).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
runs=${RUNS:-5}
large_runs=${LARGE_RUNS:-1}
modes=${MODES:-small parallel large}
fixtures=${FIXTURES:-/tmp/ferrolink-bench-fixtures}
port=${PORT:-11192}
export TCP_NODELAY=1 QT_QPA_PLATFORM=offscreen

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$repo" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target receiver_dialog_server quenvar_bench_server make_bench_dicom durable_files database \
  >"$build/bench-dialog-build.log" 2>&1 || { cat "$build/bench-dialog-build.log" >&2; exit 1; }
generator=$build/bench/make_bench_dicom
database=$build/program/data.mdb
ticks=$(getconf CLK_TCK)

make_set() {  # folder count rows columns frames bits
  if [ "$(find "$1" -name '*.dcm' 2>/dev/null | wc -l)" -ne "$2" ]; then
    rm -rf "$1" && mkdir -p "$1"
    "$generator" "$1" "$2" "$3" "$4" "$5" "$6"
  fi
}

work=$(mktemp -d /tmp/receiver-dialog-bench.XXXXXX)
timer_pid=
cleanup() {
  [ -n "$timer_pid" ] && pkill -P "$timer_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for_echo() {  # aetitle
  for _ in $(seq 200); do
    echoscu -aec "$1" 127.0.0.1 "$port" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "no answer on port $port" >&2
  return 1
}

now() { date +%s.%N; }
# CPU seconds of a process so far, its reaped children included (/proc/<pid>/stat fields 14-17).
cpu_of() { awk -v t="$ticks" '{print ($14 + $15 + $16 + $17) / t}' "/proc/$1/stat"; }

# One timed run: starts receiver under /usr/bin/time, sends every folder given with one dcmsend
# each (all at once), stops the receiver. Sets result to "seconds cpu-seconds peak-kB".
run() {  # receiver expected folder...
  local receiver=$1 expected=$2
  shift 2
  local out=$work/out prog=$work/prog aet=BENCH
  rm -rf "$out" "$prog" && mkdir -p "$out" "$prog"
  case $receiver in
    storescp) set -- storescp -aet $aet -od "$out" "$port" -- "$@" ;;
    storescp-fork) set -- storescp --fork -aet $aet -od "$out" "$port" -- "$@" ;;
    service) cp "$database" "$prog/data.mdb"
      set -- "$build/bench/quenvar_bench_server" "$port" $aet "$out" "$prog/data.mdb" -- "$@" ;;
    dialog) cp "$database" "$prog/data.mdb"
      set -- "$build/bench/receiver_dialog_server" "$port" $aet "$out" "$prog" -- "$@" ;;
  esac
  local command=()
  while [ "$1" != "--" ]; do command+=("$1"); shift; done
  shift
  /usr/bin/time -f '%U %S %M' -o "$work/time" "${command[@]}" >"$work/server.log" 2>&1 &
  timer_pid=$!
  wait_for_echo $aet
  local pid
  pid=$(pgrep -P "$timer_pid") || { echo "$receiver is not running" >&2; cat "$work/server.log" >&2; return 1; }
  local cpu0 t0 t1
  cpu0=$(cpu_of "$pid")
  t0=$(now)
  local senders=()
  for folder in "$@"; do
    dcmsend -aec $aet 127.0.0.1 "$port" "$folder" --scan-directories >/dev/null 2>&1 &
    senders+=($!)
  done
  wait "${senders[@]}"
  t1=$(now)
  # A last association lets storescp --fork reap its finished children into its rusage.
  echoscu -aec $aet 127.0.0.1 "$port" >/dev/null 2>&1 || true
  sleep 0.2
  case $receiver in storescp*) kill -TERM "$pid" ;; *) kill -INT "$pid" ;; esac
  wait "$timer_pid" 2>/dev/null || true
  timer_pid=
  local got
  case $receiver in
    storescp*) got=$(find "$out" -type f | wc -l) ;;
    *) got=$(sed -n 's/^objects //p' "$work/server.log") ;;
  esac
  [ "${got:-0}" -eq "$expected" ] || { echo "$receiver kept ${got:-?} of $expected" >&2; cat "$work/server.log" >&2; return 1; }
  if [ "$receiver" = dialog ] && ! grep -q '^warnings 0$' "$work/server.log"; then
    echo "dialog showed warnings:" >&2; cat "$work/server.log" >&2; return 1
  fi
  # Outputs of many files are kept until the end: just after many files are deleted, making new
  # ones costs the file system more, which would slow whichever receiver runs next.
  if [ "$expected" -ge 100 ]; then mv "$out" "$(mktemp -d "$work/kept.XXXXXX")/"; else rm -rf "$out"; fi
  sync
  sleep 0.5
  local user sys peak
  read -r user sys peak < <(tail -n 1 "$work/time")
  result="$(echo "$t1 - $t0" | bc -l) $(echo "$user + $sys - $cpu0" | bc -l) $peak"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# Runs every receiver of a mode n times in turn (the order rotating) and prints one line each.
compare() {  # mode n expected receivers... -- folders...
  local mode=$1 n=$2 expected=$3
  shift 3
  local receivers=()
  while [ "$1" != "--" ]; do receivers+=("$1"); shift; done
  shift
  local folders=("$@")
  declare -A secs cpus peaks
  for r in "${receivers[@]}"; do secs[$r]=; cpus[$r]=; peaks[$r]=0; done
  if [ "$n" -gt 1 ]; then for r in "${receivers[@]}"; do run "$r" "$expected" "${folders[@]}"; done; fi  # warm-up
  for i in $(seq "$n"); do
    local k=${#receivers[@]}
    for j in $(seq 0 $((k - 1))); do
      local r=${receivers[$(((i + j) % k))]}
      local s c p
      run "$r" "$expected" "${folders[@]}"
      read -r s c p <<<"$result"
      secs[$r]+="$s "
      cpus[$r]+="$c "
      (( p > peaks[$r] )) && peaks[$r]=$p
    done
  done
  local ref=${receivers[0]} ref_rate ref_cpu
  printf '%-8s %-13s %9s %13s %11s %14s\n' "$mode" receiver "objects/s" "CPU ms/object" "peak RSS MB" "runs (s)"
  for r in "${receivers[@]}"; do
    local t c rate cpu
    t=$(tr ' ' '\n' <<<"${secs[$r]}" | grep . | median)
    c=$(tr ' ' '\n' <<<"${cpus[$r]}" | grep . | median)
    rate=$(echo "$expected / $t" | bc -l)
    cpu=$(echo "1000 * $c / $expected" | bc -l)
    printf '%-8s %-13s %9.1f %13.3f %11.0f   %s\n' "" "$r" "$rate" "$cpu" "$(echo "${peaks[$r]} / 1024" | bc -l)" \
      "$(sed 's/\(\.[0-9][0-9][0-9]\)[0-9]*/\1/g' <<<"${secs[$r]}")"
    [ "$r" = "$ref" ] && { ref_rate=$rate; ref_cpu=$cpu; }
    eval "rate_$(tr '-' '_' <<<"$r")=$rate cpu_$(tr '-' '_' <<<"$r")=$cpu"
  done
  for r in "${receivers[@]:1}"; do
    local v=${r//-/_}
    local rr=rate_$v cc=cpu_$v
    printf '%-8s %-13s rate %.2fx %s, CPU per object %.2fx %s\n' "" "$r" "$(echo "${!rr} / $ref_rate" | bc -l)" "$ref" \
      "$(echo "${!cc} / $ref_cpu" | bc -l)" "$ref"
  done
  if [ "$expected" -ge 100 ]; then
    local bytes floor_rates=() floor_cpus=() fr fc floor_rate
    bytes=$(find "${folders[@]}" -name '*.dcm' -printf '%s\n' | awk '{s+=$1} END {print int(s / NR)}')
    for i in $(seq "$n"); do
      read -r fr fc < <("$build/bench/durable_files" "$(mktemp -d "$work/floor.XXXXXX")/recv" "$expected" \
        "${#folders[@]}" "$bytes")
      floor_rates+=("$fr"); floor_cpus+=("$fc")
      sync
    done
    floor_rate=$(printf '%s\n' "${floor_rates[@]}" | median)
    printf '%-8s %-13s %9.1f %13.3f   (the file system calls alone; dialog at %.2f of it, %s at %.2f)\n' "" "disk floor" \
      "$floor_rate" "$(printf '%s\n' "${floor_cpus[@]}" | median)" "$(echo "${rate_dialog:-0} / $floor_rate" | bc -l)" \
      "$ref" "$(echo "$ref_rate / $floor_rate" | bc -l)"
  fi
  if [ -n "${rate_service:-}" ] && [ -n "${rate_dialog:-}" ]; then
    printf '%-8s %-13s rate %.2fx service\n' "" dialog "$(echo "$rate_dialog / $rate_service" | bc -l)"
  fi
  unset rate_service rate_dialog
}

for mode in $modes; do
  case $mode in
    small)
      make_set "$fixtures/small" 500 128 160 1 16
      compare small "$runs" 500 storescp service dialog -- "$fixtures/small" ;;
    parallel)
      folders=()
      for i in $(seq 0 7); do make_set "$fixtures/parallel/$i" 63 128 160 1 16; folders+=("$fixtures/parallel/$i"); done
      compare parallel "$runs" 504 storescp-fork dialog -- "${folders[@]}" ;;
    large)
      folders=()
      for i in $(seq 0 7); do make_set "$fixtures/huge/$i" 1 1024 1024 250 16; folders+=("$fixtures/huge/$i"); done
      compare large "$large_runs" 8 storescp-fork dialog -- "${folders[@]}" ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
  esac
done
