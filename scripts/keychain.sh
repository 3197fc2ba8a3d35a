# Sourced by run.sh: keychain_start DIR makes sure a secret service answers
# on the session bus. When none does, it starts a session bus of the run's
# own and a keyring daemon whose files are in DIR (owner-only), unlocked
# with a random password of its own kept there; it exports
# DBUS_SESSION_BUS_ADDRESS and sets KEYRING_PIDS to what it started, for
# the caller to stop. A keychain that runs already is used as it is.
# The run's bus starts no service on demand: should the run's keyring
# daemon die, no other daemon (on the person's own keyring folder) takes
# its place, and the program finds the keychain gone and says so in its log.
KEYRING_PIDS=""

secret_service_runs() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
}

keychain_start() {
  local dir=$1 bus
  secret_service_runs && return 0
  mkdir -p "$dir"
  chmod 700 "$dir"
  # A session bus like the usual one, without its service folders (only
  # the person's own user may connect, as on the usual one).
  (umask 077 && cat >"$dir/bus.conf") <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  bus=$(dbus-daemon --config-file="$dir/bus.conf" --fork --print-address=1 --print-pid=1) || return 0
  export DBUS_SESSION_BUS_ADDRESS="${bus%%$'\n'*}"
  KEYRING_PIDS="${bus##*$'\n'}"
  if [ ! -s "$dir/unlock" ]; then
    (umask 077 && head -c 24 /dev/urandom | base64 >"$dir/unlock")
  fi
  # The keyrings go to $XDG_DATA_HOME/keyrings: here, not the person's own.
  (umask 077 && XDG_DATA_HOME="$dir" exec gnome-keyring-daemon --foreground --unlock --components=secrets \
    --control-directory="$dir/control" <"$dir/unlock" >"$dir/keyring.log" 2>&1) &
  KEYRING_PIDS="$! $KEYRING_PIDS"
  for _ in $(seq 100); do
    secret_service_runs && return 0
    sleep 0.1
  done
  echo "No keychain started (see $dir/keyring.log): passwords must be typed."
}
