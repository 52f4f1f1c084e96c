#!/usr/bin/env bash
# The program's command line and its start without a display, as a user meets them in a
# terminal:
#   command_line_test.sh PROGRAM VERSION
set -uo pipefail
program=$1
version=$2
name=$(basename "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

findings=0
# check TITLE CODE STDOUT STDERR ENVIRONMENT [ARGUMENT...]
#   STDOUT is the first line expected on standard output (empty: no output at all); STDERR a bash
#   pattern for all of standard error, which holds one line at most; ENVIRONMENT is a list of
#   assignments made on top of an environment without any display. A program still running
#   after a minute has gone on where nobody can see it; timeout ends it, and the code says so.
check() {
  local title=$1 want_code=$2 want_out=$3 want_err=$4 environment=$5
  shift 5
  # shellcheck disable=SC2086 # the assignments are meant to split
  env -u DISPLAY -u WAYLAND_DISPLAY -u WINSYS_DISPLAY -u SW_SHOW_STATE $environment \
    timeout 60 "$program" "$@" >"$work/out" 2>"$work/err"
  local code=$?
  local out err
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  if [ "$code" != "$want_code" ]; then
    echo "FAIL $title: exit code $code, expected $want_code (stderr: $err)" >&2
    findings=$((findings + 1))
  fi
  if [ "$(head -n1 <<<"$out")" != "$want_out" ] || { [ -z "$want_out" ] && [ -n "$out" ]; }; then
    echo "FAIL $title: stdout was [$out]" >&2
    findings=$((findings + 1))
  fi
  # shellcheck disable=SC2053 # the expectation is a pattern
  if [[ $err != $want_err ]] || [ "$(wc -l <"$work/err")" -gt 1 ]; then
    echo "FAIL $title: stderr was [$err]" >&2
    findings=$((findings + 1))
  fi
}

usage="Usage: $name [--help | --version]"
no_display="$name: cannot open display: *"
# An X display that is not there: opening it would fail, so answering proves nothing opened it.
absent_x="DISPLAY=:65021 WINSYS_DISPLAY=x11"

check "--help without a display" 0 "$usage" "" "" --help
check "--help beside an absent X display" 0 "$usage" "" "$absent_x" --help
check "-h after another argument" 0 "$usage" "" "$absent_x" file -h
check "--version beside an absent X display" 0 "$name $version" "" "$absent_x" --version
check "no display at all" 1 "" "$no_display" ""
check "an empty WINSYS_DISPLAY and no display" 1 "" "$no_display" "WINSYS_DISPLAY="
check "--help after -- is the program's" 1 "" "$no_display" "" -- --help

if [ "$findings" -eq 0 ]; then
  echo "command_line_test: all cases pass"
fi
[ "$findings" -eq 0 ]
