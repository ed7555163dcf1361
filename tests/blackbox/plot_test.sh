#!/usr/bin/env bash
# Black-box tests of syslog-burst-check --plot on real fixture logs: the
# summary and status as without it; the SVG well-formed XML (python3's
# xml.etree) with a trace per sender, a mark per kept missing range and per
# drop notice, a band and a bar group per burst; rendered by rsvg-convert
# into a PNG of the SVG's size that is not blank; and a picture that cannot
# be written an error that leaves nothing on standard output and no cut
# file, the one before kept.
# usage: plot_test.sh path/to/syslog-burst-check fixture-dir
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixtures=$(cd "$2" && pwd)
golden=$(cd "$fixtures/../golden" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/../lib/results.sh"
nl=$'\n'

command -v python3 >/dev/null || skip_or_fail "python3 is not installed"
render=true
if ! command -v rsvg-convert >/dev/null; then
  skip_part "rsvg-convert (librsvg2-bin) is not installed: nothing rendered"
  render=false
fi

# What an SVG holds, as one line: its size and the elements of each class
# counted, or the parser's error.
structure() {
  python3 - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except ET.ParseError as e:
    print("not well-formed: %s" % e)
    sys.exit(0)
ns = "{http://www.w3.org/2000/svg}"
counts = {}
for e in root.iter():
    for c in e.get("class", "").split():
        counts[c] = counts.get(c, 0) + 1
print("%s %sx%s traces=%d missing=%d notices=%d bursts=%d bar-groups=%d no-times=%d" % (
    root.tag == ns + "svg" and "svg" or root.tag, root.get("width"), root.get("height"),
    counts.get("trace", 0), counts.get("missing", 0), counts.get("notice", 0),
    counts.get("burst", 0), counts.get("bar-group", 0), counts.get("no-times", 0)))
EOF
}

# A PNG's size and whether it is blank: "WIDTHxHEIGHT" and the share of its
# pixels that are not the background's colour, in per mille (with "size"
# as the second argument, the size alone: decoding in Python is slow).
png_facts() {
  python3 - "$1" "${2:-ink}" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    print("not a PNG")
    sys.exit(0)
pos, idat, ihdr = 8, b"", None
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        ihdr = struct.unpack(">IIBBBBB", body)
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
width, height, depth, colour, _, _, interlace = ihdr
if sys.argv[2] == "size":
    print("%dx%d" % (width, height))
    sys.exit(0)
channels = {2: 3, 6: 4, 0: 1, 4: 2}.get(colour)
if depth != 8 or channels is None or interlace != 0:
    print("%dx%d, a form this test does not read" % (width, height))
    sys.exit(0)
raw = zlib.decompress(idat)
stride = width * channels
rows, prior = [], bytearray(stride)
for y in range(height):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - channels] if i >= channels else 0
        b = prior[i]
        c = prior[i - channels] if i >= channels else 0
        if f == 1:
            line[i] = (line[i] + a) & 255
        elif f == 2:
            line[i] = (line[i] + b) & 255
        elif f == 3:
            line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(line))
    prior = line
background = rows[0][:channels]
other = 0
for r in rows:
    for x in range(0, stride, channels):
        if r[x:x + channels] != background:
            other += 1
print("%dx%d %d" % (width, height, other * 1000 // (width * height)))
EOF
}

# plot NAME WANT-STRUCTURE ink|size ARGS...: the checker with --plot gives
# the summary and status it gives without; the SVG holds what is wanted and
# renders to a PNG of its size (with ink, one that is not blank).
plot() {
  local name=$1 want=$2 look=$3
  shift 3
  "$bin" "$@" >"$tmp/plain" 2>&1
  local plain_status=$?
  rm -f "$tmp/run.svg"
  "$bin" --plot="$tmp/run.svg" "$@" >"$tmp/plotted" 2>&1
  local status=$?
  expect "$name: the status as without --plot" "$plain_status" "$status"
  expect "$name: the output as without --plot" "" "$(cmp "$tmp/plain" "$tmp/plotted" 2>&1)"
  local got
  got=$(structure "$tmp/run.svg")
  expect "$name: structure" "$want" "$got"
  local size
  size=$(stat -c %s "$tmp/run.svg")
  expect "$name: at most 1 MB" true "$([ "$size" -le 1048576 ] && echo true || echo "$size bytes")"
  $render || return
  rm -f "$tmp/run.png"
  if ! rsvg-convert "$tmp/run.svg" -o "$tmp/run.png" 2>"$tmp/render.err"; then
    fail "$name: rsvg-convert: $(cat "$tmp/render.err")"
    return
  fi
  # The SVG's own size, from the structure line: "svg WIDTHxHEIGHT ...".
  local svg_size=${got#svg }
  svg_size=${svg_size%% *}
  local facts
  facts=$(png_facts "$tmp/run.png" "$look")
  expect "$name: the PNG is the SVG's size" "$svg_size" "${facts%% *}"
  [ "$look" = ink ] || return
  local ink=${facts#* }
  expect "$name: the PNG is not blank" true "$([ "$ink" -ge 20 ] 2>/dev/null && echo true || echo "$facts")"
}

F=$fixtures
plot "journald's rate limit" "svg 1280x944 traces=1 missing=2 notices=2 bursts=2 bar-groups=2 no-times=0" ink \
  -t limited -r "$F/journal.limited.report" "$F/journal_json.log"
plot "the same in JSON" "svg 1280x944 traces=1 missing=2 notices=2 bursts=2 bar-groups=2 no-times=0" size \
  -j -t limited -r "$F/journal.limited.report" "$F/journal_json.log"
plot "rsyslog's rate limit" "svg 1280x944 traces=1 missing=2 notices=3 bursts=2 bar-groups=2 no-times=0" size \
  -t load -r "$F/rsyslog_ratelimit.report" "$F/rsyslog_ratelimit.log"
plot "without a report" "svg 1280x772 traces=1 missing=1 notices=3 bursts=0 bar-groups=0 no-times=0" size \
  -t load "$F/rsyslog_ratelimit.log"
plot "repeat reduction" "svg 1280x944 traces=1 missing=0 notices=0 bursts=1 bar-groups=1 no-times=0" size \
  -t load -i 3 -r "$F/rsyslog_repeat.report" "$F/rsyslog_repeat.log"
plot "a log without times" "svg 1280x538 traces=0 missing=0 notices=0 bursts=0 bar-groups=2 no-times=1" ink \
  -t load -i 2 -r "$F/journal.report" "$F/journal_cat_real.log"
plot "one host of two" "svg 1280x944 traces=1 missing=0 notices=1 bursts=1 bar-groups=1 no-times=0" size \
  -H web -t load -i 2 -r "$F/rsyslog_rfc3339.report" "$golden/collector.log"
# The senders file names its reports from the folder it is in.
cd "$golden" || exit 2
plot "four senders at a collector" \
  "svg 1280x1004 traces=4 missing=0 notices=2 bursts=4 bar-groups=4 no-times=0" size \
  -S collector.senders collector.log
cd - >/dev/null || exit 2

# Several senders with losses: two hosts of one log, the second missing a
# range in each of two places.
sed 's/ vm / h1 /' "$F/rsyslog_rfc3339.log" >"$tmp/two.log"
sed 's/ vm / h2 /' "$F/rsyslog_rfc3339.log" | sed '10,20d;60,70d' >>"$tmp/two.log"
plot "two hosts, one with losses" "svg 1280x964 traces=2 missing=2 notices=0 bursts=2 bar-groups=2 no-times=0" ink \
  --sender "h1 load $F/rsyslog_rfc3339.report 2" --sender "h2 load $F/rsyslog_rfc3339.report 2" "$tmp/two.log"

# A picture that cannot be written: an error, with nothing on standard
# output (the summary, or -j's object, is written only after the picture),
# for each form and each way to fail.
# A ramp's report gets the ramp's picture: what an SVG of it holds, as one
# line: its marks of each class counted, and whether it says the latency
# cannot be measured.
ramp_structure() {
  python3 - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except (ET.ParseError, OSError) as e:
    print("not read: %s" % e)
    sys.exit(0)
counts = {}
for e in root.iter():
    for c in e.get("class", "").split():
        counts[c] = counts.get(c, 0) + 1
unknown = sum(1 for e in root.iter() if e.get("data-accounted") == "unknown")
words = "".join(root.itertext())
print("bands=%d steps=%d knees=%d rate-bars=%d loss-bars=%d unknown-shares=%d no-latency=%d "
      "no-cpu=%d traces=%d whole-seconds=%s" % (
          counts.get("latency-band", 0), counts.get("step-start", 0), counts.get("knee", 0),
          counts.get("rate-bar", 0), counts.get("loss-bar", 0), unknown,
          counts.get("no-latency", 0), counts.get("no-cpu", 0), counts.get("trace", 0),
          "whole seconds" in words and "yes" or "no"))
EOF
}

# ramp_plot NAME WANT ARGS...: the checker's ramp picture of ARGS, its
# status and summary as without --plot, its structure WANT, and rendered.
ramp_plot() {
  local name=$1 want=$2
  shift 2
  "$bin" "$@" >"$tmp/plain" 2>&1
  local plain_status=$?
  rm -f "$tmp/ramp.svg"
  "$bin" --plot="$tmp/ramp.svg" "$@" >"$tmp/plotted" 2>&1
  expect "$name: the status as without --plot" "$plain_status" "$?"
  expect "$name: the output as without --plot" "" "$(cmp "$tmp/plain" "$tmp/plotted" 2>&1)"
  expect "$name: structure" "$want" "$(ramp_structure "$tmp/ramp.svg")"
  $render || return
  rsvg-convert "$tmp/ramp.svg" -o "$tmp/ramp.png" 2>"$tmp/render.err" && ok ||
    fail "$name: rsvg-convert: $(cat "$tmp/render.err")"
}

# The ramp's fixtures: three steps of 1000, 2000 and 4000 a second, the
# third losing 5 that a notice accounts for; in a log of microseconds the
# latency bands of the seconds the steps fell in, in whole seconds the
# words instead; ranges lost in two steps leave the notice's share of each
# unknown.
P=$F/ramp
while IFS='|' read -r row log want; do
  [ -n "$row" ] || continue
  ramp_plot "ramp: $row" "$want" -r "$P/ramp.report" "$P/$log"
done <<EOF2
RFC 3339 times with microseconds|rsyslog_rfc3339.log|bands=12 steps=3 knees=3 rate-bars=6 loss-bars=3 unknown-shares=0 no-latency=0 no-cpu=1 traces=0 whole-seconds=no
the journal's times|journal_json.log|bands=12 steps=3 knees=3 rate-bars=6 loss-bars=3 unknown-shares=0 no-latency=0 no-cpu=1 traces=0 whole-seconds=no
whole seconds|rsyslog_traditional.log|bands=0 steps=0 knees=2 rate-bars=6 loss-bars=3 unknown-shares=0 no-latency=1 no-cpu=1 traces=0 whole-seconds=yes
losses in two steps|two_steps_lost.log|bands=12 steps=3 knees=3 rate-bars=6 loss-bars=3 unknown-shares=2 no-latency=0 no-cpu=1 traces=0 whole-seconds=no
EOF2
# Every step held: the first two steps alone, no knee.
head -n 3 "$P/ramp.report" >"$tmp/held.report"
grep -E 'message ([1-9]|[1-3][0-9]|40)$' "$P/rsyslog_rfc3339.log" >"$tmp/held.log"
ramp_plot "ramp: every step held" \
  "bands=8 steps=2 knees=0 rate-bars=4 loss-bars=2 unknown-shares=0 no-latency=0 no-cpu=1 traces=0 whole-seconds=no" \
  -r "$tmp/held.report" "$tmp/held.log"
expect "ramp: every step held: the title says so" 1 \
  "$(grep -c '<title>syslog-burst-check: every step held' "$tmp/ramp.svg")"

R=(-t load -r "$F/rsyslog_ratelimit.report" "$F/rsyslog_ratelimit.log")
mkdir "$tmp/folder"
while IFS='|' read -r row target form error; do
  [ -n "$row" ] || continue
  form_args=()
  [ "$form" = json ] && form_args=(-j)
  "$bin" "${form_args[@]}" --plot="$target" "${R[@]}" >"$tmp/out" 2>"$tmp/err"
  status=$?
  expect_run "$row ($form)" 2 "" "syslog-burst-check: cannot write the picture to $target: $error$nl" \
    "$status" "$tmp/out" "$tmp/err"
done <<EOF2
a full device|/dev/full|text|No space left on device
a full device|/dev/full|json|No space left on device
a folder that is not there|$tmp/none/run.svg|text|No such file or directory
a folder that is not there|$tmp/none/run.svg|json|No such file or directory
a folder|$tmp/folder|text|Is a directory
a folder|$tmp/folder|json|Is a directory
EOF2
expect "a folder: nothing left in it or beside it" "folder|" "$(cd "$tmp" && echo folder*)|$(ls -A "$tmp/folder")"

# Following, with -j: the burst lines printed as the bursts settled stay,
# but not the summary's object (their lags, which a reading takes from the
# clock, left out).
"$bin" --follow -j --settle 0.1 "${R[@]}" 2>/dev/null | sed '$d; s/,"lag":[0-9]*//' >"$tmp/want"
"$bin" --follow -j --settle 0.1 --plot=/dev/full "${R[@]}" >"$tmp/out" 2>"$tmp/err"
status=$?
sed -i 's/,"lag":[0-9]*//' "$tmp/out"
expect_run "following, a full device (json)" 2 "$(cat "$tmp/want")$nl" \
  "syslog-burst-check: cannot write the picture to /dev/full: No space left on device$nl" \
  "$status" "$tmp/out" "$tmp/err"
expect "following: the burst lines" 2 "$(grep -c '^{"burst":' "$tmp/want")"

# A picture cut short (the file size limit lets 1 kB through, the write
# fails with EFBIG): the picture that was there before stays whole, and no
# temporary file is left beside it.
mkdir "$tmp/cut"
echo "the picture before" >"$tmp/cut/run.svg"
(
  trap '' XFSZ
  ulimit -f 1
  exec "$bin" -j --plot="$tmp/cut/run.svg" "${R[@]}"
) >"$tmp/out" 2>"$tmp/err"
status=$?
expect_run "a picture cut short" 2 "" \
  "syslog-burst-check: cannot write the picture to $tmp/cut/run.svg: File too large$nl" \
  "$status" "$tmp/out" "$tmp/err"
expect "a picture cut short: the one before as it was, nothing beside it" \
  "run.svg: the picture before" "$(cd "$tmp/cut" && for f in *; do echo "$f: $(cat "$f")"; done)"

# A picture written over a symbolic link replaces the link; the file it
# pointed to stays as it was. Over a file, the file's place is taken whole.
mkdir "$tmp/link"
echo "elsewhere" >"$tmp/link/target"
ln -s target "$tmp/link/run.svg"
"$bin" --plot="$tmp/link/run.svg" "${R[@]}" >/dev/null 2>"$tmp/err"
expect "over a link: status" 1 "$?"
expect "over a link: the link replaced by the picture, its target kept" \
  "regular file|elsewhere|run.svg target" \
  "$(stat -c %F "$tmp/link/run.svg")|$(cat "$tmp/link/target")|$(cd "$tmp/link" && echo *)"
head -c 5 "$tmp/link/run.svg" >"$tmp/head"
expect "over a link: the picture is an SVG" "<?xml" "$(cat "$tmp/head")"
# A picture gets the mode a new file gets, not a temporary file's.
(umask 022 && "$bin" --plot="$tmp/mode.svg" "${R[@]}" >/dev/null 2>&1)
expect "a new picture's mode" 644 "$(stat -c %a "$tmp/mode.svg")"
(exec -a syslog-burst-check "$bin" --plot) >/dev/null 2>"$tmp/err"
expect "no file named: status" 2 "$?"
expect "no file named: said" "syslog-burst-check: option '--plot' requires an argument" \
  "$(head -n 1 "$tmp/err")"

finish
