#!/usr/bin/env bash
# Checks that the ports run.sh's simulators listen on are free, so that QEL
# does not start against another simulator that holds one of them. Each
# taken port is named with what holds it, when ss can tell.
#   scripts/ports-free.sh WHAT PORT [WHAT PORT ...]
# Exit 0 when every port is free, 1 otherwise.
set -uo pipefail
whats=() ports=()
while (($# >= 2)); do
  whats+=("$1") ports+=("$2")
  shift 2
done
# The simulators bind 127.0.0.1 with SO_REUSEADDR; a trial bind the same way
# fails exactly when theirs would. One line a port: "free", "taken" or why not.
mapfile -t results < <(python3 -c '
import errno, socket, sys
for arg in sys.argv[1:]:
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind(("127.0.0.1", int(arg)))
        print("free")
    except OSError as e:
        print("taken" if e.errno == errno.EADDRINUSE else e.strerror)
    except (OverflowError, ValueError) as e:
        print(e)
    s.close()
' "${ports[@]}")
status=0
for i in "${!ports[@]}"; do
  port=${ports[$i]} what=${whats[$i]} result=${results[$i]:-no answer from python3}
  case $result in
    free) continue ;;
    taken)
      holder=""
      if command -v ss >/dev/null 2>&1; then
        holder=$(ss -Hltnp "sport = :$port" 2>/dev/null |
          sed -n 's/.*users:(("\([^"]*\)",pid=\([0-9]*\).*/\1 (process \2)/p' | head -n 1)
      fi
      echo "Port $port ($what) is taken${holder:+ by $holder}." >&2 ;;
    *) echo "Port $port ($what) cannot be used: $result" >&2 ;;
  esac
  status=1
done
exit "$status"
