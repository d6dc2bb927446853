#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring, without
# DISPLAY (a keyring prompt would block) and with Qt on its offscreen platform.
set -euo pipefail
export XDG_DATA_HOME="$(mktemp -d)"
export XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
trap 'rm -rf "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"' EXIT
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS dbus-run-session -- sh -c \
  'printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh "$@"
