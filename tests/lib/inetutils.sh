# Sourced by the end-to-end tests after private_daemon.sh: a real inetutils
# syslogd (GNU inetutils' BSD-style daemon) of the test's own on the private
# /dev/log. Its Debian package conflicts with rsyslog's, so it is never
# installed: inetutils-syslogd is fetched with apt-get download into a cache
# folder (SYSLOG_BURST_INETUTILS_DEBS, else build-debs/inetutils in the
# working folder, as the fixture capture has it), unpacked there with dpkg
# -x and run from there. It needs nothing but the C library. A second run
# finds it and downloads nothing.
#
# Provided: start_inetutils LOG. stop_daemon and kill_daemon of
# private_daemon.sh stop it.

inet_debs=${SYSLOG_BURST_INETUTILS_DEBS:-$PWD/build-debs/inetutils}
inet_root=$inet_debs/root

fetch_inetutils() {
  [ -x "$inet_root/usr/sbin/syslogd" ] && return 0
  command -v apt-get >/dev/null && command -v dpkg >/dev/null ||
    skip_or_fail "inetutils syslogd is fetched with apt-get and dpkg, which are missing"
  mkdir -p "$inet_debs" || skip_or_fail "cannot make $inet_debs"
  local deb fetch unpack
  if ! compgen -G "$inet_debs/inetutils-syslogd_*.deb" >/dev/null; then
    fetch=$(mktemp -d "$inet_debs/download.XXXXXX")
    # Lists older than the archive name a .deb it no longer has: read them
    # anew once, where that is allowed.
    if ! (cd "$fetch" && apt-get download inetutils-syslogd) >"$fetch.log" 2>&1 &&
      ! { [ "$(id -u)" = 0 ] && apt-get update -q >>"$fetch.log" 2>&1 &&
        (cd "$fetch" && apt-get download inetutils-syslogd) >>"$fetch.log" 2>&1; }; then
      cat "$fetch.log"
      rm -rf "$fetch" "$fetch.log"
      skip_or_fail "cannot download inetutils-syslogd with apt-get"
    fi
    mv "$fetch"/*.deb "$inet_debs/"
    rm -rf "$fetch" "$fetch.log"
  fi
  deb=$(compgen -G "$inet_debs/inetutils-syslogd_*.deb" | tail -n 1)
  unpack=$(mktemp -d "$inet_debs/root.XXXXXX")
  dpkg -x "$deb" "$unpack" || { rm -rf "$unpack"; skip_or_fail "cannot unpack $deb"; }
  rm -rf "$inet_root"
  mv "$unpack" "$inet_root"
}

# start_inetutils LOG: syslogd writing every message to LOG, in the
# foreground, without the kernel's log or forwarding, without mark lines (its
# standard output, which says only how to turn debugging on, discarded).
start_inetutils() {
  fetch_inetutils
  mkdir -p "$work/syslog.d"
  printf '*.*\t%s\n' "$1" >"$work/syslog.conf"
  rm -f /dev/log
  "$inet_root/usr/sbin/syslogd" -n --no-klog --no-forward -m 0 -f "$work/syslog.conf" \
    -D "$work/syslog.d" -P "$work/syslogd.pid" -p /dev/log </dev/null >/dev/null &
  daemon_pid=$!
  wait_for_daemon
}
