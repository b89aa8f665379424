#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then one clang
# build with the address/undefined sanitizers and the fuzzer's coverage hooks
# that serves both the sanitizer test run and a short run of every fuzz
# target. Each phase prints its wall and processor time, so a change that
# slows the suite shows.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# A clone in another folder still hits the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
# The test executables' precompiled headers (tests/CMakeLists.txt) and the
# files compiled with them are cached only with this sloppiness: the cache
# cannot see the macros and time macros a precompiled header holds.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"

jobs=$(nproc)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

summary=()
timings=$(mktemp)
corpus=$(mktemp -d)
# The database tests' PostgreSQL servers start from one cluster made once
# for the whole run (tests/support/postgres_server.h).
POSTGRES_TEMPLATE=$(mktemp -d)
export POSTGRES_TEMPLATE
trap 'rm -rf "$corpus" "$timings" "$POSTGRES_TEMPLATE"' EXIT

# Processor time of the finished children of this shell, in seconds. It is
# read from `times` in this shell itself: a command substitution is a
# subshell, whose children are not this shell's.
children_cpu() {
  times >"$timings"
  cpu_seconds=$(awk 'NR == 2 {
         split($1, u, /[ms]/); split($2, s, /[ms]/)
         printf "%.1f", u[1] * 60 + u[2] + s[1] * 60 + s[2]
       }' "$timings")
}

# phase NAME COMMAND...: runs the command and reports its times.
phase() {
  local name=$1
  shift
  local wall=$EPOCHREALTIME cpu
  children_cpu
  cpu=$cpu_seconds
  echo "== $name"
  "$@"
  children_cpu
  local line
  line=$(awk -v n="$name" -v w0="$wall" -v w1="$EPOCHREALTIME" -v c0="$cpu" -v c1="$cpu_seconds" \
    'BEGIN { printf "%-16s wall %7.1f s   processor %7.1f s", n, w1 - w0, c1 - c0 }')
  echo "== $line"
  summary+=("$line")
}

phase deps bash scripts/install-deps.sh

# The test files' own code is compiled unoptimised in every build here: the
# libraries under test keep their flags, and a test unit compiles in about
# two thirds of the time at -O0 (the test executables are about two fifths
# of each build's compile time).
phase configure cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTEST_CODE_OPTIONS=-O0 >/dev/null
phase build cmake --build build -j "$jobs"
# The desktop walks (label "desktop") drive real windows with a user's keys,
# clicks and pauses: they need a processor seldom but at once, or a popup
# comes after the click meant for it. Each used to run alone while every
# other core waited. Now they run one at a time beside the other tests,
# which yield the processor to them (nice); their output follows the
# others'.
run_tests() {
  local dir=$1 log status=0
  shift
  log=$(mktemp)
  env "$@" ctest --test-dir "$dir" --output-on-failure -L desktop -j 1 >"$log" 2>&1 &
  local walks=$!
  env "$@" nice -n 19 ctest --test-dir "$dir" --output-on-failure -LE desktop -j "$jobs" || status=1
  wait "$walks" || status=1
  echo "-- the desktop walks"
  cat "$log"
  rm -f "$log"
  return $status
}
phase test run_tests build

# Line tables are enough for the sanitizers' reports; assertions stay on.
# Its batches take each target's files in the reverse order of the normal
# build's, so a file that compiles only after some neighbour of its batch
# fails one of the two (scripts/check-includes.sh checks every file alone).
# The test files' own code is compiled unoptimised: it is checked all the
# same, compiles in about two thirds of the time, and the tests' time is
# spent in the libraries, which keep -O1 (the run is about 4% longer).
phase sanitize-conf env CC=clang CXX=clang++ cmake -S . -B build-sanitize "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -gline-tables-only" \
  -DCMAKE_C_FLAGS_SANITIZE="-O1 -gline-tables-only" -DTEST_CODE_OPTIONS=-O0 -DBUILD_FUZZ=ON -DBUILD_BENCH=OFF -DUNITY_BATCH_ORDER=REVERSE >/dev/null
phase sanitize-build cmake --build build-sanitize -j "$jobs"
# ctest starts the suites that took longest first, by the times it kept of
# the normal build's run of the same suites (unless this build has times of
# its own): a long one left to the end would run alone while the other cores
# wait.
mkdir -p build-sanitize/Testing/Temporary
cp -n build/Testing/Temporary/CTestCostData.txt build-sanitize/Testing/Temporary/ 2>/dev/null || true
# LibreOffice, the independent reader of many tests, already read the same
# files in the normal build: its tests run there only.
phase sanitize-test run_tests build-sanitize ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 TESTS_WITHOUT_LIBREOFFICE=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The threaded code again under the thread sanitizer: a build of only the
# test executables that drive threads, their own code unoptimised as in the
# sanitizer build. The executables run side by side
# (much of their time is spent waiting on their servers and threads); each
# one's output is shown once it ends. NAME:FILTER runs only the tests of
# NAME's executable that drive threads.
tsan_tests() {
  local spec t failed=0 logs
  logs=$(mktemp -d)
  for spec in "$@"; do
    t=${spec%%:*}
    local filter='*'
    [ "$spec" != "$t" ] && filter=${spec#*:}
    (cd "tests/$t" && TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/support/tsan.supp" \
      "$root/build-tsan/tests/${t}_tests" --gtest_filter="$filter" >"$logs/$t" 2>&1 || touch "$logs/$t.failed") &
  done
  wait
  for spec in "$@"; do
    t=${spec%%:*}
    if [ -e "$logs/$t.failed" ]; then
      cat "$logs/$t"
      echo "${t}_tests: FAILED under the thread sanitizer" >&2
      failed=1
    else
      tail -n 3 "$logs/$t"
    fi
  done
  rm -rf "$logs"
  return $failed
}
phase tsan-conf env CC=clang CXX=clang++ cmake -S . -B build-tsan "${generator[@]}" -DCMAKE_BUILD_TYPE=Tsan \
  -DCMAKE_CXX_FLAGS_TSAN="-O1 -gline-tables-only -fsanitize=thread" -DCMAKE_C_FLAGS_TSAN="-O1 -gline-tables-only -fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DTEST_CODE_OPTIONS=-O0 -DBUILD_GUI=OFF -DBUILD_BENCH=OFF >/dev/null
phase tsan-build cmake --build build-tsan -j "$jobs" --target runtime_tests ksdatabase_tests kslookup_core_tests import_tests \
  export_tests table_tests
phase tsan-test tsan_tests runtime ksdatabase kslookup_core 'import:ImportWriteRoad.*' 'export:TextRowRoad.*' \
  'table:VtdLoad.*'

# A short fuzzing run of each parser, one core to each (a fuzzer runs in one
# thread): every seed is replayed first, then new inputs are tried for
# FUZZ_SECONDS (10; set it higher for a longer search). Each works on a copy
# of its seed corpus, so new inputs never land in the repository; a crash
# fails the script and leaves the input under build-sanitize/fuzz-artefacts/.
fuzz_one() {
  local source=$1 name=$2 seeds
  seeds=$(sed -n '1s|^// seeds: ||p' "$source")
  [ -n "$seeds" ] || { echo "$source: no '// seeds: DIR' first line" >&2; return 1; }
  mkdir -p "$corpus/$name"
  cp "$seeds"/* "$corpus/$name"/
  if build-sanitize/fuzz/"$name" -max_total_time="${FUZZ_SECONDS:-10}" -timeout=10 \
       -artifact_prefix=build-sanitize/fuzz-artefacts/ "$corpus/$name" >"$corpus/$name.log" 2>&1; then
    echo "$name: $(grep -o 'Done [0-9]* runs.*' "$corpus/$name.log" | tail -1)"
  else
    tail -n 60 "$corpus/$name.log"
    echo "$name: FAILED" >&2
    touch "$corpus/$name.failed"
  fi
}
fuzz_all() {
  local parallel=$jobs source name
  mkdir -p build-sanitize/fuzz-artefacts
  for source in fuzz/*_fuzz.cpp; do
    while (($(jobs -rp | wc -l) >= parallel)); do
      wait -n || true
    done
    name=$(basename "$source" .cpp)
    { fuzz_one "$source" "$name" || touch "$corpus/$name.failed"; } &
  done
  wait
  ! compgen -G "$corpus/*.failed" >/dev/null
}
phase fuzz fuzz_all

echo "== phase times"
printf '%s\n' "${summary[@]}"
