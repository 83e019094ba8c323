#!/usr/bin/env bash
# build.sh - builds hsum and runs it, its tests or its benchmarks.
#
#   ./build.sh demo    build hsum and run it on the sample folder
#   ./build.sh test    build everything and run every test
#   ./build.sh bench   build and run the benchmarks (further arguments go to them)
#   ./build.sh windows cross-build hsum.exe (x86-64, i686) and test it under Wine
#
# Missing build tools are installed with apt-get (as root, or through sudo).
set -euo pipefail
cd "$(dirname "$0")"

# Besides the tools, hsum links liburing in (io_uring, for reading small files in batches),
# and the end-to-end tests run md5sum and mknod (coreutils), python3 with the terminal
# emulator pyte (the screen tests read what a terminal shows), and setpriv (util-linux).
packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev liburing-dev coreutils time python3
  python3-pyte util-linux)

install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

# --- Sanitizers and fuzzing ---------------------------------------------------------------

fuzz_packages=(clang libclang-rt-14-dev)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer (the
# end-to-end tests then run the sanitized hsum), then each fuzz target for a short
# while on its seeds (HSUM_FUZZ_SECONDS each, 30 by default).
test_sanitized() {
  install_missing "${fuzz_packages[@]}"
  configure_and_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHSUM_SANITIZE=ON \
    -DHSUM_WERROR=ON -DHSUM_BUILD_BENCH=OFF
  UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure --no-tests=error -j2
  fuzz/run_fuzzers.sh
}

# The tests that run worker threads, under ThreadSanitizer (the end-to-end ones
# then run the instrumented hsum): the pool's tables with every slot count
# they try, the file run on its pool, the searches that list folders on
# threads, and the runs and checks with workers.
test_threads() {
  configure_and_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHSUM_TSAN=ON \
    -DHSUM_WERROR=ON -DHSUM_BUILD_BENCH=OFF
  local suites='HashPoolTest\.|FileRunTest\.|FindFilesTest\.|HsumWorkers\.|HsumParallelSearch\.'
  suites+='|Check|HsumScripts|HsumAudit|HsumUpdate|HsumScreen'
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure --no-tests=error \
    -j2 -R "$suites"
}

# --- Windows: MinGW-w64 cross builds, tested under Wine ---------------------------------

windows_packages=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine64 googletest coreutils python3-pyte)
wine=/usr/lib/wine/wine64

# Unit tests whose expectations hold on POSIX only. They run in the POSIX build.
windows_excluded_tests=(
  # They run the POSIX hsum through the shell.
  'HsumRun.*' 'HsumHostile.*' 'HsumWorkers.*' 'HsumCheck.*' 'HsumScripts.*' 'SearchRun.*'
  'HsumPipes.*' 'DeepFolderRun.*' 'ListIdentityRun.*' 'HsumAudit.*' 'HsumUpdate.*'
  'HsumParallelSearch.*' 'HsumKeepsUp.*' 'HsumFileKinds.*' 'HsumScreen.*'
)

# check_windows_executable <exe> <triplet> <object format>: the right machine, and no
# MinGW runtime DLL to ship beside it.
check_windows_executable() {
  local objdump=$2-w64-mingw32-objdump
  if ! "$objdump" -f "$1" | grep -q "file format $3\$"; then
    echo "$1 is not in the $3 format" >&2
    return 1
  fi
  if "$objdump" -p "$1" | grep -iE "DLL Name: (libgcc|libstdc|libwinpthread)"; then
    echo "$1 needs MinGW runtime DLLs" >&2
    return 1
  fi
}

build_windows() {
  local options=(-DHSUM_WERROR=ON -DHSUM_BUILD_BENCH=OFF)
  configure_and_build build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake "${options[@]}"
  configure_and_build build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake "${options[@]}"
  check_windows_executable build-win64/hsum.exe x86_64 pei-x86-64
  check_windows_executable build-win32/hsum.exe i686 pei-i386
}

# Only the x86-64 build runs: Debian's wine64 has no 32-bit side.
test_windows() {
  export WINEDEBUG=-all WINEPREFIX="$PWD/build-win64/wineprefix" WINEDLLOVERRIDES="mscoree,mshtml="
  local filter
  filter=$(IFS=:; echo "${windows_excluded_tests[*]}")
  echo "Windows unit tests under Wine (the first run creates $WINEPREFIX)"
  # C.UTF-8 gives Wine UTF-8 file names and the code pages 1252 and 437.
  LC_ALL=C.UTF-8 timeout 300 "$wine" build-win64/hsum_tests.exe --gtest_brief=1 \
    "--gtest_filter=-$filter" </dev/null
  echo "Windows end-to-end tests under Wine"
  tests/wine_e2e.sh build-win64/hsum.exe build/hsum
}

case "${1:-}" in
  demo)
    install_missing "${packages[@]}"
    configure_and_build build -DHSUM_BUILD_TESTS=OFF -DHSUM_BUILD_BENCH=OFF
    ./build/hsum sample -s
    ;;
  test)
    install_missing "${packages[@]}"
    configure_and_build build -DHSUM_WERROR=ON -DHSUM_BUILD_TESTS=ON -DHSUM_BUILD_BENCH=ON
    ctest --test-dir build --output-on-failure --no-tests=error -j2
    test_sanitized
    test_threads
    install_missing "${windows_packages[@]}"
    build_windows
    test_windows
    ;;
  windows)
    install_missing cmake ninja-build libgtest-dev "${windows_packages[@]}"
    build_windows
    test_windows
    ;;
  bench)
    install_missing "${packages[@]}"
    configure_and_build build -DHSUM_BUILD_BENCH=ON
    ./build/hsum_bench "${@:2}"
    ;;
  *)
    sed -n '2,9p' "$0"
    exit 2
    ;;
esac
