#!/bin/sh
# Runs a test program on a virtual X screen under a small window manager
# that frames every window with a border and a title bar.
set -eu
[ "${1:-}" = "--inside" ] || exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inside "$@"
shift
rc_file=$(mktemp)
trap 'rm -f "$rc_file"' EXIT
# Xvfb has only its built-in fonts.
printf 'TitleFont "fixed"\nResizeFont "fixed"\nMenuFont "fixed"\nIconFont "fixed"\nIconManagerFont "fixed"\nRandomPlacement\nNoGrabServer\n' >"$rc_file"
twm -f "$rc_file" >/dev/null 2>&1 &
wm=$!
# The keyboard library of the X connection copies the server's keymap names
# with strndup past their ends; it is not built with the sanitizer, so its
# reads are not this test's to check.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
  export ASAN_OPTIONS
fi
status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
kill "$wm" 2>/dev/null || true
exit "$status"
