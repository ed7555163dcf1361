#!/usr/bin/env bash
# The pictures that README.md and the pages of docs/ show: every Markdown
# image names a file that is there (from the page's own folder), a
# well-formed SVG that syslog-burst-check drew (its title the checker's,
# 1280 pixels wide, a trace for each sender its title counts, each trace
# its own colour); and each picture that scripts/picture makes by default
# (the defaults its help names) is shown in README.md and in
# docs/checker.md's Picture section.
# usage: pictures_test.sh path/to/checkout
set -u
top=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../lib/results.sh"

command -v python3 >/dev/null || skip_or_fail "python3 is not installed"

# images FILE: the targets of FILE's Markdown images, one a line.
images() {
  grep -o '!\[[^]]*\]([^)]*)' "$1" | sed 's/^.*](\(.*\))$/\1/'
}

# facts SVG: what the picture is, as one line: "svg WIDTH traces=N colours=N
# senders=N" (senders: the number its title gives, 1 for one sender), or
# why it is none.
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
expect "scripts/picture --help: the pictures it makes" 2 "${#defaults[@]}"
# The Picture section of docs/checker.md, to the next heading.
awk '/^## Picture$/ { inside = 1; next } inside && /^## / { exit } inside' \
  "$top/docs/checker.md" >"$tmp/checker-picture"
for picture in "${defaults[@]}"; do
  images "$top/README.md" | grep -qxF "$picture" && ok ||
    fail "README.md shows no $picture (a default of scripts/picture)"
  images "$tmp/checker-picture" | grep -qxF "${picture#docs/}" && ok ||
    fail "docs/checker.md's Picture section shows no ${picture#docs/} (a default of scripts/picture)"
done
finish
