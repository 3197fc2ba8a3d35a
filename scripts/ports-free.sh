#!/usr/bin/env bash
# Checks that the ports run.sh's simulators listen on are free, so that QEL
# does not start against another simulator that holds one of them. Each
# taken port is named with what holds it, when ss can tell.
#   scripts/ports-free.sh WHAT PORT [WHAT PORT ...]
# Exit 0 when every port is free, 1 otherwise.
set -uo pipefail
status=0
while (($# >= 2)); do
  what=$1 port=$2
  shift 2
  # The simulators bind 127.0.0.1 with SO_REUSEADDR; a trial bind the same
  # way fails exactly when theirs would.
  why=$(python3 -c '
import errno, socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError as e:
    print(e.strerror)
    sys.exit(1 if e.errno == errno.EADDRINUSE else 2)
except (OverflowError, ValueError) as e:
    print(e)
    sys.exit(2)
' "$port")
  rc=$?
  if ((rc == 1)); then
    holder=""
    if command -v ss >/dev/null 2>&1; then
      holder=$(ss -Hltnp "sport = :$port" 2>/dev/null |
        sed -n 's/.*users:(("\([^"]*\)",pid=\([0-9]*\).*/\1 (process \2)/p' | head -n 1)
    fi
    echo "Port $port ($what) is taken${holder:+ by $holder}." >&2
    status=1
  elif ((rc != 0)); then
    echo "Port $port ($what) cannot be used: $why" >&2
    status=1
  fi
done
exit "$status"
