// The fastest peer of import_bench's and export_bench's text modes: DuckDB's
// CSV reader and writer on the same file.
//
//   npm install --prefix /tmp/duckdb-peer @duckdb/node-api
//   NODE_PATH=/tmp/duckdb-peer/node_modules node bench/duckdb_csv_baseline.js read IN.csv [--threads=N]
//   NODE_PATH=/tmp/duckdb-peer/node_modules node bench/duckdb_csv_baseline.js write IN.csv OUT.csv [--threads=N]
//   NODE_PATH=/tmp/duckdb-peer/node_modules node bench/duckdb_csv_baseline.js check IN.csv
//
// check: reads IN as a comma-separated file with '"' quoting in strict
// mode and prints columns=N rows=N and each column's name and sniffed
// type; a row with more or fewer columns than the header fails it (exit 1).
// Run it on a file before timing: on a file whose rows split into more
// columns than its header (decimal commas, unquoted texts holding commas)
// read sniffs another delimiter and times a one-column read.
//
// read: read_csv of IN (its first row the names, the types sniffed) into a
// typed table, as import_bench text reads it into a virtual table.
// write: IN is read into a table first, outside the clock (as export_bench
// loads its table before its clock starts), then COPY ... TO writes it as
// CSV (comma-separated, with the header row).
// --threads=N is DuckDB's threads setting (1 for the single-core figure;
// all cores without it). Pin the whole process with taskset for the
// single-core figure, as the ours side is pinned.
// Prints: rows=N duckdb_s=S duckdb_cpu_s=S peak_rss_mb=M (the read or the
// write alone, in wall-clock and processor time of the whole process).
'use strict';
const { DuckDBInstance } = require('@duckdb/node-api');

function usage() {
  console.error('usage: duckdb_csv_baseline.js read IN.csv [--threads=N] | write IN.csv OUT.csv [--threads=N] | check IN.csv');
  process.exit(2);
}

function quoted(path) {
  return "'" + path.replace(/'/g, "''") + "'";
}

async function main() {
  const args = process.argv.slice(2);
  const mode = args[0];
  const threadArg = args.find((a) => a.startsWith('--threads='));
  const paths = args.slice(1).filter((a) => !a.startsWith('--'));
  if ((mode !== 'read' || paths.length !== 1) && (mode !== 'write' || paths.length !== 2) &&
      (mode !== 'check' || paths.length !== 1))
    usage();
  const options = threadArg ? { threads: threadArg.slice(10) } : {};
  const instance = await DuckDBInstance.create(':memory:', options);
  const connection = await instance.connect();
  if (mode === 'check') {
    const source = 'read_csv(' + quoted(paths[0]) +
        ", header = true, delim = ',', quote = '\"', strict_mode = true, null_padding = false)";
    const columns = (await connection.runAndReadAll('DESCRIBE SELECT * FROM ' + source)).getRows();
    const rows = (await connection.runAndReadAll('SELECT count(*)::INTEGER FROM ' + source)).getRows()[0][0];
    console.log('columns=' + columns.length + ' rows=' + rows + ' ' + columns.map((c) => c[0] + ':' + c[1]).join(' '));
    return;
  }
  const readSql = 'CREATE TABLE t AS SELECT * FROM read_csv(' + quoted(paths[0]) + ', header = true)';
  let sql = readSql;
  if (mode === 'write') {
    await connection.run(readSql);
    sql = 'COPY t TO ' + quoted(paths[1]) + ' (FORMAT csv, HEADER true)';
  }
  const cpuStart = process.cpuUsage();
  const start = process.hrtime.bigint();
  await connection.run(sql);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const cpu = process.cpuUsage(cpuStart);
  const rows = (await connection.runAndReadAll('SELECT count(*)::INTEGER FROM t')).getRows()[0][0];
  const peak = process.resourceUsage().maxRSS / 1024.0;
  console.log(
    'rows=' + rows + ' duckdb_s=' + seconds.toFixed(3) + ' duckdb_cpu_s=' + ((cpu.user + cpu.system) / 1e6).toFixed(3) +
      ' peak_rss_mb=' + peak.toFixed(1));
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
