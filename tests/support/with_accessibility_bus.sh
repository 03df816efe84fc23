#!/bin/sh
# Runs a command in an X server of its own, with an accessibility bus beside
# the session bus and Qt's bridge to it switched on, so that accessibility
# events leave the program as they would with a screen reader listening.
# Run it inside dbus-run-session. The X server picks a free display itself
# (-displayfd), so that tests starting servers at the same time never race
# for one.
set -u
# A runtime directory of its own: without one the accessibility bus's
# socket is named after the display alone, in the home directory, where a
# test that had the same display number before could remove it.
XDG_RUNTIME_DIR=$(mktemp -d) || exit 1
export XDG_RUNTIME_DIR
pipe=$(mktemp -u) && mkfifo "$pipe" || exit 1
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$pipe" >/dev/null 2>&1 &
server=$!
read -r display <"$pipe"
rm -f "$pipe"
if [ -z "$display" ]; then
  echo "with_accessibility_bus.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
# Qt asks for the accessibility bus once, as a program starts: the test
# starts once the launcher gives out its address (a minute at most).
tries=0
until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ "$tries" -ge 600 ]; then
    echo "with_accessibility_bus.sh: the accessibility bus did not start" >&2
    kill "$launcher" "$server"
    rm -rf "$XDG_RUNTIME_DIR"
    exit 1
  fi
  sleep 0.1
done
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
status=$?
# The launcher goes before its X server: one still running when another
# test's server takes the same display number would change that server's
# accessibility bus as it leaves.
kill "$launcher"
wait "$launcher" 2>/dev/null
kill "$server"
wait "$server" 2>/dev/null
rm -rf "$XDG_RUNTIME_DIR"
exit "$status"
