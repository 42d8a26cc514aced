#!/usr/bin/env bash
# What znhost itself holds per listed period: a store of ROWS daily periods of account set 1 (made
# once in a temporary folder: znhost seeds a new store, sqlite3 adds the periods), a scripted list of
# them all and one refresh, run headless with a pause after every step while /proc gives the
# process's resident set. Prints the resident set at start, after the list, after the refresh and
# at the peak, with every row selected (a click on the select column's title), and per listed row
# the growth over the start.
#   bash bench/znhost_memory.sh [ROWS...]     (default: 100000 1000000)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
znhost=build/default/hostapp/znhost
[[ -x $znhost ]] || { echo "build the default preset first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'expect-form FrmMOVRTANIK_PLUS\n' >"$work/start.zns"

rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || true; }
hwm() { awk '/^VmHWM/ {print $2}' "/proc/$1/status" 2>/dev/null || true; }

sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(100000 1000000)
for rows in "${sizes[@]}"; do
  db="$work/periods-$rows.db"
  "$znhost" --db "$db" --script "$work/start.zns" >/dev/null
  sqlite3 "$db" "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $rows - 1)
    INSERT OR IGNORE INTO period (l_ztbh, d_ksrq, d_jsrq, l_pl, l_jsrqms, l_state, vc_llr, vc_fhr, d_lrsj)
    SELECT 1, date('1800-01-01', i || ' days'), date('1800-01-01', i || ' days'), 2, 1, 2, '1', NULL,
    '2011-12-14T09:30:00' FROM n;"
  listed=$(sqlite3 "$db" "SELECT count(*) FROM period WHERE l_ztbh = 1")
  # Three runs: the start alone, the list, the list and a refresh (the range's change lists again).
  # Each ends with a pause (--delay after every step) during which the resident set is read: the
  # last reading before the process ends is what it held after its last step.
  {
    echo "expect-form FrmMOVRTANIK_PLUS"
    echo "set dtBeginDate.DateValue 1800-01-01"
    echo "set dtEndDate.DateValue 9999-12-31"
  } >"$work/start-only.zns"
  { cat "$work/start-only.zns"; echo "set cbztbh.SelectedCode 1"; echo "expect-rows DBGridEh1 $listed"; } >"$work/list.zns"
  { cat "$work/list.zns"; echo "set dtEndDate.DateValue 9999-12-30"; echo "expect-rows DBGridEh1 $listed"; } >"$work/refresh.zns"
  { cat "$work/list.zns"; echo "title DBGridEh1 选择"; } >"$work/select-all.zns"
  for run in start-only list refresh select-all; do
    "$znhost" --db "$db" --script "$work/$run.zns" --delay 1500 >"$work/run.log" 2>&1 &
    pid=$!
    last="" peak=""
    while kill -0 "$pid" 2>/dev/null; do
      r=$(rss "$pid") h=$(hwm "$pid")
      [[ -n $r ]] && last=$r peak=$h
      sleep 0.2
    done
    wait "$pid" || { cat "$work/run.log" >&2; exit 1; }
    declare "rss_${run//-/_}=$last" "hwm_${run//-/_}=$peak"
  done
  awk -v n="$listed" -v s="$rss_start_only" -v l="$rss_list" -v r="$rss_refresh" -v p="$hwm_refresh" -v a="$rss_select_all" 'BEGIN {
    printf "znhost, %d periods: resident %.1f MB without a list, %.1f MB listed, %.1f MB after a refresh, peak %.1f MB\n", n, s/1024, l/1024, r/1024, p/1024
    printf "  per listed row: %.0f B listed, %.0f B after the refresh, %.0f B at the peak of list and refresh\n", (l-s)*1024/n, (r-s)*1024/n, (p-s)*1024/n
    printf "  with every row selected: %.1f MB resident, %.0f B per listed row\n", a/1024, (a-s)*1024/n }'
done
