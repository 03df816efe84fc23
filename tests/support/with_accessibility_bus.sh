#!/bin/sh
# Runs a command with an accessibility bus beside the session bus, and Qt's
# bridge to it switched on, so that accessibility events leave the program
# as they would with a screen reader listening. Run it inside
# dbus-run-session and an X server.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
status=$?
kill "$launcher"
wait "$launcher" 2>/dev/null
exit "$status"
