// The peer of the edge import in scripts/bench-edges: DuckDB reads the same
// edge list, counts the rows of each source/target pair and numbers the
// URLs, giving the numbered pairs with their strengths, as the importer's
// graph holds them before its reduction. Two threads, as the importer uses.
//
//   node compte.mjs EDGES.csv
//
// Prints the pages, the pairs and the time the three statements took.
import { DuckDBInstance } from '@duckdb/node-api';

const fichier = process.argv[2];
if (!fichier) {
  console.error('usage: node compte.mjs EDGES.csv');
  process.exit(2);
}
const debut = performance.now();
const instance = await DuckDBInstance.create(':memory:', { threads: '2' });
const c = await instance.connect();
const texte = fichier.replaceAll("'", "''");
await c.run(`CREATE TABLE paires AS
  SELECT source, target, count(*) AS n
  FROM read_csv('${texte}', header = true, columns = {'source': 'VARCHAR', 'target': 'VARCHAR'})
  WHERE source <> target
  GROUP BY source, target`);
await c.run(`CREATE TABLE pages AS
  SELECT url, row_number() OVER () - 1 AS page
  FROM (SELECT source AS url FROM paires UNION SELECT target FROM paires)`);
await c.run(`CREATE TABLE liens AS
  SELECT s.page AS source, t.page AS target, n
  FROM paires JOIN pages s ON paires.source = s.url JOIN pages t ON paires.target = t.url`);
const r = await c.runAndReadAll('SELECT (SELECT count(*) FROM pages), (SELECT count(*) FROM liens), (SELECT sum(n) FROM liens)');
const [pages, paires, lignes] = r.getRows()[0];
console.log(`duckdb: ${pages} pages, ${paires} pairs, ${lignes} rows, ${((performance.now() - debut) / 1000).toFixed(2)} s`);
