#!/bin/sh
# Keeps one JACK server with the dummy driver for a test and stops it cleanly
# when the test is done with it, however the test ended. A machine holds only
# eight JACK servers, and jackd gives back the slot of a server that was
# killed only when a server of the same name starts: a killed server is
# therefore started once more and stopped, and its files in /dev/shm go.
#
#   jackd-guard.sh NAME LOG          until standard input ends (the starter
#                                    closed it, or ended in any way)
#   jackd-guard.sh NAME LOG WATCH    until process WATCH ends, or SIGTERM
#
# The server's PID is the first line on standard output, which stays open
# until the server has stopped and everything is cleaned up, the log too.
# Should the guard itself be killed, its server gets SIGTERM from the kernel
# (the parent-death signal) and so still ends cleanly.
set -u
name=$1
log=$2
watch=${3:-}

running() { [ -r "/proc/$1/stat" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]; }
# setpriv and sh exec, so $server is jackd's PID. A guard that died before
# setpriv set the signal is no longer the parent: then no server starts.
serve() {
  setpriv --pdeathsig TERM sh -c '[ "$PPID" = "$1" ] || exit 1; shift; exec "$@"' sh "$$" \
    jackd -n "$name" --no-realtime -S -d dummy -r 44100 -p 256 </dev/null >>"$log" 2>&1 &
  server=$!
}
# SIGTERM, then up to 30 s (a busy machine is slow to stop clients), then
# SIGKILL; true when the server stopped by itself.
stop() {
  kill -TERM "$1" 2>/dev/null
  i=0
  while running "$1" && [ $i -lt 300 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  stopped=0
  running "$1" || stopped=1
  [ $stopped = 1 ] || kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  status=$?
  # A server that ended on a signal other than SIGTERM (SIGKILL, a crash)
  # keeps its slot; one that could not start has none.
  [ $stopped = 1 ] && { [ $status -le 128 ] || [ $status -gt 192 ] || [ $status = 143 ]; }
}

stopping=0
trap 'stopping=1' TERM INT HUP
serve
echo "$server"
if [ -n "$watch" ]; then
  while [ $stopping = 0 ] && kill -0 "$watch" 2>/dev/null; do sleep 0.5; done
else
  while read -r _; do :; done
fi

if ! stop "$server"; then
  serve
  jack_wait -s "$name" -w -t 10 >/dev/null 2>&1
  stop "$server"
fi
# Sockets and semaphores of a server or client that did not close.
for f in /dev/shm/*_"$name"_*; do
  [ -e "$f" ] && rm -f "$f"
done
rm -f "$log"
exit 0
