# Sourced by the shell tests, the demo and the bench: reading what the tool,
# the checker and the daemons wrote.
#
# Provided: report_total REPORT, report_bursts REPORT, json_field PATH [FILE],
# json_fields ARRAY FILE PATH..., count_matches PATTERN [FILE], fold_counts
# LOG TAG (with $check), median [NUMBER...], sender_field OUT HOST IDENT
# FIELD, sender_count OUT HOST IDENT FIELD.

# report_total REPORT: the total of the last report line in a report file.
report_total() { sed -n 's/.* total \(-\{0,1\}[0-9]*\) messages sent$/\1/p' "$1" | tail -n 1; }

# report_bursts REPORT: how many bursts a report file reports.
report_bursts() { count_matches 'messages sent in burst' "$1"; }

# json_field PATH [FILE]: the value at PATH in the JSON object of FILE (or of
# standard input). PATH is a key of the object itself ("received"; never one
# of an object or array inside it), a key inside such an object
# ("settings.identical"), or each element of an array ("bursts[].received",
# one a line). Strings bare, anything else as JSON; nothing where there is no
# such key. Not JSON at all: a line on standard error and status 1.
json_field() { python3 -c "$json_read_py"'
for v in values_at(sys.argv[1]):
    print(v)
' "$@"; }

# json_fields ARRAY FILE PATH...: fills ARRAY, an associative array of the
# caller's, with what json_field would print for each PATH of FILE, its lines
# joined by spaces -- in one run of python for all of them, where json_field
# takes one each. Not JSON: a line on standard error, ARRAY empty, status 1.
json_fields() {
  local -n into=$1
  local file=$2 key value
  shift 2
  into=()
  while IFS= read -r -d '' key && IFS= read -r -d '' value; do
    into[$key]=$value
  done < <(python3 -c "$json_read_py"'
for path in sys.argv[3:]:
    sys.stdout.write(path + "\0" + " ".join(values_at(path)) + "\0")
' "" "$file" "$@")
  [ "${#into[@]}" -gt 0 ] || [ "$#" = 0 ]
}

# What both read: the object of argv[2] (standard input without it), and
# values_at(PATH), its values at PATH as json_field prints them.
json_read_py='
import json, sys
name = sys.argv[2] if len(sys.argv) > 2 else "standard input"
try:
    data = json.load(open(sys.argv[2]) if len(sys.argv) > 2 else sys.stdin)
except (OSError, ValueError) as e:
    sys.exit(f"json_field: {name}: {e}")
def values_at(path):
    values = [data]
    for part in path.split("."):
        each = part.endswith("[]")
        key = part[:-2] if each else part
        values = [v[key] for v in values if isinstance(v, dict) and key in v]
        if each:
            values = [e for v in values if isinstance(v, list) for e in v]
    return [v if isinstance(v, str) else json.dumps(v, separators=(",", ":")) for v in values]
'

# count_matches PATTERN [FILE], fold_counts LOG TAG (with $check), median
# [NUMBER...].

# report_total REPORT: the total of the last report line in a report file.
report_total() { sed -n 's/.* total \(-\{0,1\}[0-9]*\) messages sent$/\1/p' "$1" | tail -n 1; }

# report_bursts REPORT: how many bursts a report file reports.
report_bursts() { count_matches 'messages sent in burst' "$1"; }

# json_field PATH [FILE]: the value at PATH in the JSON object of FILE (or of
# standard input). PATH is a key of the object itself ("received"; never one
# of an object or array inside it), a key inside such an object
# ("settings.identical"), or each element of an array ("bursts[].received",
# one a line). Strings bare, anything else as JSON; nothing where there is no
# such key. Not JSON at all: a line on standard error and status 1.
json_field() {
  python3 -c '
import json, sys
name = sys.argv[2] if len(sys.argv) > 2 else "standard input"
try:
    data = json.load(open(sys.argv[2]) if len(sys.argv) > 2 else sys.stdin)
except (OSError, ValueError) as e:
    sys.exit(f"json_field: {name}: {e}")
values = [data]
for part in sys.argv[1].split("."):
    each = part.endswith("[]")
    key = part[:-2] if each else part
    values = [v[key] for v in values if isinstance(v, dict) and key in v]
    if each:
        values = [e for v in values if isinstance(v, list) for e in v]
for v in values:
    print(v if isinstance(v, str) else json.dumps(v, separators=(",", ":")))
' "$@"
}

# count_matches PATTERN [FILE]: how many lines of FILE (or of standard input)
# match PATTERN, a grep pattern -- always one number: 0 when none does, or
# when there is no FILE yet.
count_matches() {
  local n
  n=$(grep -c -e "$1" -- "${2:--}" 2>/dev/null)
  echo "${n:-0}"
}

# fold_counts LOG TAG: how many copies of TAG's messages the checker found
# folded into repeat lines in LOG, and in how many lines ("COPIES LINES").
fold_counts() {
  local json
  json=$("$check" -j -t "$2" "$1")
  echo "$(json_field folded <<<"$json") $(json_field fold_lines <<<"$json")"
}

# median [NUMBER...]: the median of the numbers given, or of those on
# standard input, one a line (of an even count, the mean of the middle two).
median() {
  if [ "$#" -gt 0 ]; then printf '%s\n' "$@"; else cat; fi |
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# sender_field OUT HOST IDENT FIELD: the rest of the line "FIELD: ..." in
# the block "sender HOST IDENT:" of the checker's output OUT (of -S).
sender_field() {
  awk -v head="sender $2 $3:" -v field="$4: " '
    /^sender / { inside = ($0 == head) }
    inside && index($0, field) == 1 { print substr($0, length(field) + 1); exit }' "$1"
}

# sender_count OUT HOST IDENT FIELD: a count, the first word of that field.
sender_count() { sender_field "$@" | awk '{ print $1 }'; }
