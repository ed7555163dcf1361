#!/usr/bin/env bash
# The checker's whole output for every log fixture, held byte for byte to
# the saved one: the summary and the JSON of one sender, of one host and of
# several senders, in every form the fixtures hold.
# usage: golden_test.sh path/to/syslog-burst-check [--record]
# --record writes the outputs anew (after a change meant to alter them:
# read the diff before committing it).
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
record=${2:-}
here=$(cd "$(dirname "$0")/golden" && pwd)
cd "$here" || exit 2
F=../fixtures
G=.
passed=0
failed=0
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
while IFS=$'\t' read -r name args; do
  case "$name" in '' | '#'*) continue ;; esac
  {
    eval "\"\$bin\" $args" 2>&1 </dev/null
    echo "status: $?"
  } >"$tmp"
  if [ "$record" = --record ]; then
    cp "$tmp" "$name.out"
  elif cmp -s "$tmp" "$name.out"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $name: syslog-burst-check $args"
    diff "$name.out" "$tmp" | head -20
  fi
done <cases
[ "$record" = --record ] && exit 0
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
