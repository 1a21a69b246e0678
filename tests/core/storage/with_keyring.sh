#!/bin/sh
# Runs a test against a real Secret Service: a private session bus and gnome-keyring-daemon,
# with HOME and the XDG folders in a scratch folder that is removed at the end (the keyring files
# live there). The variables are set before the bus starts so a daemon the bus activates on its
# own uses the scratch folders too.
#
#   with_keyring.sh TEST...         an unlocked "login" keyring, started before the test
#   with_keyring.sh --bare TEST...  a first-run machine: the daemon is only activatable, there is
#                                   no keyring yet and no display for its prompts
set -eu
mode=unlocked
if [ "${1:-}" = "--bare" ]; then
  mode=bare
  shift
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/taliro-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
       XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_KEYRING_CONTROL
export TALIRO_KEYRING_SCRATCH="$scratch" TALIRO_KEYRING_MODE="$mode"
status=0
if [ "$mode" = bare ]; then
  # The bus hands its environment to what it activates: without a display the keyring's
  # prompter cannot show, as on a remote desktop or in a container. The test itself keeps the
  # display it was given (xvfb-run), if any.
  env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- \
    env ${DISPLAY:+DISPLAY="$DISPLAY"} "$@" || status=$?
  exit $status
fi
dbus-run-session -- sh -c '
  printf %s taliro-test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
  daemon=$!
  # Wait (at most ~10 s) until the daemon owns the Secret Service name on this bus.
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then echo "keyring daemon did not start" >&2; kill "$daemon"; exit 1; fi
    sleep 0.1
  done
  status=0
  "$@" || status=$?
  kill "$daemon" 2>/dev/null || true
  wait "$daemon" 2>/dev/null || true
  exit $status' sh "$@" || status=$?
exit $status
