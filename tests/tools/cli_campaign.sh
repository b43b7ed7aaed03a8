#!/usr/bin/env bash
# fieldtrace-cli campaign against a real PostgreSQL + PostGIS: a throwaway
# cluster (pglib.bash) on a Unix socket of its own, removed at the end.
# - the coverage the database computes equals the file export's on the same
#   10 drives (every cell's statistics to 1e-9 relative, and the summary),
#   also for a selection by frequency and day, and with standing samples kept;
# - importing again adds nothing; two importers at once with overlapping
#   files store every file exactly once;
# - the server killed in the middle of an import leaves whole files only;
# - a wrong or missing password, a password on the command line and a
#   database without PostGIS get one clear line each.
set -euo pipefail
source "$(dirname "$0")/lib.bash" "$1"
source "$(dirname "$0")/pglib.bash"
trap 'pg_stop; rm -rf "$work"' EXIT
pg_start_or_skip "$work/pg"
py=/usr/bin/python3
campaign() { "$cli" campaign --db "$pg_dsn" "$@"; }

# Ten drives: two frequencies, two days, gaps in the fix, spoiled samples, one
# vehicle crawling (standing samples), two analyzers.
mkdir -p "$work/d" "$work/out"
gen() { "$cli" generate --samples 300 --out "$work/d" "$@"; }
day1=() day2=() f482=() all=()
for s in 1 2 3 4; do day1+=("$(gen --seed $s --description "A$s" --no-fix 40:15 --bad-status 0.05)"); done
day1+=("$(gen --seed 5 --description A5 --speed 0.5 --serial 777001)")
for s in 6 7; do day2+=("$(gen --seed $s --description "B$s" --start '2026-06-02 09:00:00' --serial 777001)"); done
for s in 8 9; do f482+=("$(gen --seed $s --description "C$s" --frequency 482 --bad-status 0.1)"); done
f482+=("$(gen --seed 10 --description C10 --frequency 482 --start '2026-06-02 12:00:00')")
all=("${day1[@]}" "${day2[@]}" "${f482[@]}")
[ "${#all[@]}" -eq 10 ] || fail "expected 10 drives"

campaign --import "${all[@]}" >"$work/import1"
grep -q "^Imported 10 files (3000 samples); 0 already in the database\.$" "$work/import1" ||
  fail "first import: $(cat "$work/import1")"

# The same numbers as the file export: cells and summary of two GeoPackages.
compare() {
  "$py" - "$1" "$2" <<'PY'
import sqlite3, sys
def rows(path, sql, key):
    db = sqlite3.connect(path)
    cur = db.execute(sql)
    names = [d[0] for d in cur.description]
    out = {}
    for r in cur:
        d = dict(zip(names, r))
        out[tuple(d[k] for k in key)] = d
    return out
def close(a, b):
    if a is None or b is None:
        return a is None and b is None
    if isinstance(a, str) or isinstance(b, str) or isinstance(a, bytes):
        return a == b
    return abs(a - b) <= 1e-9 * max(abs(a), abs(b)) + 1e-12
exported, computed = sys.argv[1], sys.argv[2]
for table, key in (("cells", ("cell_id", "standard", "frequency_mhz", "channel")),
                   ("coverage_summary", ("standard", "frequency_mhz", "channel"))):
    sql = "SELECT * FROM " + table
    a, b = rows(exported, sql, key), rows(computed, sql, key)
    assert a.keys() == b.keys(), (table, len(a), len(b), sorted(set(a) ^ set(b))[:5])
    for k in a:
        for field, value in a[k].items():
            if field == "fid":
                continue
            assert close(value, b[k][field]), (table, k, field, value, b[k][field])
    print(table, len(a), "rows equal")
cells = rows(exported, "SELECT * FROM cells", ("cell_id", "standard", "frequency_mhz", "channel"))
assert any(c["class"] == "good" for c in cells.values()) and any(c["class"] == "poor" for c in cells.values())
assert any(c["location_probability"] is not None and 0.01 < c["location_probability"] < 0.99 for c in cells.values())
PY
}
thresholds=(--threshold "Level=60 dBµV" --threshold "MER RMS=18" --cell-size 50 --min-samples 3)
"$cli" export "${all[@]}" -o "$work/out/export.gpkg" "${thresholds[@]}" >/dev/null
campaign --coverage -o "$work/out/campaign.gpkg" "${thresholds[@]}" >"$work/cov"
grep -q "^Coverage written to $work/out/campaign.gpkg (cells [0-9]*, coverage_summary [0-9]*, drives 10)\.$" "$work/cov" ||
  fail "coverage message: $(cat "$work/cov")"
compare "$work/out/export.gpkg" "$work/out/campaign.gpkg" || fail "database and file coverage differ"
# The database keeps the same tables; QGIS finds the style in the GeoPackage.
[ "$(pg_sql "SELECT count(*) FROM cells")" = "$(ogrinfo -ro -q "$work/out/export.gpkg" -sql "SELECT COUNT(*) AS c FROM cells" | awk '/c \(Integer\)/ {print $4}')" ] ||
  fail "the cells table of the database differs from the export"
[ "$(pg_sql "SELECT count(*) FROM samples WHERE stationary")" -gt 200 ] || fail "the crawling drive has no standing samples"
"$py" -c "import sqlite3,sys; r=sqlite3.connect(sys.argv[1]).execute('SELECT f_table_name, useAsDefault FROM layer_styles').fetchall(); assert r == [('cells', 1)], r" \
  "$work/out/campaign.gpkg" || fail "cells style missing"

# Standing samples kept, another cell size, the sync channel without its default threshold.
"$cli" export "${all[@]}" -o "$work/out/keep-e.gpkg" --keep-stationary --cell-size 100 --threshold "Level=58" \
  --no-threshold Sync >/dev/null
campaign --coverage -o "$work/out/keep-c.gpkg" --keep-stationary --cell-size 100 --threshold "Level=58" \
  --no-threshold Sync >/dev/null
compare "$work/out/keep-e.gpkg" "$work/out/keep-c.gpkg" || fail "coverage with standing samples differs"

# A selection: frequency 474 on the second day equals the export of those two files.
"$cli" export "${day2[@]}" -o "$work/out/sel-e.gpkg" "${thresholds[@]}" >/dev/null
campaign --coverage -o "$work/out/sel-c.gpkg" "${thresholds[@]}" --frequency 474 --standard "dvb-t / dvb-h" \
  --from 2026-06-02 --to 2026-06-02 >/dev/null
compare "$work/out/sel-e.gpkg" "$work/out/sel-c.gpkg" || fail "selected coverage differs"
campaign --list --frequency 482 --from 2026-06-02T00:00Z >"$work/list"
"$py" - "$work/list" <<'PY' || fail "list: $(cat "$work/list")"
import json, sys
drives = json.load(open(sys.argv[1]))["drives"]
assert [d["description"] for d in drives] == ["C10"], drives
d = drives[0]
assert d["frequencyMHz"] == 482 and d["samples"] == 300 and d["standard"] == "DVB-T / DVB-H", d
assert d["startUtc"] == "2026-06-02T12:00:00Z" and d["endUtc"] > d["startUtc"] and len(d["sha256"]) == 64, d
PY

# Again, and a copy under another name: nothing added.
cp "${all[0]}" "$work/d/renamed.dtr"
campaign --import "${all[@]}" "$work/d/renamed.dtr" >"$work/import2"
grep -q "^Imported 0 files (0 samples); 11 already in the database\.$" "$work/import2" || fail "re-import: $(cat "$work/import2")"
[ "$(pg_sql "SELECT count(*) FROM samples")" = 3000 ] || fail "re-import added samples"

# Two importers at once, 5 files each, 2 of them in both.
mkdir "$work/c"
more=()
for s in 31 32 33 34 35 36 37 38; do more+=("$("$cli" generate --samples 400 --seed $s --description "P$s" --out "$work/c")"); done
campaign --import "${more[@]:0:5}" >"$work/a.out" 2>"$work/a.err" &
a=$!
campaign --import "${more[@]:3:5}" >"$work/b.out" 2>"$work/b.err" &
b=$!
wait "$a" || fail "first importer: $(cat "$work/a.err")"
wait "$b" || fail "second importer: $(cat "$work/b.err")"
[ "$(cat "$work/a.out" "$work/b.out" | grep -c ": imported, 400 samples$")" = 8 ] ||
  fail "not every file imported exactly once: $(cat "$work/a.out" "$work/b.out")"
[ "$(cat "$work/a.out" "$work/b.out" | grep -c ": already in the database")" = 2 ] || fail "overlap not seen"
[ "$(pg_sql "SELECT count(*), count(DISTINCT content_sha256) FROM drives")" = "18|18" ] || fail "drives duplicated"
# Whole files only: every drive holds exactly its positioned samples.
check_whole() {
  local bad
  bad=$(pg_sql "SELECT d.file FROM drives d LEFT JOIN (SELECT drive_id, count(*) AS n, max(sample_index) AS m
                FROM samples GROUP BY drive_id) s USING (drive_id)
                WHERE coalesce(s.n, 0) <> d.positioned_samples OR coalesce(s.m + 1, 0) <> d.positioned_samples")
  [ -z "$bad" ] || fail "partial drives in the database: $bad"
}
check_whole

# The server killed during an import: one line, the file in hand not stored.
mkdir "$work/big"
small=$("$cli" generate --samples 200 --seed 41 --description small --out "$work/big")
big=$("$cli" generate --samples 60000 --seed 42 --description big --out "$work/big")
campaign --import "$small" "$big" >"$work/k.out" 2>"$work/k.err" &
k=$!
copying=""
for _ in $(seq 1 600); do
  if [ "$(pg_sql "SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'COPY%samples%'" 2>/dev/null)" = 1 ]; then
    copying=1
    break
  fi
  sleep 0.05
done
[ -n "$copying" ] || fail "the import never reached its COPY: $(cat "$work/k.out" "$work/k.err")"
kill -KILL "$(pg_pid)"
set +e; wait "$k"; rc=$?; set -e
[ "$rc" -eq 1 ] || fail "import with the server killed: exit $rc ($(cat "$work/k.err"))"
[ "$(wc -l <"$work/k.err")" -eq 1 ] || fail "more than one line: $(cat "$work/k.err")"
grep -q "big.dtr failed and nothing of it was stored" "$work/k.err" || fail "killed-server message: $(cat "$work/k.err")"
grep -q "small.dtr: imported, 200 samples" "$work/k.out" || fail "the file before: $(cat "$work/k.out")"
# Backends notice the postmaster's death on their own; the cluster then recovers.
for _ in $(seq 1 100); do pg_restart 2>/dev/null && break; sleep 0.2; done
[ "$(pg_sql "SELECT count(*) FROM drives WHERE description = 'big'")" = 0 ] || fail "the killed file is in the database"
[ "$(pg_sql "SELECT count(*) FROM drives WHERE description = 'small'")" = 1 ] || fail "the file before it is lost"
check_whole
campaign --import "$big" >/dev/null || fail "import after recovery"
check_whole

# Passwords and PostGIS: one line each.
expect() {
  local status=$1; shift
  set +e; "$@" >/dev/null 2>"$work/err"; local rc=$?; set -e
  [ "$rc" -eq "$status" ] || fail "expected exit $status, got $rc: $* ($(cat "$work/err"))"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "one-line error for $*: $(cat "$work/err")"
}
pg_sql "CREATE ROLE pwuser LOGIN PASSWORD 'right'; GRANT SELECT ON ALL TABLES IN SCHEMA public TO pwuser" >/dev/null
pw="PG:dbname=campaign host=$pg_sock port=$pg_port user=pwuser"
PGPASSWORD=wrong expect 1 "$cli" campaign --db "$pw" --list
grep -q "password authentication failed" "$work/err" || fail "wrong password: $(cat "$work/err")"
mkdir -m 700 "$work/home"
HOME="$work/home" expect 1 "$cli" campaign --db "$pw" --list
grep -q "no password supplied.*PGPASSWORD or ~/.pgpass" "$work/err" || fail "missing password: $(cat "$work/err")"
echo "*:*:campaign:pwuser:right" >"$work/home/.pgpass"
chmod 600 "$work/home/.pgpass"
HOME="$work/home" "$cli" campaign --db "$pw" --list >"$work/pwlist" || fail "~/.pgpass not used"
[ "$("$py" -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["drives"]))' "$work/pwlist")" = 20 ] ||
  fail "list as pwuser: $(head -5 "$work/pwlist")"
expect 2 "$cli" campaign --db "$pw password=right" --list
grep -q "No password in the connection text" "$work/err" || fail "password refusal: $(cat "$work/err")"
expect 2 "$cli" campaign --db "PG:postgresql://pwuser:right@localhost/campaign" --list
pg_sql_db postgres "CREATE DATABASE plain" >/dev/null
expect 1 "$cli" campaign --db "PG:dbname=plain host=$pg_sock port=$pg_port user=fieldtrace" --import "$small"
grep -q "CREATE EXTENSION postgis;" "$work/err" || fail "no-PostGIS message: $(cat "$work/err")"
pg_sql_db plain "CREATE EXTENSION postgis" >/dev/null
expect 1 "$cli" campaign --db "PG:dbname=plain host=$pg_sock port=$pg_port user=fieldtrace" --coverage
grep -q "holds no campaign yet" "$work/err" || fail "empty campaign message: $(cat "$work/err")"
expect 2 "$cli" campaign --db "$pg_dsn" --coverage --from yesterday
expect 2 "$cli" campaign --db "$pg_dsn" --list --coverage
echo "1 passed, 0 failed"
