# Sourced by the end-to-end tests after private_daemon.sh: a real syslog-ng
# of the test's own on the private /dev/log. Its Debian package conflicts with
# rsyslog's, so it is never installed: syslog-ng-core and the libraries of its
# dependencies the machine lacks are fetched with apt-get download into a
# cache folder (SYSLOG_BURST_SYSLOG_NG_DEBS, else syslog-ng-debs in the
# working folder, the build tree under CTest), unpacked there, and run from
# there. A second run finds them and downloads nothing. The load generator
# the package ships is never unpacked.
#
# Provided: start_syslog_ng CONFIG, syslog_ng_stat NAME TYPE. stop_daemon and
# kill_daemon of private_daemon.sh stop it.

sng_debs=${SYSLOG_BURST_SYSLOG_NG_DEBS:-$PWD/syslog-ng-debs}
sng_root=$sng_debs/root
sng_libs=
sng_modules=
sng_version=

# The packages named by a .deb's Depends that are libraries and not
# installed (the first of each set of alternatives).
missing_libraries() {
  local name
  dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/:any//; s/[[:space:]]//g' |
    while read -r name; do
      case "$name" in lib*) ;; *) continue ;; esac
      [ "$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null)" = installed ] || echo "$name"
    done
}

# download PACKAGE...: each into the cache unless a .deb of it is there.
download() {
  local package wanted=() fetch
  for package in "$@"; do
    compgen -G "$sng_debs/${package}_*.deb" >/dev/null || wanted+=("$package")
  done
  [ "${#wanted[@]}" = 0 ] && return 0
  fetch=$(mktemp -d "$sng_debs/download.XXXXXX")
  # Lists older than the archive name .debs it no longer has: read them anew
  # once, where that is allowed.
  if ! (cd "$fetch" && apt-get download "${wanted[@]}") >"$fetch.log" 2>&1 &&
    ! { [ "$(id -u)" = 0 ] && apt-get update -q >>"$fetch.log" 2>&1 &&
      (cd "$fetch" && apt-get download "${wanted[@]}") >>"$fetch.log" 2>&1; }; then
    cat "$fetch.log"
    rm -rf "$fetch" "$fetch.log"
    return 1
  fi
  mv "$fetch"/*.deb "$sng_debs/"
  rm -rf "$fetch" "$fetch.log"
}

fetch_syslog_ng() {
  if [ ! -x "$sng_root/usr/sbin/syslog-ng" ]; then
    command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null ||
      skip_or_fail "syslog-ng is fetched with apt-get and dpkg-deb, which are missing"
    mkdir -p "$sng_debs" || skip_or_fail "cannot make $sng_debs"
    download syslog-ng-core || skip_or_fail "cannot download syslog-ng-core with apt-get"
    local core libraries
    core=$(compgen -G "$sng_debs/syslog-ng-core_*.deb" | tail -n 1)
    mapfile -t libraries < <(missing_libraries "$core")
    download "${libraries[@]}" || skip_or_fail "cannot download ${libraries[*]} with apt-get"
    local unpack deb
    unpack=$(mktemp -d "$sng_debs/root.XXXXXX")
    for deb in "$core" "${libraries[@]/#/$sng_debs/}"; do
      [ "$deb" = "$core" ] || deb=$(compgen -G "${deb}_*.deb" | tail -n 1)
      # Like dpkg -x, without the package's load generator.
      dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$unpack" --exclude='*loggen*' ||
        { rm -rf "$unpack"; skip_or_fail "cannot unpack $deb"; }
    done
    rm -rf "$sng_root"
    mv "$unpack" "$sng_root"
  fi
  local dir
  sng_libs=$sng_root/usr/lib/syslog-ng
  for dir in "$sng_root"/usr/lib/*-linux-gnu* "$sng_root"/lib/*-linux-gnu*; do
    [ -d "$dir" ] && sng_libs=$sng_libs:$dir
  done
  sng_modules=$(compgen -G "$sng_root/usr/lib/syslog-ng/[0-9]*.[0-9]*" | tail -n 1)
  sng_version=${sng_modules##*/}
  [ -n "$sng_version" ] || skip_or_fail "no syslog-ng modules in $sng_root"
}

# start_syslog_ng CONFIG: syslog-ng with the config lines given after its
# version line, its persist file, pid file and control socket in $work.
start_syslog_ng() {
  [ -n "$sng_version" ] || fetch_syslog_ng
  printf '@version: %s\n%s\n' "$sng_version" "$1" >"$work/syslog-ng.conf"
  rm -f /dev/log
  # A simple command, not a function, so that $! is the daemon itself.
  LD_LIBRARY_PATH=$sng_libs "$sng_root/usr/sbin/syslog-ng" --no-caps -F -f "$work/syslog-ng.conf" \
    --module-path="$sng_modules" -R "$work/syslog-ng.persist" -p "$work/syslog-ng.pid" \
    -c "$work/syslog-ng.ctl" </dev/null &
  daemon_pid=$!
  wait_for_daemon
}

# syslog_ng_stat NAME TYPE: a counter of syslog-ng's statistics (stats-level
# 1 or more), for the first item whose "SourceName;SourceId" is NAME.
syslog_ng_stat() {
  LD_LIBRARY_PATH=$sng_libs "$sng_root/usr/sbin/syslog-ng-ctl" stats -c "$work/syslog-ng.ctl" |
    awk -F ';' -v name="$1" -v type="$2" '$1 ";" $2 == name && $5 == type { print $6; exit }'
}
