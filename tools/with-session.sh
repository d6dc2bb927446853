#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring, without
# DISPLAY (a keyring prompt would block) and with Qt on its offscreen platform. Each run
# has data, runtime and settings folders of its own: nothing it does writes the user's
# Qt settings (~/.config/QtProject.conf) or waits on their lock.
set -euo pipefail
export XDG_DATA_HOME="$(mktemp -d)"
export XDG_RUNTIME_DIR="$(mktemp -d)"
export XDG_CONFIG_HOME="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
trap 'rm -rf "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"' EXIT
# The keyring daemon returns before it owns the secret-service name, and it does not
# always end with the bus: wait (5 s at most) until it serves, note its pid, and end it
# after the command.
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS dbus-run-session -- sh -c '
  printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  pid=""
  i=0
  while [ "$i" -lt 250 ]; do
    pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
            string:org.freedesktop.secrets 2>/dev/null | awk "{print \$2}") || pid=""
    [ -n "$pid" ] && break
    sleep 0.02
    i=$((i + 1))
  done
  [ -n "$pid" ] || echo "with-session.sh: the keyring daemon did not start" >&2
  rc=0
  "$@" || rc=$?
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  exit "$rc"' sh "$@"
