#!/usr/bin/env bash
# The pictures that README.md and the pages of docs/ show: every Markdown
# image names a file that is there (from the page's own folder), a
# well-formed SVG that syslog-burst-check drew (its title the checker's,
# 1280 pixels wide, a trace for each sender its title counts, each trace
# its own colour, or a ramp's picture with a column of bars a step); each
# picture that scripts/picture makes by default (the defaults its help
# names) is shown in README.md and in docs/checker.md's Picture section;
# and the ramp's picture, docs/ramp.svg, is what the checker draws again
# from the report and the log kept beside it (docs/ramp.txt, docs/ramp.log)
# byte for byte.
# usage: pictures_test.sh path/to/checkout path/to/syslog-burst-check
set -u
top=$(cd "$1" && pwd)
check=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../lib/results.sh"

command -v python3 >/dev/null || skip_or_fail "python3 is not installed"

# images FILE: the targets of FILE's Markdown images, one a line.
images() {
  grep -o '!\[[^]]*\]([^)]*)' "$1" | sed 's/^.*](\(.*\))$/\1/'
}

# facts SVG: what the picture is, as one line: "svg WIDTH traces=N colours=N
# senders=N" (senders: the number its title gives, 1 for one sender), for
# a ramp's "svg WIDTH ramp offered=N received=N losses=N" (its bars of
# each kind, one of each a step), or why it is none.
facts() {
  python3 - "$1" <<'EOF'
import re, sys
import xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except (ET.ParseError, OSError) as e:
    print("not read: %s" % e)
    sys.exit(0)
ns = "{http://www.w3.org/2000/svg}"
if root.tag != ns + "svg":
    print("not an SVG: %s" % root.tag)
    sys.exit(0)
title = root.find(ns + "title")
title = title.text if title is not None else ""
if not title.startswith("syslog-burst-check: "):
    print("not the checker's: title %r" % title)
    sys.exit(0)
kinds = {}
for e in root.iter():
    if "rate-bar" in e.get("class", "").split():
        kinds[e.get("data-kind")] = kinds.get(e.get("data-kind"), 0) + 1
    if "loss-bar" in e.get("class", "").split():
        kinds["loss"] = kinds.get("loss", 0) + 1
if kinds:
    print("svg %s ramp offered=%d received=%d losses=%d" % (
        root.get("width"), kinds.get("offered", 0), kinds.get("received", 0), kinds.get("loss", 0)))
    sys.exit(0)
m = re.match(r"syslog-burst-check: (\d+) senders:", title)
senders = int(m.group(1)) if m else 1
traces = [e for e in root.iter() if "trace" in e.get("class", "").split()]
colours = {e.get("stroke") for e in traces}
print("svg %s traces=%d colours=%d senders=%d" % (root.get("width"), len(traces), len(colours), senders))
EOF
}

pages=("$top/README.md" "$top"/docs/*.md)
shown=0
for page in "${pages[@]}"; do
  name=${page#"$top"/}
  while IFS= read -r target; do
    shown=$((shown + 1))
    row="$name: $target"
    case "$target" in
      http:* | https:* | /*)
        fail "$row: not a file of the checkout"
        continue
        ;;
    esac
    file=$(dirname "$page")/$target
    if [ ! -f "$file" ]; then
      fail "$row: no such file"
      continue
    fi
    got=$(facts "$file")
    if [[ $got == *" ramp "* ]]; then
      steps=$(sed -n 's/.* offered=\([0-9]*\) .*/\1/p' <<<"$got")
      expect "$row: the checker's ramp picture, its bars a step" \
        "svg 1280 ramp offered=$steps received=$steps losses=$steps" "$got"
      continue
    fi
    senders=$(sed -n 's/.* senders=\([0-9]*\)$/\1/p' <<<"$got")
    expect "$row: the checker's picture, a trace and a colour a sender" \
      "svg 1280 traces=${senders:-?} colours=${senders:-?} senders=${senders:-?}" "$got"
  done < <(images "$page")
done
expect "the pages show pictures" yes "$([ "$shown" -gt 0 ] && echo yes)"

# The defaults of scripts/picture, from its help: each shown where the
# script is described.
"$top/scripts/picture" --help >"$tmp/help" 2>&1
expect "scripts/picture --help: status" 0 "$?"
mapfile -t defaults < <(grep -o 'default: docs/[^ )]*\.svg' "$tmp/help" | sed 's/^default: //' | sort -u)
expect "scripts/picture --help: the pictures it makes" 3 "${#defaults[@]}"
# The Picture section of docs/checker.md, to the next heading.
awk '/^## Picture$/ { inside = 1; next } inside && /^## / { exit } inside' \
  "$top/docs/checker.md" >"$tmp/checker-picture"
for picture in "${defaults[@]}"; do
  images "$top/README.md" | grep -qxF "$picture" && ok ||
    fail "README.md shows no $picture (a default of scripts/picture)"
  images "$tmp/checker-picture" | grep -qxF "${picture#docs/}" && ok ||
    fail "docs/checker.md's Picture section shows no ${picture#docs/} (a default of scripts/picture)"
done

# The ramp's picture, drawn again from what scripts/picture --ramp kept.
"$check" -r "$top/docs/ramp.txt" --plot="$tmp/ramp.svg" "$top/docs/ramp.log" >"$tmp/ramp.out" 2>&1
expect "docs/ramp.svg drawn again: the checker's status (a loss)" 1 "$?"
expect "docs/ramp.svg drawn again: the same bytes" "" "$(cmp "$top/docs/ramp.svg" "$tmp/ramp.svg" 2>&1)"
steps=$(grep -c '^step [0-9]*: rate ' "$top/docs/ramp.txt")
expect "docs/ramp.svg: a column a step of docs/ramp.txt" \
  "svg 1280 ramp offered=$steps received=$steps losses=$steps" "$(facts "$top/docs/ramp.svg")"
finish
