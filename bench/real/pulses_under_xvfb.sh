#!/usr/bin/env bash
# The real program's CPU on the advisor's welcome and on the image and music studios, at rest and
# with a job running, under Xvfb against the stand-in (an xtrace log between them counts the
# images sent to the X server). A small proxy in front of the stand-in keeps the jobs running.
#   bench/real/pulses_under_xvfb.sh PROGRAM STANDIN [RUNS]
# PROGRAM must be built against http://127.0.0.1:$PORT/api/admin. Settings from the environment
# (defaults in brackets): PORT [18084] (the stand-in listens on PORT+1)  DISPLAY_NUM [84]
# (xtrace's proxy on DISPLAY_NUM+1)  STEPS [welcome,image,music]  WINDOW [10]: seconds counted
# per page  NO_XTRACE [unset]: the program talks to Xvfb directly  KEEP [unset]: keep the logs
# IMAGE_AT, MUSIC_AT: the sidebar entries; IMAGE_PROMPT_AT, MUSIC_PROMPT_AT: the prompt fields
# (window coordinates of the 1280x800 window)  PERF or STRACE [unset]: a page's name ("music
# running"): that page's window is sampled by `perf record` or traced by `strace` (in the logs)
set -euo pipefail

program=$(realpath "$1")
standin=$(realpath "$2")
runs=${3:-3}
port=${PORT:-18084}
upstream=$((port + 1))
dnum=${DISPLAY_NUM:-84}
fake=$((dnum + 1))
here=$(dirname "$(realpath "$0")")

for ((run = 1; run <= runs; ++run)); do
  work=$(mktemp -d)
  pids=()
  xtrace=""
  stop_all() {
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do kill "${pids[i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [[ -n "${xtrace:-}" ]] && rm -f "/tmp/.X11-unix/X$fake"
    xtrace=""
  }
  trap stop_all EXIT

  "$standin" --port "$upstream" >"$work/standin.log" 2>&1 &
  pids+=($!)
  python3 "$here/pulses_under_xvfb.py" proxy "$port" "$upstream" >"$work/proxy.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$upstream") 2>/dev/null && break; sleep 0.1; done
  for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

  Xvfb ":$dnum" -screen 0 1440x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do [[ -S /tmp/.X11-unix/X$dnum ]] && break; sleep 0.1; done
  shown=":$dnum"
  if [[ -z "${NO_XTRACE:-}" ]]; then
    if [[ -e /tmp/.X11-unix/X$fake ]]; then
      echo "display :$fake is taken" >&2
      exit 1
    fi
    xtrace -d ":$dnum" -D ":$fake" -n -s -b -m 4 --monotonic-timestamps -o "$work/x.log" \
      >"$work/xtrace.out" 2>&1 &
    xtrace=$!
    pids+=($xtrace)
    for _ in $(seq 1 100); do [[ -S /tmp/.X11-unix/X$fake ]] && break; sleep 0.1; done
    shown=":$fake"
  fi

  mkdir -p "$work/data" "$work/config" "$work/cache" "$work/runtime"
  chmod 700 "$work/runtime"
  XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$shown" CTRL_DISPLAY=":$dnum" WORK=$work \
    WINDOW=${WINDOW:-10} STEPS=${STEPS:-welcome,image,music} \
    IMAGE_AT=${IMAGE_AT:-100,479} MUSIC_AT=${MUSIC_AT:-100,565} \
    IMAGE_PROMPT_AT=${IMAGE_PROMPT_AT:-600,694} MUSIC_PROMPT_AT=${MUSIC_PROMPT_AT:-600,700} \
    dbus-run-session -- bash -c '
      echo -n "$(head -c 16 /dev/urandom | od -An -tx1 | tr -d " \n")" |
        gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
      keyring=$!
      sleep 0.5
      "$0" >"$WORK/program.log" 2>&1 &
      app=$!
      python3 "$1" drive "$app" || status=$?
      kill $app 2>/dev/null; wait $app 2>/dev/null
      kill $keyring 2>/dev/null
      exit ${status:-0}
    ' "$program" "$here/pulses_under_xvfb.py"
  if [[ -z "${NO_XTRACE:-}" ]]; then
    for _ in $(seq 1 100); do kill -0 $xtrace 2>/dev/null || break; sleep 0.1; done
  fi
  stop_all
  trap - EXIT
  python3 "$here/pulses_under_xvfb.py" report "$work" "$run"
  if [[ -n "${KEEP:-}" ]]; then echo "logs: $work"; else rm -rf "$work"; fi
done
