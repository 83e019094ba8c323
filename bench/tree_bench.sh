#!/usr/bin/env bash
# tree_bench.sh - times hsum -s against find | xargs md5sum on cached trees,
# alternating the two, and reports the median time ratios hsum/md5sum, with
# one worker (-j:1) and with the default; with -out: against md5sum > file;
# with -format:md5sum > file against md5sum > file; hsum -check: against
# md5sum -c on md5sum's list of /usr/include; and the system calls per file of
# both (strace -c, when strace is there).
#
#   bench/tree_bench.sh [hsum binary] [rounds] [workloads...]
#
# Each tree is timed with -j:1, with the default workers hashing one file at a
# time (HSUM_SIMD=scalar, "workers scalar"), and with the default ("workers
# default": many files at once in SIMD lanes).
#
# Workloads: include (/usr/include), small (20,000 files of 0-4 KiB), large
# (8 files of 128 MiB), out (the small tree with a list file), format (the
# small tree, md5sum's lines on the standard output into a file), check
# (md5sum's list of /usr/include checked), calls (system calls per file on
# the small tree). Default: all of them.
set -euo pipefail
hsum=$(realpath "${1:-build/hsum}")
rounds=${2:-11}
shift 2 || shift $#
workloads=("$@")
[ ${#workloads[@]} -eq 0 ] && workloads=(include small large out format check calls)

source "$(dirname "$0")/timing.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Files of 0 to 4 KiB, spread over 40 folders two levels deep.
make_small_tree() {
  local tree=$1 files=20000 folders=40
  for folder in $(seq "$folders"); do mkdir -p "$tree/d$((folder % 5))/f$folder"; done
  awk -v files="$files" -v folders="$folders" -v tree="$tree" 'BEGIN {
    srand(1)
    for (i = 1; i <= files; i++) {
      folder = i % folders + 1
      printf "%s/d%d/f%d/file-%06d.dat\t%d\n", tree, folder % 5, folder, i, int(rand() * 4097)
    }
  }' | while IFS=$'\t' read -r path size; do head -c "$size" /dev/urandom >"$path"; done
}

make_large_tree() {
  mkdir -p "$1"
  for i in $(seq 8); do head -c $((128 * 1048576)) /dev/urandom >"$1/large-$i.bin"; done
}

# The files that hsum -s hashes: regular files and links to them, not what lies
# in hidden or linked folders.
find_files() {
  find "$1" -name '.?*' -type d -prune -o \( -type f -o \( -type l -xtype f \) \) -print0
}
export -f find_files

# Both read every file once before the measurement, so the tree comes from the
# cache; the sums must agree.
check_sums() {
  local expected actual
  expected=$(find_files "$1" | xargs -0 md5sum | cut -c1-32 | sort | md5sum)
  actual=$("$hsum" "$1" -s </dev/null | sed -n 's/^.*MD5: \([0-9a-f]\{32\}\).*$/\1/p' | sort |
    md5sum)
  if [ "$expected" != "$actual" ]; then
    echo "hsum and md5sum give different sums in $1" >&2
    exit 1
  fi
}

results=()
# time_tree NAME TREE: hsum -j:1, hsum with its default workers hashing one
# file at a time (HSUM_SIMD=scalar) and with its default (files in SIMD lanes)
# against md5sum.
time_tree() {
  local name=$1 tree=$2
  check_sums "$tree"
  for workers in 1 scalar default; do
    local switch=() simd=()
    [ "$workers" = 1 ] && switch=("-j:1")
    [ "$workers" = scalar ] && simd=(env HSUM_SIMD=scalar)
    echo "--- $name, hsum ${switch[*]:-(default workers)} ${simd[*]}"
    compare "$rounds" hsum md5sum -- "${simd[@]}" "$hsum" "$tree" -s "${switch[@]}" -- \
      bash -c 'find_files "$1" | xargs -0 md5sum' sh "$tree"
    results+=("$name, workers $workers: $MEDIAN_RATIO")
  done
}

small=$work/small
for workload in "${workloads[@]}"; do
  case $workload in
    include)
      time_tree /usr/include /usr/include
      ;;
    small)
      [ -d "$small" ] || make_small_tree "$small"
      time_tree "20,000 small files" "$small"
      ;;
    large)
      make_large_tree "$work/large"
      time_tree "8 x 128 MiB" "$work/large"
      rm -rf "$work/large"
      ;;
    out)
      [ -d "$small" ] || make_small_tree "$small"
      check_sums "$small"
      for workers in 1 default; do
        switch=()
        [ "$workers" = default ] || switch=("-j:$workers")
        echo "--- 20,000 small files with -out:, hsum ${switch[*]:-(default workers)}"
        compare "$rounds" list md5sum -- "$hsum" "$small" -s "${switch[@]}" "-out:$work/sums.txt" \
          -- bash -c 'find_files "$1" | xargs -0 md5sum >"$2"' sh "$small" "$work/md5.txt"
        results+=("20,000 small files -out:, workers $workers: $MEDIAN_RATIO")
      done
      ;;
    format)
      [ -d "$small" ] || make_small_tree "$small"
      check_sums "$small"
      for workers in 1 default; do
        switch=()
        [ "$workers" = default ] || switch=("-j:$workers")
        echo "--- 20,000 small files, -format:md5sum > file, hsum ${switch[*]:-(default workers)}"
        compare "$rounds" format md5sum -- \
          bash -c '"$1" "$2" -s -format:md5sum "${@:4}" >"$3"' sh "$hsum" "$small" \
          "$work/hsum.md5" "${switch[@]}" \
          -- bash -c 'find_files "$1" | xargs -0 md5sum >"$2"' sh "$small" "$work/md5.txt"
        results+=("20,000 small files -format:md5sum > file, workers $workers: $MEDIAN_RATIO")
      done
      ;;
    check)
      find_files /usr/include | xargs -0 md5sum >"$work/include.md5"
      for workers in 1 default; do
        switch=()
        [ "$workers" = default ] || switch=("-j:$workers")
        echo "--- md5sum's list of /usr/include, hsum -check: ${switch[*]:-(default workers)}"
        compare "$rounds" check md5sum-c -- "$hsum" "-check:$work/include.md5" "${switch[@]}" \
          -- md5sum -c --quiet "$work/include.md5"
        results+=("-check: of /usr/include's md5sum list, workers $workers: $MEDIAN_RATIO")
      done
      ;;
    calls)
      if ! command -v strace >/dev/null; then
        echo "strace is not installed: no system call counts" >&2
        continue
      fi
      [ -d "$small" ] || make_small_tree "$small"
      files=$(find "$small" -type f | wc -l)
      calls() { strace -f -c -o "$work/strace.txt" "$@" >/dev/null </dev/null 2>&1 || true
        awk '$NF == "total" { print $4 }' "$work/strace.txt"; }
      for label in "hsum -j:1" "hsum -j:1 -out:" "md5sum"; do
        case $label in
          "hsum -j:1") total=$(calls "$hsum" "$small" -s -j:1) ;;
          "hsum -j:1 -out:") total=$(calls "$hsum" "$small" -s -j:1 "-out:$work/sums.txt") ;;
          md5sum) total=$(calls bash -c 'find_files "$1" | xargs -0 md5sum' sh "$small") ;;
        esac
        results+=("system calls per file, $label: $(awk -v t="$total" -v f="$files" \
          'BEGIN { printf "%.1f", t / f }')")
      done
      ;;
    *)
      sed -n '2,10p' "$0" >&2
      exit 2
      ;;
  esac
done
echo
echo "Median ratios hsum/md5sum ($rounds rounds each):"
printf '  %s\n' "${results[@]}"
