// Opens report.html from disk in Debian's chromium, headless, with every
// request other than the file itself refused and recorded.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

export const CHROMIUM = process.env.SITEMOSAIC_CHROMIUM || "/usr/bin/chromium";

// A fresh private folder under the system's temporary directory; the caller
// removes it.
export function dossierTemporaire(prefixe) {
  return mkdtempSync(join(tmpdir(), prefixe));
}

export async function ouvreNavigateur() {
  const profil = dossierTemporaire("sitemosaic-chromium-");
  const navigateur = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      `--user-data-dir=${profil}`,
    ],
    protocolTimeout: 60000,
  });
  // A blank page held open for the browser's whole life: Chromium 156 was
  // seen to quit when pages were opened and closed in turn (the benchmark's
  // loads), taking the page still open with it.
  await navigateur.newPage();
  return {
    navigateur,
    async ferme() {
      await navigateur.close();
      rmSync(profil, { recursive: true, force: true });
    },
  };
}

// A page on `fichier`; `refusees` collects every request that was not the file
// (or data the page carries inside itself), each aborted before it left.
// With `intercepte` false the requests are only recorded (the benchmark: the
// interception itself sends each request through this process and back).
export async function ouvrePage(navigateur, fichier, { largeur = 1600, hauteur = 900, intercepte = true } = {}) {
  const page = await navigateur.newPage();
  await page.setViewport({ width: largeur, height: hauteur, deviceScaleFactor: 1 });
  const url = pathToFileURL(fichier).href;
  const refusees = [];
  const erreurs = [];
  await page.setRequestInterception(intercepte);
  page.on("request", (req) => {
    const u = req.url();
    if (u === url || u.startsWith("data:")) { if (intercepte) req.continue(); }
    else { refusees.push(u); if (intercepte) req.abort("blockedbyclient"); }
  });
  page.on("pageerror", (e) => erreurs.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") erreurs.push(m.text()); });
  return { page, url, refusees, erreurs };
}
