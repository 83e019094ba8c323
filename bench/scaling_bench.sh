#!/usr/bin/env bash
# scaling_bench.sh - how hsum's time on a tree falls with the workers it is
# given: hsum -s with -j:1, 2, 4, 8 and one worker per core, with the small
# files read in batches (HSUM_READER=batched) and one by one (plain), against
# find | xargs -0 -P<cores> -n64 md5sum (as many md5sum processes as cores),
# and the floor under both, build/read_floor (the search, the sort and the
# reads alone), on each tree. Every command runs pinned to the same cores, in
# turns (A B A B ...), on cached data; the table gives the medians.
#
#   bench/scaling_bench.sh [hsum binary] [rounds] [cores] [trees...]
#
# cores is a taskset list (default: every processor this shell may use);
# trees default to /usr/include, a generated tree of 20,000 files of 0-4 KiB
# and /usr/share.
set -euo pipefail
hsum=$(realpath "${1:-build/hsum}")
rounds=${2:-11}
cores=${3:-$(taskset -pc $$ | sed 's/.*: //')}
shift 3 || shift $#
trees=("$@")
floor=$(dirname "$hsum")/read_floor
count=$(taskset -c "$cores" nproc)

source "$(dirname "$0")/timing.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ${#trees[@]} -eq 0 ]; then
  # The small tree of tree_bench.sh: 20,000 files of 0 to 4 KiB in 40 folders.
  small=$work/small
  for folder in $(seq 40); do mkdir -p "$small/d$((folder % 5))/f$folder"; done
  awk -v tree="$small" 'BEGIN {
    srand(1)
    for (i = 1; i <= 20000; i++) {
      folder = i % 40 + 1
      printf "%s/d%d/f%d/file-%06d.dat\t%d\n", tree, folder % 5, folder, i, int(rand() * 4097)
    }
  }' | while IFS=$'\t' read -r path size; do head -c "$size" /dev/urandom >"$path"; done
  trees=(/usr/include "$small" /usr/share)
fi

# The median of a list of seconds.
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

workers=(1 2 4 8 "$count")
printf 'cores %s (%d), medians of %d rounds, seconds\n' "$cores" "$count" "$rounds"
readers=(batched plain)
printf '%-22s' 'tree, reads'
for j in "${workers[@]}"; do printf ' %7s' "-j:$j"; done
printf ' %9s %6s %10s %8s\n' "xargs-P$count" ratio "floor" "at once"
for tree in "${trees[@]}"; do
  # Read once, so that every command reads from the cache.
  "$hsum" "$tree" -s >/dev/null </dev/null 2>&1 || true
  declare -A times=()
  floors=() atOnce=()
  # Every round runs each command once, in turns, so that a drift of the
  # machine's speed falls on all of them alike.
  for _ in $(seq "$rounds"); do
    for reader in "${readers[@]}"; do
      for j in "${workers[@]}"; do
        times[$reader$j]+=" $(seconds env "HSUM_READER=$reader" taskset -c "$cores" "$hsum" "$tree" -s "-j:$j")"
      done
    done
    times[peer]+=" $(seconds taskset -c "$cores" sh -c \
      "find '$tree' -type f -print0 | xargs -0 -P$count -n64 md5sum")"
    out=$(taskset -c "$cores" "$floor" "$tree" "$count")
    floors+=("$(sed -n '1s/.* bytes, \([0-9.]*\) s:.*/\1/p' <<<"$out")")
    atOnce+=("$(sed -n '2s/.* bytes, \([0-9.]*\) s$/\1/p' <<<"$out")")
  done
  # shellcheck disable=SC2086
  peer=$(median ${times[peer]})
  for reader in "${readers[@]}"; do
    printf '%-22s' "$(basename "$tree"), $reader"
    for j in "${workers[@]}"; do
      # shellcheck disable=SC2086
      best=$(median ${times[$reader$j]})
      printf ' %7s' "$best"
    done
    printf ' %9s %6s %10s %8s\n' "$peer" "$(awk -v a="$best" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')" \
      "$(median "${floors[@]}")" "$(median "${atOnce[@]}")"
  done
  unset times
done
