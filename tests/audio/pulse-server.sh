#!/usr/bin/env bash
# Starts or stops a private PulseAudio sound server for the audio tests.
#
#   pulse-server.sh start DIR   a server whose socket is DIR/native
#   pulse-server.sh stop DIR    stops it and removes DIR
#
# The server is the user's kind, not the system one: no configuration files,
# no D-Bus, anonymous clients on its socket, never exiting when idle. Tests
# reach it with PULSE_SERVER=unix:DIR/native and add their own null sinks,
# whose monitors are the inputs the window listens to. It runs as root in CI,
# which PulseAudio only warns about.
set -euo pipefail

action=${1:?start or stop}
dir=${2:?a folder for the server}

case "$action" in
  start)
    if [[ -f "$dir/pid" ]] && kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
      kill "$(cat "$dir/pid")" || true
    fi
    rm -rf "$dir"
    mkdir -p "$dir/runtime" "$dir/state" "$dir/home"
    chmod 700 "$dir/runtime"
    export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home"
    export PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state"
    unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS
    # setsid: the server outlives this script, which CTest waits for.
    setsid pulseaudio -n --system=no --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
      --disallow-module-loading=no --log-target=stderr --log-level=warning \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
      -L "module-null-sink sink_name=kvl_idle" \
      </dev/null >"$dir/server.log" 2>&1 &
    echo $! >"$dir/pid"
    for _ in $(seq 100); do
      if PULSE_SERVER="unix:$dir/native" pactl info >/dev/null 2>&1; then
        echo "PulseAudio is running at unix:$dir/native (pid $(cat "$dir/pid"))"
        exit 0
      fi
      if ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then break; fi
      sleep 0.1
    done
    echo "PulseAudio did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
    ;;
  stop)
    if [[ -f "$dir/pid" ]]; then
      pid=$(cat "$dir/pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
