# Sourced by the shell tests: counting results, exact comparisons, skips,
# and the closing "N passed, N failed" line that CTest's log shows.
passed=0
failed=0

ok() { passed=$((passed + 1)); }

fail() {
  failed=$((failed + 1))
  echo "FAIL: $*"
}

# expect NAME WANT GOT
expect() {
  if [ "$2" = "$3" ]; then ok; else fail "$1: want [$2], got [$3]"; fi
}

# expect_run NAME WANT-STATUS WANT-STDOUT WANT-STDERR STATUS STDOUT-FILE STDERR-FILE:
# the status and both streams, byte for byte, with a diff when they differ.
expect_run() {
  local name=$1 want_status=$2 status=$5 out=$6 err=$7
  printf '%s' "$3" >"$out.want"
  printf '%s' "$4" >"$err.want"
  if [ "$status" = "$want_status" ] && cmp -s "$out" "$out.want" && cmp -s "$err" "$err.want"; then
    ok
  else
    fail "$name: status $status (want $want_status)"
    diff -u "$out.want" "$out" | sed 's/^/  stdout /'
    diff -u "$err.want" "$err" | sed 's/^/  stderr /'
  fi
}

# Ends the test: 0 when nothing failed; 77 (skipped) when nothing failed
# but a part was left out by skip_part, its reasons repeated.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ] || return 1
  [ "${#skipped_parts[@]}" = 0 ] && return 0
  printf 'SKIP: %s\n' "${skipped_parts[@]}"
  return 77
}

# A test that cannot run here is skipped (status 77) -- but never under CI.
skip_or_fail() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: $1 (not skipped under CI)"
    exit 1
  fi
  echo "SKIP: $1"
  exit 77
}

# skip_part REASON: a part of the test that cannot run here is left out and
# the rest runs on; finish then ends the test as skipped unless something
# failed. Under CI it is a failure.
skipped_parts=()
skip_part() {
  if [ "${CI:-}" = true ]; then
    fail "$1 (not skipped under CI)"
    return
  fi
  echo "SKIP: $1"
  skipped_parts+=("$1")
}
