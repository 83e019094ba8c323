# timing.sh - shared by the benchmark scripts: times commands side by side.

# Prints the seconds that a command takes, its output discarded. The clock is
# bash's own: reading it starts no process, whose start-up would be counted in
# the command's time (a date command added 10 to 20 ms to every figure).
seconds() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null </dev/null
  end=$EPOCHREALTIME
  awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f", end - start }'
}

# compare ROUNDS LABEL_A LABEL_B -- COMMAND_A -- COMMAND_B: runs the two
# commands alternately and prints each round with the time ratio A/B.
# Sets MEDIAN_RATIO to the median of time(A) / time(B).
compare() {
  local rounds=$1 labelA=$2 labelB=$3
  shift 3
  local -a commandA=() commandB=()
  [ "$1" = "--" ] && shift
  while [ "$1" != "--" ]; do commandA+=("$1"); shift; done
  shift
  commandB=("$@")
  local -a ratios=()
  printf '%-6s %10s %10s %8s\n' round "$labelA" "$labelB" ratio
  for round in $(seq "$rounds"); do
    local a b r
    a=$(seconds "${commandA[@]}")
    b=$(seconds "${commandB[@]}")
    r=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')
    ratios+=("$r")
    printf '%-6s %9ss %9ss %8s\n' "$round" "$a" "$b" "$r"
  done
  MEDIAN_RATIO=$(printf '%s\n' "${ratios[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p")
}
