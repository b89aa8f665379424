// The fastest peer of import_bench's and export_bench's text modes: DuckDB's
// CSV reader and writer on the same file.
//
//   npm install --prefix /tmp/duckdb-peer @duckdb/node-api
//   NODE_PATH=/tmp/duckdb-peer/node_modules node bench/duckdb_csv_baseline.js read IN.csv [--threads=N]
//   NODE_PATH=/tmp/duckdb-peer/node_modules node bench/duckdb_csv_baseline.js write IN.csv OUT.csv [--threads=N]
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
  console.error('usage: duckdb_csv_baseline.js read IN.csv [--threads=N] | write IN.csv OUT.csv [--threads=N]');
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
  if ((mode !== 'read' || paths.length !== 1) && (mode !== 'write' || paths.length !== 2)) usage();
  const options = threadArg ? { threads: threadArg.slice(10) } : {};
  const instance = await DuckDBInstance.create(':memory:', options);
  const connection = await instance.connect();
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
