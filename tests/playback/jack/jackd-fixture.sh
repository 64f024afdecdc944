#!/bin/sh
# Starts or stops a private JACK server with the dummy driver for the tests.
#   jackd-fixture.sh start NAME PIDFILE
#   jackd-fixture.sh stop PIDFILE
set -u
# A server that ended stays a zombie of this shell until it is waited for.
running() { [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]; }
case "$1" in
  start)
    name=$2
    pidfile=$3
    # Leftovers of an interrupted run would hold the name.
    if [ -f "$pidfile" ]; then kill "$(cat "$pidfile")" 2>/dev/null; rm -f "$pidfile"; fi
    # No shared stdout: ctest would wait for the server to close it. A busy
    # machine is slow to start a server, and a jackd that ends at once (a
    # machine holds only so many servers) is started again until the time is up.
    deadline=$(($(date +%s) + 60))
    while :; do
      jackd -n "$name" --no-realtime -S -d dummy -r 44100 -p 256 </dev/null >"$pidfile.log" 2>&1 &
      echo $! >"$pidfile"
      while running "$(cat "$pidfile")" && [ "$(date +%s)" -lt "$deadline" ]; do
        jack_wait -s "$name" -w -t 2 >/dev/null 2>&1 && exit 0
      done
      if [ "$(date +%s)" -ge "$deadline" ]; then
        echo "the JACK server $name did not take clients within 60 s; jackd said:"
        cat "$pidfile.log"
        kill "$(cat "$pidfile")" 2>/dev/null
        rm -f "$pidfile"
        exit 1
      fi
      sleep 0.5
    done
    ;;
  stop)
    pidfile=$2
    [ -f "$pidfile" ] || exit 0
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    kill -9 "$pid" 2>/dev/null
    rm -f "$pidfile" "$pidfile.log"
    ;;
  *)
    echo "usage: $0 start NAME PIDFILE | stop PIDFILE" >&2
    exit 2
    ;;
esac
