#!/usr/bin/env bash
# The table `sql_dataset_bench open` reads: ROWS rows (default 1,000,000) of
# ten fields of the mix of ten_field_shape.h (integers, reals, texts, dates,
# a few nulls), as table t of a SQLite file and, with psql's connection
# arguments after it, of a PostgreSQL database.
#   make_sql_dataset_bench.sh DB.sqlite [ROWS] [-- PSQL ARGUMENTS...]
# With SHAPE=text, the SQLite table has SQLite's own shape instead: texts of
# no width (TEXT), REAL, INTEGER and NUMERIC(19,4) columns, as a host's
# table there has them.
#   SHAPE=text make_sql_dataset_bench.sh DB.sqlite [ROWS]
# Then, for instance:
#   sql_dataset_bench open "Driver=SQLite3;Database=DB.sqlite;StepAPI=1" "SELECT * FROM t"
#   sqlite3 DB.sqlite "SELECT * FROM t" >/dev/null
set -euo pipefail
db=$1
rows=${2:-1000000}
columns="ID INTEGER, NAME VARCHAR(30), TITLE VARCHAR(20), PRICE DOUBLE PRECISION, DAY DATE, ACTIVE SMALLINT,
  QTY SMALLINT, TOTAL DOUBLE PRECISION, NOTE VARCHAR(64), CODE VARCHAR(8)"
# The values of row i, in the SQL both databases share.
values="i, 'Customer number ' || i, substr('ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ', 1 + i % 26, 20),
  i * 1.25, CASE WHEN i % 97 = 0 THEN NULL ELSE DAYEXPR END, i % 2, i % 1000, i * 0.01,
  CASE WHEN i % 53 = 0 THEN NULL ELSE 'Delivered on time; invoice ' || i || ' paid.' END"
sqliteDay="date('2000-01-01', '+' || (i % 3000) || ' days')"
postgresDay="DATE '2000-01-01' + i % 3000"
rm -f "$db"
if [ "${SHAPE:-}" = text ]; then
  sqlite3 "$db" "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, city TEXT, amount REAL, born TEXT,
      active INTEGER, qty INTEGER, price NUMERIC(19,4), note TEXT, code TEXT);
    WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < $rows)
    INSERT INTO t SELECT i, 'Name ' || i, 'City ' || (i % 97), i * 0.5, '2024-06-15', i % 2, i % 1000,
      round(i * 1.2345, 4), 'note ' || (i % 13), printf('K%07d', i) FROM s;"
  exit 0
fi
sqlite3 "$db" "CREATE TABLE t ($columns);
  WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < $rows - 1)
  INSERT INTO t SELECT ${values/DAYEXPR/$sqliteDay}, printf('C%07d', i) FROM s;"
if [ $# -gt 2 ] && [ "$3" = "--" ]; then
  shift 3
  psql -X -q "$@" -c "DROP TABLE IF EXISTS t" -c "CREATE TABLE t ($columns)" \
    -c "INSERT INTO t SELECT ${values/DAYEXPR/$postgresDay}, 'C' || lpad(i::text, 7, '0')
        FROM generate_series(0, $rows - 1) AS g(i)" -c "VACUUM ANALYZE t"
fi
