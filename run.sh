#!/usr/bin/env bash
# Installs what is missing, builds QEL, lays out a program folder (run/, or
# RUN_DIR) with sample site settings that point at this machine, starts the
# gateway simulator with the sample login and trading day, and starts QEL
# there. Arguments go to QEL (for example: ./run.sh demo2).
# QUOTES=board takes quotes from the quote simulator through QEL's own quote
# links ([Params] PLAV off, [Quotations] EnQuotations on) and from the
# multicast generator's stock and futures records on 127.0.0.1; QUOTES=feed from
# the feed ([Params] PLAV on, EnQuotations off). Unset: the program folder's
# settings as they are. The feed service (tools/feedsim) runs either way, on
# the bus server vynsim ([Params] PLAVPort, PlavBK) and on a mosquitto broker
# ([Params] DORQPort, DORQBK over its Solace transport).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
# The same build folder and options as test.sh, so neither rebuilds the other's work.
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/qel-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target QEL qelsound qelweb regsvr gwsim quotesim mcastgen PLAVAPI PLAVAPISol DORQBK PlavBK \
  vynsim feedsim casim

RUN_DIR=$(realpath -m "${RUN_DIR:-run}")
mkdir -p "$RUN_DIR"
# One QEL per program folder: a second start would end at once without a word.
for exe in /proc/[0-9]*/exe; do
  target=$(readlink "$exe" 2>/dev/null) || continue
  if [ "${target% (deleted)}" = "$RUN_DIR/QEL" ]; then
    echo "QEL already runs from $RUN_DIR (process ${exe//[!0-9]/})."
    exit 1
  fi
done
cp "$BUILD_DIR/app/QEL" "$RUN_DIR/QEL.new" && mv -f "$RUN_DIR/QEL.new" "$RUN_DIR/QEL"
# The registration tool that start-up runs for the quote controls.
cp "$BUILD_DIR/tools/regsvr/regsvr" "$RUN_DIR/regsvr.new" && mv -f "$RUN_DIR/regsvr.new" "$RUN_DIR/regsvr"
# The sound module, loaded beside the program when the first sound plays.
cp "$BUILD_DIR/app/libqelsound.so" "$RUN_DIR/libqelsound.so.new" && mv -f "$RUN_DIR/libqelsound.so.new" "$RUN_DIR/libqelsound.so"
# The web module, loaded beside the program with the first web page.
cp "$BUILD_DIR/app/libqelweb.so" "$RUN_DIR/libqelweb.so.new" && mv -f "$RUN_DIR/libqelweb.so.new" "$RUN_DIR/libqelweb.so"
# The feed libraries and their bus libraries under the names start-up
# checks; each finds its bus library beside it (the soname it asks for is a
# link to the component file).
install_lib() {
  cp "$1" "$RUN_DIR/$2.new" && mv -f "$RUN_DIR/$2.new" "$RUN_DIR/$2"
}
install_lib "$BUILD_DIR/bus/libvynapips.so" vynapips.dll
install_lib "$BUILD_DIR/bus/libvynapiSol.so" libvynapiSol.so
install_lib "$BUILD_DIR/feed/libPLAVAPI.so" PLAVAPI.dll
install_lib "$BUILD_DIR/feed/libPLAVAPISol.so" PLAVAPISol.dll
ln -sfn vynapips.dll "$RUN_DIR/libvynapips.so"
# The quote controls under their component names, beside the feed libraries
# they load (again through links under the names they ask for); start-up
# registers them from here.
install_lib "$BUILD_DIR/quotectl/libDORQBK.so" DORQBK.ocx
install_lib "$BUILD_DIR/quotectl/libPlavBK.so" PlavBK.ocx
ln -sfn PLAVAPI.dll "$RUN_DIR/libPLAVAPI.so"
ln -sfn PLAVAPISol.dll "$RUN_DIR/libPLAVAPISol.so"
# The sample settings are copied once; edit the copies in the program folder.
for f in QELGlobals.ini QEL.ini; do
  [ -e "$RUN_DIR/$f" ] || cp "scripts/sample/$f" "$RUN_DIR/$f"
done
# The quick-trade windows' sample product list, with the day's contract months.
./scripts/sample-lists.sh "$RUN_DIR" "$BUILD_DIR/tools/gwsim/gwsim"

# Sets KEY of [SECTION] in an ini file (a missing section or key is added);
# with "keep", a key that is there stays as it is.
ini_set() {
  python3 - "$@" <<'PY'
import sys
path, section, key, value = sys.argv[1:5]
keep = len(sys.argv) > 5 and sys.argv[5] == "keep"
text = open(path, "rb").read().decode("latin-1")
eol = "\r\n" if "\r\n" in text else "\n"
lines = text.splitlines()
out, inside, done = [], False, False
for line in lines:
    s = line.strip()
    if s.startswith("[") and s.endswith("]"):
        if inside and not done:
            out.append(key + "=" + value)
            done = True
        inside = s[1:-1].lower() == section.lower()
    elif inside and not done and s.split("=", 1)[0].strip().lower() == key.lower():
        done = True
        if not keep:
            line = key + "=" + value
    out.append(line)
if not done:
    if not inside:
        out.append("[" + section + "]")
    out.append(key + "=" + value)
open(path, "wb").write((eol.join(out) + eol).encode("latin-1"))
PY
}
# The value of KEY of [SECTION] in an ini file, or the default given.
ini_get() {
  local v=""
  [ -e "$1" ] && v=$(python3 - "$@" <<'PY'
import sys
path, section, key = sys.argv[1:4]
inside = False
for line in open(path, "rb").read().decode("latin-1").splitlines():
    s = line.strip()
    if s.startswith("[") and s.endswith("]"):
        inside = s[1:-1].lower() == section.lower()
    elif inside and "=" in s and s.split("=", 1)[0].strip().lower() == key.lower():
        print(s.split("=", 1)[1].strip())
        break
PY
)
  echo "${v:-$4}"
}
G="$RUN_DIR/QELGlobals.ini"
# The sample customer's certificate (the ID of the sample login), made once
# with OpenSSL in run/certs/ (owner-only): "certsig.p12" with the PIN 1234
# for the certificate page (憑證設定), its certificate for the certificate
# server.
CERT_DIR="$RUN_DIR/certs"
mkdir -p "$CERT_DIR"
chmod 700 "$CERT_DIR"
if [ ! -s "$CERT_DIR/certsig.p12" ]; then
  (
    umask 077
    openssl req -x509 -nodes -newkey rsa:2048 -days 3650 -subj "/CN=A123456789/serialNumber=A123456789" \
      -keyout "$CERT_DIR/key.pem" -out "$CERT_DIR/cert.pem" 2>/dev/null
    openssl pkcs12 -export -inkey "$CERT_DIR/key.pem" -in "$CERT_DIR/cert.pem" -passout pass:1234 \
      -out "$CERT_DIR/certsig.p12"
  )
fi
# Derivative orders and the 233 are signed and verified (External on, the default): the
# certificate server casim answers on [Ekey] ip of QEL.ini (library mode,
# the sample's), and on the addresses of the other two signing modes.
CA_HOST=$(ini_get "$RUN_DIR/QEL.ini" Ekey ip 127.0.0.1:19930)
ini_set "$RUN_DIR/QEL.ini" Ekey ip "$CA_HOST" keep
CA_PORT=${CA_HOST##*:}
case "$CA_HOST" in
  127.0.0.1:[0-9]*) ;;
  *) echo "QEL.ini [Ekey] ip is $CA_HOST: the certificate server started here answers on 127.0.0.1:19930." >&2
     CA_PORT=19930 ;;
esac
# The e-key table finds a derivative account of its file by this branch:
# the sample futures account's.
ini_set "$G" Params FtrBranchId F02 keep
ini_set "$G" Params FSCAPIURL "http://127.0.0.1:$CA_PORT/fscapi/verify?" keep
ini_set "$G" Params DWQFSCAPIURL "http://127.0.0.1:$CA_PORT/dwq/verify" keep
ini_set "$G" Params DWQFSCAPILoginCheckURL "http://127.0.0.1:$CA_PORT/dwq/status" keep
case "${QUOTES:-}" in
  board)
    ini_set "$G" Params PLAV 0
    ini_set "$G" Quotations EnQuotations -1
    # A program folder older than the quote links gets them pointed here.
    for link in SktQuote:19920 FtrQuote:19921 ESktQuote:19922; do
      ini_set "$G" Quotations "${link%%:*}IP" 127.0.0.1 keep
      ini_set "$G" Quotations "${link%%:*}Port" "${link##*:}" keep
    done
    # The multicast receivers join their groups on the loopback interface.
    for key in srcv:MTC sip:239.255.58.87 sif:127.0.0.1 sport:5887 frcv:MTC fip:239.255.68.88 fif:127.0.0.1 fport:6888; do
      ini_set "$G" Quotations "${key%%:*}" "${key#*:}" keep
    done
    ;;
  feed)
    ini_set "$G" Params PLAV -1
    ini_set "$G" Quotations EnQuotations 0
    ;;
  "") ;;
  *)
    echo "QUOTES is board or feed, not $QUOTES." >&2
    exit 1
    ;;
esac

# The gateway simulator on the proxy port of the settings, answering the
# sample login (tools/gwsim/sample/) for as long as QEL runs, with the stock,
# futures and foreign-futures report streams on their ports of the settings:
# the orders it accepts come back there acknowledged and filled.
proxy_port() {
  local port
  port=$(sed -n "s/^$1=\([0-9][0-9]*\).*/\1/p" "$RUN_DIR/QELGlobals.ini" | head -n 1)
  echo "${port:-$2}"
}
GW_PORT=$(proxy_port PROXY900 900)
# The quote servers of QEL's own quote links ([Quotations]).
SKT_PORT=$(proxy_port SktQuotePort 19920)
FTRQ_PORT=$(proxy_port FtrQuotePort 19921)
ESKT_PORT=$(proxy_port ESktQuotePort 19922)
STK_PORT=$(proxy_port PROXY901 901)
FTR_PORT=$(proxy_port PROXY902 902)
EXFTR_PORT=$(proxy_port PROXY905 905)
# The feed: the bus server for PlavBK and the broker for DORQBK.
PLAV_PORT=$(proxy_port PLAVPort 8061)
DORQ_PORT=$(proxy_port DORQPort 55555)
# Another simulator on one of these ports would answer QEL in place of ours.
if ! ./scripts/ports-free.sh "gateway simulator, PROXY900" "$GW_PORT" "stock reports, PROXY901" "$STK_PORT" \
  "futures reports, PROXY902" "$FTR_PORT" "foreign futures reports, PROXY905" "$EXFTR_PORT" \
  "sequence-number server" 6501 "stock quotes, SktQuotePort" "$SKT_PORT" "futures quotes, FtrQuotePort" "$FTRQ_PORT" \
  "emerging-stock quotes, ESktQuotePort" "$ESKT_PORT" "feed bus server, PLAVPort" "$PLAV_PORT" \
  "feed broker, DORQPort" "$DORQ_PORT" "certificate server, [Ekey] ip of QEL.ini" "$CA_PORT"; then
  echo "Nothing started: stop what holds the port, or give PROXY900-PROXY905, the quote ports, PLAVPort and DORQPort other ports in $RUN_DIR/QELGlobals.ini ([Ekey] ip in $RUN_DIR/QEL.ini)." >&2
  exit 1
fi
printf 'streams %s %s %s\nserve %s\n' "$STK_PORT" "$FTR_PORT" "$EXFTR_PORT" "$PWD/tools/gwsim/sample" \
  >"$RUN_DIR/gwsim-scenario.txt"
# What starts from here on stops with the script, also when a later step
# fails before QEL runs.
GWSIM_PID="" SEQSIM_PID="" CASIM_PID="" QUOTESIM_PID="" MCAST_PIDS="" FEED_PIDS="" KEYRING_PIDS=""
# shellcheck disable=SC2086
trap 'kill $GWSIM_PID $SEQSIM_PID $QUOTESIM_PID $CASIM_PID $MCAST_PIDS $FEED_PIDS $KEYRING_PIDS 2>/dev/null || true' EXIT
# Like a real gateway the simulator keeps its day (order numbers, report
# streams with their line numbers, working orders) in run/gwsim/ and carries
# on from it when started again the same day (UTC+8); a new day starts clean.
"$BUILD_DIR/tools/gwsim/gwsim" --port "$GW_PORT" --day "$RUN_DIR/gwsim" "$RUN_DIR/gwsim-scenario.txt" \
  >"$RUN_DIR/gwsim.log" 2>&1 &
GWSIM_PID=$!
# The sequence-number server ([QELServer] IP, port 6501) that every order
# takes its number from: the simulator hands out blocks of 1000, and the
# day's next block survives a restart (run/gwsim-seqno/).
"$BUILD_DIR/tools/gwsim/gwsim" --port 6501 --day "$RUN_DIR/gwsim-seqno" "$PWD/tools/gwsim/sample/serve.txt" \
  >"$RUN_DIR/gwsim-seqno.log" 2>&1 &
SEQSIM_PID=$!
# The certificate server: it knows the sample certificate and verifies every
# signed text against it (events in run/casim.log, texts in
# run/casim-transcript.txt).
"$BUILD_DIR/tools/casim/casim" --port "$CA_PORT" --cert "$CERT_DIR/cert.pem" \
  --transcript "$RUN_DIR/casim-transcript.txt" >"$RUN_DIR/casim.log" 2>&1 &
CASIM_PID=$!
# Every simulator quotes the sample day's instruments at the prices of one file.
PRICES="$PWD/tools/gwsim/sample/prices.txt"
# The quote servers: every quote request is answered (tools/quotesim).
"$BUILD_DIR/tools/quotesim/quotesim" --stk "$SKT_PORT" --ftr "$FTRQ_PORT" --estk "$ESKT_PORT" --prices "$PRICES" \
  --transcript "$RUN_DIR/quotesim-transcript.txt" >"$RUN_DIR/quotesim.log" 2>&1 &
QUOTESIM_PID=$!
# The exchanges' multicast: records of the sample stock 2330, and trades,
# books and quote requests of the two nearest months' TXF and of the nearest
# month's TXO 17000 call and put (tools/mcastgen), to the groups of the settings.
MCAST_PIDS=""
if [ "${QUOTES:-}" = board ]; then
  quote_key() {
    local v
    v=$(sed -n "s/^$1=\([^[:space:]]*\).*/\1/p" "$RUN_DIR/QELGlobals.ini" | head -n 1)
    echo "${v:-$2}"
  }
  # The contract months of the sample day: the exchange's (UTC+8) date, a
  # month's contracts gone after its third Wednesday (gwsim --months).
  read -r mon0 mon1 < <("$BUILD_DIR/tools/gwsim/gwsim" --months)
  months=ABCDEFGHIJKL
  m=$((10#${mon0:4:2}))
  next=$((10#${mon1:4:2}))
  txf="TXF${months:$((m - 1)):1}${mon0:3:1},TXF${months:$((next - 1)):1}${mon1:3:1}"
  # The sample's TXO 17000 call and put of the nearest month (puts take the letters M to X).
  puts=MNOPQRSTUVWX
  txo="TXO17000${months:$((m - 1)):1}${mon0:3:1},TXO17000${puts:$((m - 1)):1}${mon0:3:1}"
  "$BUILD_DIR/tools/mcastgen/mcastgen" --kind stk --group "$(quote_key sip 239.255.58.87)" --if "$(quote_key sif 127.0.0.1)" \
    --port "$(quote_key sport 5887)" --ids 2330 --prices "$PRICES" --rate 5 >"$RUN_DIR/mcastgen-stk.log" 2>&1 &
  MCAST_PIDS="$!"
  "$BUILD_DIR/tools/mcastgen/mcastgen" --kind ftr --group "$(quote_key fip 239.255.68.88)" --if "$(quote_key fif 127.0.0.1)" \
    --port "$(quote_key fport 6888)" --ids "$txf" --prices "$PRICES" --opt-ids "$txo" --opt-price 2000 \
    --records trade4,book2,trade3,book1,trade2,request1,request2,time,index --rate 20 \
    >"$RUN_DIR/mcastgen-ftr.log" 2>&1 &
  MCAST_PIDS="$MCAST_PIDS $!"
fi
# The feed. The bus server knows the quote control's login (account "PLAV",
# the password of QuoteCtl.ini [Feed], group "PLENOR") and the feed
# service's; the broker knows the session login of Solace.ini [Solace].
FEED_DIR="$RUN_DIR/feed"
mkdir -p "$FEED_DIR"
chmod 700 "$FEED_DIR"
printf 'PLAV %s PLENOR\nfeedsvc feedsvc-pw *\n' "$(ini_get "$RUN_DIR/QuoteCtl.ini" Feed Password KWOD)" >"$FEED_DIR/accounts.txt"
"$BUILD_DIR/tools/vynsim/vynsim" --listen "127.0.0.1:$PLAV_PORT" --accounts "$FEED_DIR/accounts.txt" \
  --transcript "$FEED_DIR/vynsim-transcript.txt" >"$FEED_DIR/vynsim.log" 2>&1 &
FEED_PIDS="$!"
SOL_USER=$(ini_get "$RUN_DIR/Solace.ini" Solace UserName plenor_user)
SOL_PASSWORD=$(ini_get "$RUN_DIR/Solace.ini" Solace Password morvan_zq)
: >"$FEED_DIR/mosquitto.passwd"
chmod 600 "$FEED_DIR/mosquitto.passwd"
mosquitto_passwd -b "$FEED_DIR/mosquitto.passwd" "$SOL_USER" "$SOL_PASSWORD"
# The broker serves the one VPN of Solace.ini: the session names it at the
# connect, the topics are the bus's own ("2048/TXF/A").
printf 'listener %s 127.0.0.1\nallow_anonymous false\npassword_file %s\npersistence false\nuser %s\n' \
  "$DORQ_PORT" "$FEED_DIR/mosquitto.passwd" "$(id -un)" >"$FEED_DIR/mosquitto.conf"
"$(command -v mosquitto || echo /usr/sbin/mosquitto)" -c "$FEED_DIR/mosquitto.conf" >"$FEED_DIR/mosquitto.log" 2>&1 &
FEED_PIDS="$FEED_PIDS $!"
sleep 0.3
"$BUILD_DIR/tools/feedsim/feedsim" --bus "127.0.0.1:$PLAV_PORT" --account feedsvc --password feedsvc-pw --group G1 \
  --script "$PWD/tools/feedsim/sample/run.txt" --prices "$PRICES" --transcript "$FEED_DIR/feedsim-transcript.txt" \
  >"$FEED_DIR/feedsim.log" 2>&1 &
FEED_PIDS="$FEED_PIDS $!"
"$BUILD_DIR/tools/feedsim/feedsim" --mqtt "127.0.0.1:$DORQ_PORT" --account "$SOL_USER" --password "$SOL_PASSWORD" \
  --script "$PWD/tools/feedsim/sample/run.txt" --prices "$PRICES" --transcript "$FEED_DIR/feedsim-mqtt-transcript.txt" \
  >"$FEED_DIR/feedsim-mqtt.log" 2>&1 &
FEED_PIDS="$FEED_PIDS $!"
# The keychain that remembers the login password (記密碼) and the e-key
# PINs; what it starts stops with QEL (scripts/keychain.sh).
# shellcheck source=scripts/keychain.sh
. ./scripts/keychain.sh
keychain_start "$RUN_DIR/keyring"
sleep 0.3
if ! kill -0 "$GWSIM_PID" 2>/dev/null; then
  echo "The gateway simulator did not start on port $GW_PORT (see $RUN_DIR/gwsim.log); QEL starts without it."
fi
if ! kill -0 "$CASIM_PID" 2>/dev/null; then
  echo "The certificate server did not start (see $RUN_DIR/casim.log); signed orders will be refused."
fi

cd "$RUN_DIR"
# The web views' browser engine will not start its sandbox for root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
echo "Program folder: $RUN_DIR (log in Logs/, settings in QELGlobals.ini, QEL.ini and User/)"
echo "Gateway simulator on 127.0.0.1:$GW_PORT: log in with ID A123456789 and password demo123."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No DISPLAY: starting QEL under Xvfb, a virtual screen nobody sees."
  xvfb-run -a -s "-screen 0 1280x800x24" ./QEL "$@"
  exit $?
fi
./QEL "$@"
