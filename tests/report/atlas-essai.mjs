// A small atlas that looks like a real site, for the browser test and the
// screenshot: a site map with three sections, the documentation's map with a
// section of its own (the API reference), that section's map, and the blog's
// map. Each map's tables are made by the importer from CSV; atlas.json is
// written beside them, as the site builder writes it.
//
//   ecritAtlas(IMPORT, DIR) -> the atlas object written to DIR/atlas.json
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const RACINE = "https://www.example.org/";

// One map: its root (index 16) and its units, in index order 1, 2, ... (16 skipped).
function carte(nom, titre, prefixe, parent, racine, unites) {
  return { nom, titre, prefixe, parent, racine, unites };
}
const page = (url, title, section, extra = {}) => ({ kind: "page", url, title, section, pages: 1, ...extra });
const section = (url, title, sec, pages, map) => ({ kind: "section", url, title, section: sec, pages, map });

const api = [];
for (const [k, f] of ["sqlite3_open", "sqlite3_prepare_v2", "sqlite3_step", "sqlite3_column_text", "sqlite3_finalize",
  "sqlite3_close", "sqlite3_exec", "sqlite3_bind_int64", "sqlite3_errmsg", "sqlite3_changes",
  "sqlite3_last_insert_rowid", "sqlite3_busy_timeout"].entries())
  // The most linked four say the site's name as a prefix and a nested
  // parenthesis, as some generators do.
  api.push(page(`${RACINE}docs/reference/c-language-interface/functions/${f}.html`,
                [1, 4, 7, 9].includes(k) ? `SQLite: ${f}() (C Interface (version 3))` : `${f}() - SQLite C Interface`, 0,
                { depth: 4, status: 200, inlinks: 3 + ((k * 7) % 11) }));

const CARTES = [
  carte("site", "Example Software", RACINE, null, section(RACINE, "Example Software", null, 64, null), [
    page(`${RACINE}index.html`, "Home", null, { depth: 0, status: 200, inlinks: 40 }),
    section(`${RACINE}docs/`, "Documentation", 0, 30, 1),
    section(`${RACINE}blog/`, "Blog", 1, 14, 3),
    page(`${RACINE}download.html`, "Download", 2, { depth: 1, status: 200, inlinks: 25 }),
    page(`${RACINE}about/`, "About us", 2, { depth: 1, status: 200, inlinks: 12 }),
    page(`${RACINE}about/team.html`, "The team", 2, { depth: 2, status: 200, inlinks: 3 }),
    page(`${RACINE}about/contact.html`, "Contact", 2, { depth: 2, status: 200, inlinks: 9 }),
    page(`${RACINE}news.html`, "News", 2, { depth: 1, status: 200, inlinks: 6 }),
  ]),
  carte("docs", "Documentation", `${RACINE}docs/`, 0, section(`${RACINE}docs/`, "Documentation", 0, 30, null), [
    page(`${RACINE}docs/index.html`, "Documentation home", 0, { depth: 1, status: 200, inlinks: 20 }),
    page(`${RACINE}docs/quickstart.html`, "Quick start", 0, { depth: 2, status: 200, inlinks: 14 }),
    page(`${RACINE}docs/install.html`, "Installing", 0, { depth: 2, status: 200, inlinks: 8 }),
    section(`${RACINE}docs/reference/c-language-interface/`, "C language interface", 0, 12, 2),
    page(`${RACINE}docs/lang.html`, "SQL language", 0, { depth: 2, status: 200, inlinks: 10 }),
    page(`${RACINE}docs/lang_select.html`, "SELECT", 0, { depth: 3, status: 200, inlinks: 6 }),
    page(`${RACINE}docs/lang_insert.html`, "INSERT", 0, { depth: 3, status: 200, inlinks: 4 }),
    page(`${RACINE}docs/pragma.html`, "PRAGMA statements", 0, { depth: 2, status: 301, inlinks: 5 }),
    page(`${RACINE}docs/faq.html`, "Frequently asked questions", 0, { depth: 2, status: 200, inlinks: 7 }),
  ]),
  carte("docs-api", "C language interface", `${RACINE}docs/reference/c-language-interface/`, 1,
        section(`${RACINE}docs/reference/c-language-interface/`, "C language interface", 0, 12, null), api),
  carte("blog", "Blog", `${RACINE}blog/`, 0, section(`${RACINE}blog/`, "Blog", 1, 14, null), [
    page(`${RACINE}blog/index.html`, "Blog", 1, { depth: 1, status: 200, inlinks: 9 }),
    page(`${RACINE}blog/2026/release-3-50.html`, "Release 3.50", 1, { depth: 2, status: 200, inlinks: 4 }),
    page(`${RACINE}blog/2026/faster-queries.html`, "Faster queries with covering indexes", 1, { depth: 2, status: 200, inlinks: 2 }),
    page(`${RACINE}blog/2025/json-functions.html`, "The new JSON functions", 1, { depth: 2, status: 200, inlinks: 3 }),
    page(`${RACINE}blog/2025/wal-mode-explained-in-detail-with-benchmarks-and-pitfalls.html`, "WAL mode explained", 1, { depth: 2, status: 404, inlinks: 1 }),
    page(`${RACINE}blog/archive.html`, "Archive", 1, { depth: 2, status: 200, inlinks: 5 }),
    page(`${RACINE}blog/2024/doc/html/index.html`, "", 1, { depth: 2, status: 200, inlinks: 2 }),
    // A section drawn whole here (its pages under it, no map of its own).
    section(`${RACINE}blog/2023/`, "2023", 1, 2, null),
    page(`${RACINE}blog/2023/spring.html`, "Spring notes", 1, { depth: 3, status: 200, inlinks: 2, dans: 7 }),
    page(`${RACINE}blog/2023/autumn.html`, "Autumn notes", 1, { depth: 3, status: 200, inlinks: 3, dans: 7 }),
  ]),
];

// Index of the i-th unit: 1, 2, ..., 15, 17, ... (16 is the root).
const indice = (i) => (i + 1 < 16 ? i + 1 : i + 2);

// Links: the backbone, as the site builder lays a map out: the root to every
// unit, a section's weight its pages, a page's its inlinks; and one page
// under another where the site nests them (the third unit under the second).
// A unit with `dans` hangs under the unit at that place in the list, which
// is then a node of the map's tree rather than a region.
function liens(unites) {
  const l = unites.map((u, i) => [u.dans !== undefined ? indice(u.dans) : 16, indice(i),
                                  u.kind === "section" ? u.pages : 1 + (u.inlinks % 6)]);
  if (unites.length > 3) l.push([indice(1), indice(2), 2]);
  return l;
}

const csvChamp = (s) => (/[",\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s);

export function ecritAtlas(importeur, dossier) {
  mkdirSync(dossier, { recursive: true });
  const atlas = {
    format: "sitemosaic-atlas 1",
    root: RACINE,
    links: "structure",
    summary: { urls_seen: 96, pages: 64, pages_on_maps: 64, non_pages: 3, links: 1840, navigation_links: 1310,
               cross_links: 466, layout_links: 63 },
    sections: [
      { prefix: `${RACINE}docs/`, name: "Documentation | Example Software", pages: 30 },
      { prefix: `${RACINE}blog/`, name: "Blog (news) | Example Software", pages: 14 },
      { prefix: `${RACINE}about/`, name: "About us", pages: 5 },
    ],
    maps: [],
    problems: [
      { url: `${RACINE}docs/old-manual.html`, status: 404, reason: "404", from_count: 12,
        from: [`${RACINE}docs/faq.html`, `${RACINE}docs/install.html`] },
      { url: `${RACINE}download/sqlite-3.50.tar.gz`, status: 200, reason: "not HTML", from_count: 3,
        from: [`${RACINE}download.html`] },
      { url: "//evil.example/x", status: null, reason: "not a URL", from_count: 1, from: ["\\\\evil.example\\x"] },
    ],
  };
  const sousDossiers = [];
  for (const c of CARTES) {
    const d = join(dossier, "maps", c.nom);
    mkdirSync(d, { recursive: true });
    const unites = [{ index: 16, ...c.racine }];
    c.unites.forEach((u, i) => {
      const { dans, ...reste } = u;
      const noeud = c.unites.some((v) => v.dans === i);
      unites.push({ index: indice(i), ...reste, ...(dans !== undefined ? { parent: indice(dans) } : {}),
                    ...(noeud ? { region: false } : {}) });
    });
    writeFileSync(join(d, "nodes.csv"), "Index_URL,URL\n" + unites.map((u) => `${u.index},${csvChamp(u.url)}`).join("\n") + "\n");
    writeFileSync(join(d, "links.csv"), "Index_URL,Index_URL_liee,Force_lien\n" + liens(c.unites).map((l) => l.join(",")).join("\n") + "\n");
    sousDossiers.push(d);
    atlas.maps.push({ name: c.nom, dir: `maps/${c.nom}`, title: c.titre, prefix: c.prefixe, parent: c.parent, units: unites });
  }
  for (const d of sousDossiers)
    execFileSync(importeur, ["--links", join(d, "links.csv"), "--nodes", join(d, "nodes.csv"), "--out", d, "--force"], { stdio: "ignore" });
  // DIR's own tables are the site map's, as the importer writes them.
  execFileSync(importeur, ["--links", join(sousDossiers[0], "links.csv"), "--nodes", join(sousDossiers[0], "nodes.csv"), "--out", dossier, "--force"], { stdio: "ignore" });
  writeFileSync(join(dossier, "atlas.json"), JSON.stringify(atlas, null, 1));
  return atlas;
}

// A large synthetic atlas for the benchmark: `pages` pages in 12 sections,
// each section's map holding its direct pages and 8 subsections, each
// subsection a map of its own pages; titles and long URLs like a real site's.
export function ecritGrandAtlas(importeur, dossier, pages = 5000) {
  mkdirSync(dossier, { recursive: true });
  const NOMS = ["docs", "blog", "products", "support", "community", "news", "learn", "api", "download", "company", "events", "legal"];
  const parSection = Math.floor(pages / NOMS.length);
  const maps = [], plans = [];
  const ajoute = (m, racine, unites) => { maps.push(m); plans.push({ racine, unites }); return maps.length - 1; };
  const racineSite = section(RACINE, "Example", null, pages, null);
  const site = ajoute({ name: "site", title: "Example", prefix: RACINE, parent: null }, racineSite, []);
  NOMS.forEach((nom, s) => {
    const prefixe = `${RACINE}${nom}/`;
    const sousPages = Math.floor((parSection - 16) / 8);
    const ms = ajoute({ name: nom, title: nom[0].toUpperCase() + nom.slice(1), prefix: prefixe, parent: site }, section(prefixe, nom, s, parSection, null), []);
    plans[site].unites.push(section(prefixe, maps[ms].title, s, parSection, ms));
    for (let k = 0; k < 16; k++)
      plans[ms].unites.push(page(`${prefixe}${nom}-topic-${k}.html`, `${maps[ms].title} topic ${k}`, s, { depth: 1, status: k % 13 === 5 ? 301 : 200, inlinks: (k * 37) % 50 }));
    for (let b = 0; b < 8; b++) {
      const p2 = `${prefixe}area-${b}/`;
      const mb = ajoute({ name: `${nom}-area-${b}`, title: `${maps[ms].title} area ${b}`, prefix: p2, parent: ms }, section(p2, `Area ${b}`, s, sousPages, null), []);
      plans[ms].unites.push(section(p2, `Area ${b}`, s, sousPages, mb));
      for (let k = 0; k < Math.min(sousPages, 98); k++)
        plans[mb].unites.push(page(`${p2}reference/chapter-${k % 7}/section-${k}/a-rather-long-page-name-${k}.html`, `Page ${k} of area ${b}`, s, { depth: 2 + (k % 4), status: 200, inlinks: (k * 13) % 29 }));
    }
  });
  const atlas = {
    format: "sitemosaic-atlas 1", root: RACINE, links: "structure",
    summary: { urls_seen: pages + 400, pages, pages_on_maps: pages, non_pages: 400, links: pages * 25, navigation_links: pages * 18, cross_links: pages * 6, layout_links: pages - 1 },
    sections: NOMS.map((nom) => ({ prefix: `${RACINE}${nom}/`, name: nom, pages: parSection })),
    maps: [],
    problems: Array.from({ length: 400 }, (_, k) => ({ url: `${RACINE}old/missing-${k}.html`, status: 404, reason: "404", from_count: 1 + (k % 9), from: [`${RACINE}docs/docs-topic-${k % 16}.html`] })),
  };
  maps.forEach((m, k) => {
    const d = join(dossier, "maps", m.name);
    mkdirSync(d, { recursive: true });
    const unites = [{ index: 16, ...plans[k].racine }];
    plans[k].unites.forEach((u, i) => unites.push({ index: indice(i), ...u }));
    writeFileSync(join(d, "nodes.csv"), "Index_URL,URL\n" + unites.map((u) => `${u.index},${csvChamp(u.url)}`).join("\n") + "\n");
    // Pages of one topic link to each other, two by two, as related pages do.
    const l = liens(plans[k].unites);
    for (let i = 0; i + 1 < plans[k].unites.length; i += 2) l.push([indice(i), indice(i + 1), 1]);
    writeFileSync(join(d, "links.csv"), "Index_URL,Index_URL_liee,Force_lien\n" + l.map((x) => x.join(",")).join("\n") + "\n");
    execFileSync(importeur, ["--links", join(d, "links.csv"), "--nodes", join(d, "nodes.csv"), "--out", d, "--force"], { stdio: "ignore" });
    if (k === 0) execFileSync(importeur, ["--links", join(d, "links.csv"), "--nodes", join(d, "nodes.csv"), "--out", dossier, "--force"], { stdio: "ignore" });
    atlas.maps.push({ ...m, dir: `maps/${m.name}`, units: unites });
  });
  writeFileSync(join(dossier, "atlas.json"), JSON.stringify(atlas));
  return atlas;
}
