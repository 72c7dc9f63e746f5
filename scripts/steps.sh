# shellcheck shell=bash
# Sourced by the scripts here, before they change folder. A script's work is a few steps;
# each step prints one line, and what its commands print (a thousand lines of apt-get, the
# compiler's progress) goes to the script's log file, so that a first run reads as a few
# lines. When a command fails, the part of the log that says why is shown, with the log's
# name, and the script exits with the command's status.

# Log names are shown relative to the folder the user started from (the outermost
# script's), where they can be opened as shown.
: "${STEPS_CALLER_DIR:=$PWD}"
export STEPS_CALLER_DIR

# steps_begin NAME: starts the log $BUILD_DIR/logs/NAME.log afresh (it holds the last run
# only); NAME also heads every console line. Call it from the repository's root.
steps_begin() {
  STEPS_NAME=$1
  mkdir -p "$BUILD_DIR/logs"
  STEPS_LOG="$(cd "$BUILD_DIR/logs" && pwd)/$1.log"
  : >"$STEPS_LOG"
  STEPS_LOG_SHOWN=$STEPS_LOG
  case "$STEPS_LOG" in
    "$STEPS_CALLER_DIR"/*) STEPS_LOG_SHOWN=${STEPS_LOG#"$STEPS_CALLER_DIR"/} ;;
  esac
  STEPS_START=$SECONDS
}

# step MESSAGE...: one console line, repeated in the log as the heading of what follows.
step() {
  echo "$STEPS_NAME: $*"
  printf '\n==== %s %s: %s\n' "$(date '+%F %T')" "$STEPS_NAME" "$*" >>"$STEPS_LOG"
}

steps_elapsed() { echo $((SECONDS - STEPS_START)); }

# step_run COMMAND [ARG...]: runs an external command with its output in the log and no
# input (a question nobody sees must not stall the run: it fails instead). On a terminal
# a progress line shows ninja's "[done/total]" while the command runs.
step_run() {
  local rc=0 ticker=""
  if [ -t 1 ]; then
    _steps_progress &
    ticker=$!
  fi
  "$@" </dev/null >>"$STEPS_LOG" 2>&1 || rc=$?
  if [ -n "$ticker" ]; then
    kill "$ticker" 2>/dev/null || true
    wait "$ticker" 2>/dev/null || true
    printf '\r\033[K'
  fi
  if [ "$rc" -ne 0 ]; then
    _steps_failed "$rc" "$*"
  fi
}

# step_warnings: a line with the number of compiler warnings in the log, when there are
# any: with the compiler's output out of sight, they would go unnoticed.
step_warnings() {
  local count
  count=$(grep -c ': warning: ' "$STEPS_LOG" || true)
  if [ "$count" -gt 0 ]; then
    step "compiler warnings: $count (see $STEPS_LOG_SHOWN)"
  fi
}

_steps_progress() {
  local last
  # Stops by itself should the script die without stopping it.
  while sleep 1 && kill -0 $$ 2>/dev/null; do
    last=$(tail -n 1 "$STEPS_LOG" 2>/dev/null) || continue
    if [[ $last =~ ^\[[0-9]+/[0-9]+\] ]]; then
      printf '\r\033[K%s: %s' "$STEPS_NAME" "${BASH_REMATCH[0]}"
    fi
  done
}

_steps_failed() {
  local rc=$1 command=$2 first total
  {
    echo "$STEPS_NAME: FAILED (exit status $rc): $command"
    total=$(wc -l <"$STEPS_LOG")
    # Ninja goes on with the jobs under way after a failure and prints their output too,
    # and the first error of a compile can be long, so the end of its log may show none of
    # it: show the first failed edge instead, without its command line (one long line;
    # the log has it).
    first=$(grep -n -m 1 '^FAILED: ' "$STEPS_LOG" | cut -d: -f1 || true)
    if [ -n "$first" ]; then
      echo "---- $STEPS_LOG_SHOWN, from the first failure (line $first of $total) ----"
      awk -v first="$first" 'NR == first || (NR > first + 1 && NR <= first + 41)' "$STEPS_LOG"
    else
      echo "---- $STEPS_LOG_SHOWN, last lines ----"
      tail -n 30 "$STEPS_LOG"
    fi
    echo "----"
    echo "$STEPS_NAME: the whole output is in $STEPS_LOG_SHOWN"
  } >&2
  exit "$rc"
}
