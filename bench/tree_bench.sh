#!/usr/bin/env bash
# tree_bench.sh - times hsum -s against find | xargs md5sum on a cached tree of
# many small files, alternating the two, and reports the median time ratios
# hsum/md5sum: to the standard output, and with -out: against md5sum > file.
#
#   bench/tree_bench.sh [hsum binary] [files] [rounds] [folders]
set -euo pipefail
hsum=$(realpath "${1:-build/hsum}")
files=${2:-20000}
rounds=${3:-11}
folders=${4:-40}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
# Files of 0 to 4 KiB, spread over folders two levels deep.
for folder in $(seq "$folders"); do
  mkdir -p "$tree/d$((folder % 5))/f$folder"
done
awk -v files="$files" -v folders="$folders" -v tree="$tree" 'BEGIN {
  srand(1)
  for (i = 1; i <= files; i++) {
    folder = i % folders + 1
    printf "%s/d%d/f%d/file-%06d.dat\t%d\n", tree, folder % 5, folder, i, int(rand() * 4097)
  }
}' | while IFS=$'\t' read -r path size; do
  head -c "$size" /dev/urandom >"$path"
done

# Both read every file once before the measurement, so the tree comes from the cache.
expected=$(find "$tree" -type f -print0 | xargs -0 md5sum | cut -c1-32 | sort | md5sum)
actual=$("$hsum" "$tree" -s </dev/null | sed -n 's/^.*MD5: \([0-9a-f]\{32\}\).*$/\1/p' | sort |
  md5sum)
if [ "$expected" != "$actual" ]; then
  echo "hsum and md5sum give different sums" >&2
  exit 1
fi

source "$(dirname "$0")/timing.sh"
compare "$rounds" hsum md5sum -- "$hsum" "$tree" -s -- \
  sh -c 'find "$1" -type f -print0 | xargs -0 md5sum' sh "$tree"
plain=$MEDIAN_RATIO
compare "$rounds" list md5sum -- "$hsum" "$tree" -s "-out:$work/sums.txt" -- \
  sh -c 'find "$1" -type f -print0 | xargs -0 md5sum >"$2"' sh "$tree" "$work/md5sums.txt"
echo "median ratio hsum/md5sum: $plain ($files files, $rounds rounds)"
echo "median ratio hsum -out:/md5sum > file: $MEDIAN_RATIO ($files files, $rounds rounds)"
