#!/usr/bin/env bash
# Streams a long answer from the stand-in into the real program under Xvfb and prints the
# program's CPU per chunk and the images it sends to the X server (an xtrace log between them).
#   bench/real/stream_under_xvfb.sh PROGRAM STANDIN [RUNS]
# PROGRAM must be built against http://127.0.0.1:$PORT/api/admin; STANDIN needs --answer-bytes,
# --chunk-bytes and --chunk-rate. Settings from the environment (defaults in brackets):
#   PORT [18082]  DISPLAY_NUM [82] (xtrace's proxy on DISPLAY_NUM+1)  ANSWER_BYTES [100000]
#   CHUNK_BYTES [100]  CHUNK_RATE [66]  WINDOW_START [2] and WINDOW [10]: seconds after the
#   question is sent over which CPU and images are counted (inside the stream)  KEEP [unset]: keep
#   the logs of each run
set -euo pipefail

program=$(realpath "$1")
standin=$(realpath "$2")
runs=${3:-3}
port=${PORT:-18082}
dnum=${DISPLAY_NUM:-82}
fake=$((dnum + 1))
answer_bytes=${ANSWER_BYTES:-100000}
chunk_bytes=${CHUNK_BYTES:-100}
chunk_rate=${CHUNK_RATE:-66}
window_start=${WINDOW_START:-2}
window=${WINDOW:-10}
here=$(dirname "$(realpath "$0")")

for ((run = 1; run <= runs; ++run)); do
  work=$(mktemp -d)
  pids=()
  stop_all() {
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
  }
  trap stop_all EXIT

  "$standin" --port "$port" --answer-bytes "$answer_bytes" --chunk-bytes "$chunk_bytes" \
    --chunk-rate "$chunk_rate" >"$work/standin.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

  Xvfb ":$dnum" -screen 0 1440x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  pids+=($xvfb)
  for _ in $(seq 1 100); do [[ -S /tmp/.X11-unix/X$dnum ]] && break; sleep 0.1; done
  if [[ -e /tmp/.X11-unix/X$fake ]]; then
    echo "display :$fake is taken" >&2
    exit 1
  fi
  xtrace -d ":$dnum" -D ":$fake" -n -s -b -m 4 --monotonic-timestamps -o "$work/x.log" \
    >"$work/xtrace.out" 2>&1 &
  xtrace=$!
  pids+=($xtrace)
  for _ in $(seq 1 100); do [[ -S /tmp/.X11-unix/X$fake ]] && break; sleep 0.1; done

  # A private session bus with a throw-away, unlocked keyring, as scripts/run does.
  mkdir -p "$work/data" "$work/config" "$work/cache" "$work/runtime"
  chmod 700 "$work/runtime"
  XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    XDG_RUNTIME_DIR="$work/runtime" DISPLAY=":$fake" CTRL_DISPLAY=":$dnum" XVFB_PID=$xvfb \
    WINDOW_START=$window_start WINDOW=$window WORK=$work \
    STREAM_SECONDS=$((answer_bytes / chunk_bytes / chunk_rate + 1)) \
    dbus-run-session -- bash -c '
      echo -n "$(head -c 16 /dev/urandom | od -An -tx1 | tr -d " \n")" |
        gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
      keyring=$!
      sleep 0.5
      "$0" >"$WORK/program.log" 2>&1 &
      app=$!
      echo $app >"$WORK/program.pid"
      python3 "$1" drive "$app" || status=$?
      kill $app 2>/dev/null; wait $app 2>/dev/null
      kill $keyring 2>/dev/null
      exit ${status:-0}
    ' "$program" "$here/stream_under_xvfb.py"
  # xtrace ends once the program's connections close, flushing its log.
  for _ in $(seq 1 100); do kill -0 $xtrace 2>/dev/null || break; sleep 0.1; done
  stop_all
  rm -f "/tmp/.X11-unix/X$fake"
  trap - EXIT
  python3 "$here/stream_under_xvfb.py" report "$work" "$run" "$chunk_rate"
  if [[ -n "${KEEP:-}" ]]; then echo "logs: $work"; else rm -rf "$work"; fi
done
