#!/usr/bin/env bash
# Builds the .deb (and the Windows zip when there is a Windows build),
# installs the .deb -- with dpkg -i under CI as root, else into a throwaway
# root with dpkg -x -- and runs what it installed.
# usage: package_test.sh build-dir [windows-build-dir]
set -u
build=$(realpath "$1")
windows=${2:-}
top=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$top/tests/lib/results.sh"

# The manual pages' sources lint clean.
expect "groff lint" "" "$(groff -man -t -ww -z "$top"/man/*.1 2>&1)"
if command -v mandoc >/dev/null; then
  expect "mandoc lint" "" "$(mandoc -T lint "$top"/man/*.1 2>&1)"
fi

rm -f "$build"/syslog-burst_*.deb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$build"/syslog-burst_*_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { fail "no .deb"; finish; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in
  *libc6*libstdc++6*) ok ;;
  *) fail "Depends computed from the binaries: got [$depends]" ;;
esac
expect "package name" syslog-burst "$(dpkg-deb -f "$deb" Package)"
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sort)
# The pages and pictures of docs/, in the doc folder's docs/ as in the checkout, and in
# the Windows zip's.
doc_pages=$(cd "$top" && ls docs/* | sed 's#^#./usr/share/doc/syslog-burst/#')
expect "package contents" "./usr/bin/syslog-burst
./usr/bin/syslog-burst-check
./usr/bin/syslog-burst-ramp
./usr/share/bash-completion/completions/syslog-burst
./usr/share/bash-completion/completions/syslog-burst-check
./usr/share/bash-completion/completions/syslog-burst-ramp
./usr/share/doc/syslog-burst/README.md$( [ -f "$top/bench/RESULTS.md" ] && printf '\n%s' ./usr/share/doc/syslog-burst/RESULTS.md)
./usr/share/doc/syslog-burst/changelog.gz
./usr/share/doc/syslog-burst/copyright
$doc_pages
./usr/share/man/man1/syslog-burst-check.1.gz
./usr/share/man/man1/syslog-burst-ramp.1.gz
./usr/share/man/man1/syslog-burst.1.gz" "$contents"
# Debian's own checks: no error, no warning (information tags aside), the
# hardening ones included.
if command -v lintian >/dev/null; then
  expect "lintian" "" "$(lintian --fail-on none "$deb" 2>&1 | grep -v -e '^I: ' -e 'running with root privileges')"
elif [ "${CI:-}" = true ]; then
  fail "lintian is not installed"
fi
long=$(dpkg-deb -f "$deb" Description | awk 'length > 80' | head -n 1)
expect "description lines fit Debian's width" "" "$long"

# The source package: what git tracks, nothing more.
if git -C "$top" rev-parse --git-dir >/dev/null 2>&1; then
  rm -f "$build"/syslog-burst-*-Source.tar.gz
  (cd "$build" && cpack --config CPackSourceConfig.cmake >"$tmp/cpack-source.log" 2>&1) ||
    { cat "$tmp/cpack-source.log"; fail "source package"; }
  tar tzf "$build"/syslog-burst-*-Source.tar.gz | grep -v '/$' | sed 's#^[^/]*/##' | sort >"$tmp/source.txt"
  git -C "$top" ls-files --cached --others --exclude-standard | sort >"$tmp/tracked.txt"
  expect "source package holds the sources only" "" "$(diff "$tmp/tracked.txt" "$tmp/source.txt")"
fi

installed=
if [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ]; then
  dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -i"; }
  installed=1
  root=
else
  dpkg -x "$deb" "$tmp/root"
  root=$tmp/root
fi
expect "installed syslog-burst -b 0" "100 messages sent in burst, total 100 messages sent" \
  "$("$root/usr/bin/syslog-burst" -b 0 2>&1)"
expect "installed checker" 2 "$("$root/usr/bin/syslog-burst-check" -x >/dev/null 2>&1; echo $?)"
expect "installed ramp" "step 1: rate 100/s, numbers 1 to 1, sent 1" \
  "$("$root/usr/bin/syslog-burst-ramp" --rates=100 --step=0.01 2>&1 | sed -E 's/, start [0-9.]+//; s/, behind.*//')"
for page in syslog-burst syslog-burst-check syslog-burst-ramp; do
  MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" >"$tmp/$page.txt" 2>"$tmp/$page.err"
  expect "man -l $page: status" 0 "$?"
  expect "man -l $page: warnings" "" "$(cat "$tmp/$page.err")"
  grep -q "^NAME" "$tmp/$page.txt" && grep -q "EXIT STATUS" "$tmp/$page.txt" && ok ||
    fail "man -l $page: sections missing"
done

# Completion, as bash-completion loads it for each command: words typed so
# far | what the command is | the candidates, sorted.
completion_cases=(
  "syslog-burst -p loc|syslog-burst|local0. local1. local2. local3. local4. local5. local6. local7."
  "syslog-burst -p local3.de|syslog-burst|local3.debug"
  "syslog-burst -p e|syslog-burst|emerg err error"
  "syslog-burst -|syslog-burst|-b -i -n -p -s -t"
  "syslog-burst-check -|syslog-burst-check|-H -N -S -U -f -i -j -k -r -t"
  "syslog-burst-check --|syslog-burst-check|--daemon-drops --follow --help --host --json --kernel-drops --max-identical --no-progress --notices-from --notices-of --own-unit --plot --report --run --sender --senders --settle --since --tag --version"
  "syslog-burst-check --sen|syslog-burst-check|--sender --senders"
  "syslog-burst-check --re|syslog-burst-check|--report"
  "syslog-burst-check --pl|syslog-burst-check|--plot"
  "syslog-burst-check --run |syslog-burst-check|last"
  "syslog-burst-check --run=l|syslog-burst-check|last"
  "syslog-burst-check --since |syslog-burst-check|"
  "syslog-burst-ramp -|syslog-burst-ramp|-N -j -k -p -t"
  "syslog-burst-ramp --|syslog-burst-ramp|--daemon --daemon-drops --help --json --kernel-drops --log --max-p99 --no-progress --notices-from --notices-of --pause --plot --priority --ramp --rates --settle --start-at --step --tag --version"
  "syslog-burst-ramp --pl|syslog-burst-ramp|--plot"
  "syslog-burst-ramp --max-p99 |syslog-burst-ramp|"
  "syslog-burst-ramp --ra|syslog-burst-ramp|--ramp --rates"
  "syslog-burst-ramp -p local3.e|syslog-burst-ramp|local3.emerg local3.err local3.error"
)
completions=$root/usr/share/bash-completion/completions
if [ -f /usr/share/bash-completion/bash_completion ]; then
  for row in "${completion_cases[@]}"; do
    IFS='|' read -r line command want <<<"$row"
    got=$(bash -c '. /usr/share/bash-completion/bash_completion
      . "$1/$2"
      read -r -a COMP_WORDS <<<"$3"
      [[ $3 == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$3 COMP_POINT=${#3}
      "$(complete -p "$2" | sed "s/.*-F \([^ ]*\) .*/\1/")" "$2" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
      printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' _ "$completions" "$command" "$line")
    expect "completion: $line" "$want " "$got"
  done
elif [ "${CI:-}" = true ]; then
  fail "bash-completion is not installed"
fi

[ -n "$installed" ] && dpkg -r syslog-burst >/dev/null 2>&1

if [ -n "$windows" ] && [ -f "$windows/syslog-burst.exe" ]; then
  rm -f "$windows"/syslog-burst-*.zip
  (cd "$windows" && cpack -G ZIP >"$tmp/cpack-zip.log" 2>&1) || { cat "$tmp/cpack-zip.log"; fail "cpack -G ZIP"; }
  zip=$(ls "$windows"/syslog-burst-*.zip 2>/dev/null | head -n 1)
  expect "windows zip contents" "CHANGELOG
LICENSE
README.md
$(cd "$top" && ls docs/*)
syslog-burst-check.exe
syslog-burst-ramp.exe
syslog-burst.exe" "$(unzip -Z1 "$zip" 2>/dev/null | grep -v '/$' | sort)"
fi

finish
