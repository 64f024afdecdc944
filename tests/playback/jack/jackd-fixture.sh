#!/bin/sh
# Starts or stops a private JACK server with the dummy driver for the tests.
#   jackd-fixture.sh start NAME PIDFILE
#   jackd-fixture.sh stop PIDFILE
set -u
case "$1" in
  start)
    name=$2
    pidfile=$3
    # Leftovers of an interrupted run would hold the name.
    if [ -f "$pidfile" ]; then kill "$(cat "$pidfile")" 2>/dev/null; rm -f "$pidfile"; fi
    # No shared stdout: ctest would wait for the server to close it.
    jackd -n "$name" --no-realtime -S -d dummy -r 44100 -p 256 </dev/null >"$pidfile.log" 2>&1 &
    echo $! >"$pidfile"
    if ! jack_wait -s "$name" -w -t 10 >/dev/null; then
      cat "$pidfile.log"
      kill "$(cat "$pidfile")" 2>/dev/null
      rm -f "$pidfile"
      exit 1
    fi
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
