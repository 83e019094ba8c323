#!/usr/bin/env bash
# update_bench.sh - times -update of an unchanged list of a tree against the
# full -out: run of that tree and against hsum's search of it alone (a mask
# that selects no file, so that every folder is listed and nothing is
# hashed), alternating A B A B, in hsum's list format and md5sum's; reports
# the median times and the median ratios update/full and update/search.
# With --memory, instead measures the peak memory (/usr/bin/time -v, "Maximum
# resident set size") of -out: and -update on a tree of empty files made in a
# temporary folder, removed at the end.
#
#   bench/update_bench.sh [hsum binary] [rounds] [tree]
#   bench/update_bench.sh --memory [hsum binary] [files]
set -euo pipefail

if [ "${1:-}" = "--memory" ]; then
  hsum=$(realpath "${2:-build/hsum}")
  files=${3:-1000000}
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # Folders of 1,000 files each.
  folders=$(((files + 999) / 1000))
  for folder in $(seq -f '%04g' 0 $((folders - 1))); do
    mkdir -p "$work/tree/d$folder"
    (cd "$work/tree/d$folder" && seq -f 'file-%04g.dat' 0 999 | xargs touch)
  done
  peak() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }'
  }
  for format in hsum md5sum; do
    list="$work/list.$format"
    echo "$format list, $((folders * 1000)) files:"
    echo "  -out:                    $(peak "$hsum" "$work/tree" -s -format:$format "-out:$list") KB"
    echo "  -update, unchanged:      $(peak "$hsum" "$work/tree" -s "-out:$list" -update) KB"
    rm "$work/tree/d0000/file-0500.dat"
    touch "$work/tree/d0000/added.dat"
    echo "  -update, 1 gone, 1 new:  $(peak "$hsum" "$work/tree" -s "-out:$list" -update) KB"
    rm "$work/tree/d0000/added.dat"
    touch "$work/tree/d0000/file-0500.dat"
  done
  exit 0
fi

hsum=$(realpath "${1:-build/hsum}")
rounds=${2:-11}
tree=$(realpath "${3:-/usr/include}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints the seconds that a command takes, its output discarded, by bash's
# own clock, which starts no process.
seconds() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 </dev/null || true
  end=$EPOCHREALTIME
  awk -v start="$start" -v end="$end" 'BEGIN { printf "%.4f", end - start }'
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

for format in hsum md5sum; do
  list="$work/list.$format"
  "$hsum" "$tree" -s -format:$format "-out:$list" >/dev/null 2>&1 || true
  update=() full=() search=() ratioFull=() ratioSearch=()
  for round in $(seq "$rounds"); do
    u=$(seconds "$hsum" "$tree" -s "-out:$list" -update)
    f=$(seconds "$hsum" "$tree" -s -format:$format "-out:$work/full.$format")
    u2=$(seconds "$hsum" "$tree" -s "-out:$list" -update)
    s=$(seconds "$hsum" "$tree/*.no-file-has-this-name" -s)
    update+=("$u" "$u2") full+=("$f") search+=("$s")
    ratioFull+=("$(awk -v a="$u" -v b="$f" 'BEGIN { printf "%.4f", a / b }')")
    ratioSearch+=("$(awk -v a="$u2" -v b="$s" 'BEGIN { printf "%.4f", a / b }')")
  done
  cmp -s "$list" "$work/full.$format" || echo "warning: the updated list differs from the full run's"
  echo "$format list of $tree ($(wc -l <"$list") lines), $rounds rounds, medians:"
  echo "  update $(median "${update[@]}") s, full run $(median "${full[@]}") s," \
    "search alone $(median "${search[@]}") s"
  echo "  update/full $(median "${ratioFull[@]}"), update/search $(median "${ratioSearch[@]}")"
done
