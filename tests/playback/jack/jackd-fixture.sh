#!/bin/sh
# Starts or stops the JACK server with the dummy driver that the tests share.
# It runs under jackd-guard.sh, which stops it cleanly on the fixture's stop
# and also when ctest ends without one (killed, interrupted). The guard has a
# session of its own, so a runner that kills ctest's process group (a
# timeout) leaves it to do so.
#   jackd-fixture.sh start NAME PIDFILE GUARD
#   jackd-fixture.sh stop PIDFILE
set -u
# A process that ended stays a zombie until it is waited for.
running() { [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]; }
# Whether process $1 runs and its command line holds $2: a PID file of an
# interrupted run may name a process that has since taken the number.
runs() { running "$1" && tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -qF -- "$2"; }
# SIGTERM to $1, then up to $2 tenths of a second until it has ended.
end() {
  kill -TERM "$1" 2>/dev/null
  i=0
  while running "$1" && [ $i -lt "$2" ]; do
    sleep 0.1
    i=$((i + 1))
  done
}
# Stops the guard named in the PID file and waits until it has cleaned up.
stop_guard() {
  [ -f "$1" ] || return 0
  old=$(cat "$1")
  runs "$old" " $1.log " && end "$old" 900
  rm -f "$1" "$1.server"
}
case "$1" in
  start)
    name=$2
    pidfile=$3
    guard=$4
    # The guard of an interrupted run would hold the name, and so would a
    # server that outlived its guard.
    left=$(head -n 1 "$pidfile.server" 2>/dev/null)
    stop_guard "$pidfile"
    if [ -n "$left" ] && runs "$left" "jackd -n $name "; then
      end "$left" 300
      # Its slot comes back with the next start of the name, below.
      running "$left" && kill -KILL "$left"
    fi
    # No shared stdout: ctest would wait for the server to close it. A busy
    # machine is slow to start a server, and a jackd that ends at once (a
    # machine holds only so many servers) is started again until the time is up.
    deadline=$(($(date +%s) + 60))
    while :; do
      : >"$pidfile.log"
      # Watching ctest, this script's parent. setsid execs here (a background
      # job is no group leader), so $! is the guard.
      setsid sh "$guard" "$name" "$pidfile.log" "$PPID" </dev/null >"$pidfile.server" 2>>"$pidfile.log" &
      echo $! >"$pidfile"
      # The guard's first line is the server's PID.
      i=0
      while [ ! -s "$pidfile.server" ] && [ $i -lt 100 ]; do
        sleep 0.1
        i=$((i + 1))
      done
      server=$(head -n 1 "$pidfile.server")
      while [ -n "$server" ] && running "$server" && [ "$(date +%s)" -lt "$deadline" ]; do
        jack_wait -s "$name" -w -t 2 >/dev/null 2>&1 && exit 0
      done
      if [ "$(date +%s)" -ge "$deadline" ]; then
        echo "the JACK server $name did not take clients within 60 s; jackd said:"
        cat "$pidfile.log"
        stop_guard "$pidfile"
        exit 1
      fi
      stop_guard "$pidfile"
      sleep 0.5
    done
    ;;
  stop)
    stop_guard "$2"
    rm -f "$2.log"
    ;;
  *)
    echo "usage: $0 start NAME PIDFILE GUARD | stop PIDFILE" >&2
    exit 2
    ;;
esac
