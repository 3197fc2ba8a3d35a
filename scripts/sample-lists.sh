#!/usr/bin/env bash
# The sample product list of the quick-trade windows' right panel (tab "1",
# "QTFtrLst.ini" in the program folder): the sample day's index and stock
# futures of its two nearest months and its stocks, so a new user's product
# buttons are labelled. Written when the list is missing or empty, and
# again while it is still the sample's (a later day's months); a list the
# user has edited stays as it is.
#   scripts/sample-lists.sh RUN_DIR GWSIM
set -euo pipefail
run_dir=$1
gwsim=$2
list="$run_dir/QTFtrLst.ini"
sample="$run_dir/.QTFtrLst.sample"
if [ -e "$list" ] && grep -q '[^[:space:]]' "$list" && ! { [ -e "$sample" ] && cmp -s "$list" "$sample"; }; then
  exit 0
fi
# The exchange's symbols: product, month letter, the year's last digit.
read -r mon0 mon1 < <("$gwsim" --months)
months=ABCDEFGHIJKL
symbol() {
  local m=$((10#${2:4:2}))
  printf '%s%s%s' "$1" "${months:$((m - 1)):1}" "${2:3:1}"
}
umask 077
printf '%s\r\n' "$(symbol TXF "$mon0")" "$(symbol TXF "$mon1")" "$(symbol CDF "$mon0")" "$(symbol CDF "$mon1")" \
  2330 2317 >"$list.new"
cp "$list.new" "$sample"
mv -f "$list.new" "$list"
