// An atlas in a real browser: the site map first, a click on a section's
// region opens its map, the breadcrumb leads back, the search finds a page
// deep in the atlas and opens its map, the back button walks back, and only
// absolute http(s) URLs become links.
//
//   node atlas.test.mjs RENDER IMPORT WORK_DIR SCREENSHOT.png
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { ecritAtlas } from "./atlas-essai.mjs";
import { ouvreNavigateur, ouvrePage } from "./chromium.mjs";

const [rendu, importeur, travail, capture] = process.argv.slice(2);
if (!capture) { console.error("usage: node atlas.test.mjs RENDER IMPORT WORK_DIR SCREENSHOT.png"); process.exit(2); }

let echecs = 0;
async function cas(nom, f) {
  try { await f(); console.log(`ok   ${nom}`); }
  catch (e) { echecs++; console.log(`FAIL ${nom}\n${e.stack || e}`); }
}

rmSync(travail, { recursive: true, force: true });
const tables = join(travail, "tables"), sortie = join(travail, "out");
const atlas = ecritAtlas(importeur, tables);
mkdirSync(sortie, { recursive: true });
execFileSync(rendu, ["--dir", tables, "--out", sortie, "--quiet"], { stdio: ["ignore", "inherit", "inherit"] });

// cells.csv: map -> cell index -> [page, island]; no field of the fixture needs quoting.
const cellules = new Map();
for (const ligne of readFileSync(join(sortie, "cells.csv"), "utf8").trim().split("\n").slice(1)) {
  const [carte, c, r, page, , ilot] = ligne.split(",");
  if (!cellules.has(carte)) cellules.set(carte, []);
  cellules.get(carte)[(Number(r) - 1) * 50 + Number(c) - 1] = [Number(page), Number(ilot)];
}
// A cell of `carte` that holds unit `index`, away from the region's edge where possible.
function celluleDe(carte, index) {
  const g = cellules.get(carte);
  let choix = null;
  for (let k = 0; k < 2500; k++) {
    if (g[k][0] !== index) continue;
    const c = (k % 50) + 1, r = Math.floor(k / 50) + 1;
    const dedans = [[-1, 0], [1, 0], [0, -1], [0, 1]].every(([dc, dr]) => { const x = c + dc, y = r + dr; return x >= 1 && x <= 50 && y >= 1 && y <= 50 && g[(y - 1) * 50 + x - 1][0] === index; });
    if (!choix || dedans) choix = [c, r];
    if (dedans) break;
  }
  return choix;
}
const unite = (carte, url) => atlas.maps.find((m) => m.name === carte).units.find((u) => u.url === url);

const { navigateur, ferme } = await ouvreNavigateur();
try {
  const { page, refusees, erreurs } = await ouvrePage(navigateur, join(sortie, "report.html"));
  await page.goto(`file://${join(sortie, "report.html")}`, { waitUntil: "load" });
  await page.waitForFunction(() => document.documentElement.dataset.complet === "1", { timeout: 10000 });
  const carte = () => page.evaluate(() => window.sitemosaic.carte());
  const fil = () => page.$$eval("#fil > button, #fil > .ici", (els) => els.map((e) => e.textContent));
  async function clique(nomCarte, index) {
    const [c, r] = celluleDe(nomCarte, index);
    const p = await page.evaluate((c, r) => window.sitemosaic.centreCellule(c, r), c, r);
    await page.mouse.click(p.x, p.y);
  }

  await cas("cells.csv lists every map of the atlas, the site map first", async () => {
    assert.deepEqual([...cellules.keys()], atlas.maps.map((m) => m.name));
    for (const [, g] of cellules) assert.equal(g.filter(Boolean).length, 2500);
  });

  await cas("a click on a section's region opens its map; the breadcrumb leads back", async () => {
    assert.equal(await carte(), "site");
    assert.deepEqual(await fil(), ["Example Software"]);
    await clique("site", unite("site", "https://www.example.org/docs/").index);
    assert.equal(await carte(), "docs");
    assert.deepEqual(await fil(), ["Example Software", "Documentation"]);
    await clique("docs", unite("docs", "https://www.example.org/docs/reference/c-language-interface/").index);
    assert.equal(await carte(), "docs-api");
    assert.deepEqual(await fil(), ["Example Software", "Documentation", "C language interface"]);
    // A page's region opens nothing.
    await clique("docs-api", 3);
    assert.equal(await carte(), "docs-api");
    await page.click("#fil > button[data-carte='0']");
    assert.equal(await carte(), "site");
    assert.deepEqual(await fil(), ["Example Software"]);
  });

  await cas("a click as soon as the site map is drawn opens the section's map, whether the others are read yet or not", async () => {
    const o = await ouvrePage(navigateur, join(sortie, "report.html"));
    await o.page.goto(`file://${join(sortie, "report.html")}`, { waitUntil: "load" });
    await o.page.waitForFunction(() => document.documentElement.dataset.pret === "1", { timeout: 10000 });
    const [c, r] = celluleDe("site", unite("site", "https://www.example.org/docs/").index);
    const p = await o.page.evaluate((c, r) => window.sitemosaic.centreCellule(c, r), c, r);
    await o.page.mouse.click(p.x, p.y);
    await o.page.waitForFunction(() => window.sitemosaic.carte() === "docs", { timeout: 10000 });
    assert.deepEqual(await o.page.$$eval("#fil > button, #fil > .ici", (els) => els.map((e) => e.textContent)), ["Example Software", "Documentation"]);
    assert.deepEqual(o.erreurs, []);
    await o.page.close();
  });

  await cas("the inspector names each map's islands as cells.csv does", async () => {
    for (const nom of ["site", "docs-api"]) {
      await page.evaluate((n) => window.sitemosaic.ouvreCarte(n), nom);
      const g = cellules.get(nom);
      const avecIlot = [];
      for (let k = 0; k < 2500 && avecIlot.length < 3; k += 7) if (g[k][1]) avecIlot.push(k);
      assert.ok(avecIlot.length > 0, `${nom} has islands`);
      for (const k of [...avecIlot, 0, 1249]) {
        const c = (k % 50) + 1, r = Math.floor(k / 50) + 1;
        const p = await page.evaluate((c, r) => window.sitemosaic.centreCellule(c, r), c, r);
        await page.mouse.move(p.x, p.y);
        const premiere = await page.$eval("#lignes .ligne", (l) => l.textContent);
        assert.equal(premiere, g[k][1] ? `   Ilot n\u00b0${g[k][1]}` : "   Hors Ilots", `${nom} ${c},${r}`);
      }
    }
    await page.evaluate(() => window.sitemosaic.ouvreCarte("site"));
  });

  await cas("the search finds a page deep in the atlas and opens its map; back returns", async () => {
    await page.type("#cherche", "sqlite3_step");
    const hits = await page.$$eval("#resultats li[data-carte]", (lis) => lis.map((li) => [li.querySelector(".titre").textContent, li.querySelector(".carte").textContent]));
    assert.deepEqual(hits, [["sqlite3_step() - SQLite C Interface", "C language interface"]]);
    await page.click("#resultats li[data-carte]");
    assert.equal(await carte(), "docs-api");
    const u = unite("docs-api", "https://www.example.org/docs/reference/c-language-interface/functions/sqlite3_step.html");
    const n = cellules.get("docs-api").filter(([p]) => p === u.index).length;
    assert.equal(await page.$eval("#statut", (s) => s.textContent), `page ${u.index}: ${n} cells`);
    assert.equal(await page.$eval("#legende li.choisie", (li) => Number(li.dataset.page)), u.index);
    // By title too, across maps.
    await page.click("#cherche", { clickCount: 3 });
    await page.type("#cherche", "json functions");
    assert.deepEqual(await page.$$eval("#resultats li[data-carte] .carte", (s) => s.map((x) => x.textContent)), ["Blog"]);
    await page.click("#cherche", { clickCount: 3 });
    await page.keyboard.press("Backspace");
    await page.goBack();
    await page.waitForFunction(() => window.sitemosaic.carte() === "site", { timeout: 5000 });
  });

  await cas("names on a map leave out what its titles share, and a generated folder names the one above", async () => {
    const noms = async (nomCarte) => {
      await page.evaluate((n) => window.sitemosaic.ouvreCarte(n), nomCarte);
      await page.waitForFunction((n) => window.sitemosaic.carte() === n && window.sitemosaic.etiquettes().length > 0,
                                 { timeout: 5000 }, nomCarte);
      return page.evaluate(() => window.sitemosaic.etiquettes());
    };
    const api = await noms("docs-api");
    assert.ok(api.every((x) => !/SQLite|Interface|version/.test(x)), api.join(" | "));
    assert.ok(api.includes("sqlite3_changes()") && api.includes("sqlite3_bind_int64()"), api.join(" | "));
    assert.ok(api.filter((x) => /^sqlite3_\w+\(\)$/.test(x)).length >= 3, api.join(" | "));
    // The legend too: the site's name that the sections' names share goes, and
    // a parenthesis kept stays beside its name.
    assert.deepEqual(await page.$$eval("#sections li span:nth-child(2)", (s) => s.map((x) => x.textContent)),
                     ["Documentation", "Blog (news)", "About us"]);
    const blog = await noms("blog");
    assert.ok(blog.includes("2024"), blog.join(" | "));
    // A section drawn whole, with no map of its own, has its name over its
    // block but no sign that it opens a map; a section that does has one.
    assert.ok(blog.includes("2023/"), blog.join(" | "));
    assert.ok(!blog.some((x) => x.includes("\u203a")), blog.join(" | "));
    assert.ok(!blog.some((x) => /html/.test(x)), blog.join(" | "));
    await page.evaluate(() => window.sitemosaic.ouvreCarte("site"));
  });

  await cas("only absolute http(s) URLs are links: //host and \\\\host stay text", async () => {
    await page.click("#voirProblemes");
    const liens = await page.$$eval("a[href]", (as) => as.map((a) => a.getAttribute("href")));
    assert.ok(liens.length > 0);
    assert.ok(liens.every((u) => /^https?:\/\/[^\/\\]/.test(u)), liens.join(" "));
    const textes = await page.$$eval("#problemes span.url, #problemes .de span", (s) => s.map((x) => x.textContent));
    assert.ok(textes.includes("//evil.example/x"), textes.join(" "));
    assert.ok(textes.includes("\\\\evil.example\\x"), textes.join(" "));
  });

  // The screenshot: the documentation's map, a search typed, a cell under the pointer.
  await page.evaluate(() => window.sitemosaic.ouvreCarte("docs"));
  await page.click("#voirPages");
  await page.type("#cherche", "lang");
  const p = await page.evaluate(() => window.sitemosaic.centreCellule(30, 20));
  await page.mouse.move(p.x, p.y);
  await page.screenshot({ path: capture });
  console.log(`screenshot: ${capture}`);

  await cas("no request left the file and the page raised no error", async () => {
    assert.deepEqual(refusees, []);
    assert.deepEqual(erreurs, []);
  });
} finally {
  await ferme();
}
if (echecs) { console.log(`${echecs} failed`); process.exit(1); }
console.log("all passed");
