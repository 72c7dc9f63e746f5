#!/usr/bin/env bash
# Builds the sanitized libFuzzer programs into build-fuzz/ and runs one harness, several,
# or all of them for a given time each, starting from seeds taken from the generated
# content of the ordinary build (build/, which must have been built) and the committed
# regression inputs. Each harness keeps its corpus in build-fuzz/corpus/<harness>; crashes,
# leaks, time-outs and memory blow-ups land in build-fuzz/findings/<harness>/ and make the
# script fail. A summary line per harness (executions, executions per second, coverage)
# is printed at the end.
#
# Usage: fuzz/run.sh [-t SECONDS_EACH] [-j HOW_MANY_AT_ONCE] [HARNESS ...]
#   Harnesses: pack gzip track_file midi live_set music_description svg raw_picture
#              image editor_protocol (default: all). Extra libFuzzer flags: FUZZ_FLAGS.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
SECONDS_EACH=60
PARALLEL=1
while getopts "t:j:" opt; do
  case "$opt" in
    t) SECONDS_EACH="$OPTARG" ;;
    j) PARALLEL="$OPTARG" ;;
    *) sed -n '2,13p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
ALL=(pack gzip track_file midi live_set music_description svg raw_picture image editor_protocol)
HARNESSES=("$@")
[ ${#HARNESSES[@]} -eq 0 ] && HARNESSES=("${ALL[@]}")

command -v clang++-14 >/dev/null || { echo "run.sh: clang++-14 missing; run fuzz/install-fuzz-deps.sh" >&2; exit 1; }
FUZZ_BUILD="${FUZZ_BUILD:-build-fuzz}"
NORMAL_BUILD="${NORMAL_BUILD:-build}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}" CCACHE_NOHASHDIR=true
if [ ! -f "$FUZZ_BUILD/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOXTRELLE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$FUZZ_BUILD" --target $(printf 'fuzz_%s ' "${HARNESSES[@]}")

bash fuzz/collect-seeds.sh "$NORMAL_BUILD" "$FUZZ_BUILD/seeds" >/dev/null

run_one() {
  local h="$1"
  mkdir -p "$FUZZ_BUILD/corpus/$h" "$FUZZ_BUILD/findings/$h" "$FUZZ_BUILD/logs"
  # Stdout is closed (the engine logs refusals there); libFuzzer reports on stderr.
  SDL_AUDIODRIVER=dummy ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0" \
    nice -n 10 "$FUZZ_BUILD/fuzz/fuzz_$h" -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=3072 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$FUZZ_BUILD/findings/$h/" ${FUZZ_FLAGS:-} \
    "$FUZZ_BUILD/corpus/$h" "$FUZZ_BUILD/seeds/$h" >"$FUZZ_BUILD/logs/$h.log" 2>&1
  local rc=$?
  local execs rate cov
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$FUZZ_BUILD/logs/$h.log" | grep -o '[0-9]*$' || true)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$FUZZ_BUILD/logs/$h.log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$FUZZ_BUILD/logs/$h.log" | tail -n 1 || true)
  echo "$h: exit $rc, ${execs:-?} executions, ${rate:-?} exec/s, ${cov:-no coverage line}, findings: $(ls "$FUZZ_BUILD/findings/$h" | wc -l)"
  return $rc
}
export -f run_one
export FUZZ_BUILD SECONDS_EACH FUZZ_FLAGS
printf '%s\n' "${HARNESSES[@]}" | xargs -P "$PARALLEL" -I{} bash -c 'run_one {}'
