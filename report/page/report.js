"use strict";
// The report: the run's data sits in the page (#donnees); everything here is
// drawn from it, with no request to any file or host.
(function () {
  window.sitemosaicDebut = performance.now();  // the script starts: everything before is the browser's
  const D = JSON.parse(document.getElementById("donnees").textContent);
  const $ = (id) => document.getElementById(id);
  // The map's measures come with the data: the grid's side, the root page.
  const N = D.geometry.side;
  const RACINE = D.geometry.root;
  const A = D.atlas;  // null: one map from the tables alone
  // The first map is in #donnees; the others, and the problems, in #autres,
  // after this script: one JSON text a line (the problems, then each map),
  // gzip-compressed and in base64 (a fifth of their JSON's bytes: the browser
  // reads past them before it runs this script). They are unpacked once the
  // first map is on screen, or as soon as something needs them; the maps are
  // then read a few at a time between other work, and a map opened before
  // its turn is read at once.
  const cartes = D.maps.slice();
  cartes.length = D.mapCount;
  let textes = null;     // each other map's JSON text until it is read
  let problemes = [];
  let complet = D.mapCount <= 1;  // every map read
  let enAttente = [];    // what waits for every map
  let attenteTextes = [];  // what waits for one map
  let domLu = document.readyState !== "loading";
  let lecture = null;
  async function litAutres(texte) {
    const octets = typeof Uint8Array.fromBase64 === "function" ? Uint8Array.fromBase64(texte)
      : Uint8Array.from(atob(texte), (c) => c.charCodeAt(0));
    const flux = new Blob([octets]).stream().pipeThrough(new DecompressionStream("gzip"));
    return (await new Response(flux).text()).split("\n");
  }
  // Map k, read from its text the first time it is asked for.
  function carte(k) {
    if (!cartes[k] && textes && k > 0 && textes[k - 1]) {
      cartes[k] = JSON.parse(textes[k - 1]);
      textes[k - 1] = null;
    }
    return cartes[k];
  }
  function lance(liste) { for (const g of liste) g(); }
  function finit() {
    complet = true;
    const f = enAttente.concat(attenteTextes);
    enAttente = [];
    attenteTextes = [];
    lance(f);
  }
  // Reads the maps from k on for at most 8 ms, then lets the page answer.
  function litTranche(k) {
    const fin = performance.now() + 8;
    while (k < D.mapCount && performance.now() < fin) carte(k++);
    if (k < D.mapCount) setTimeout(() => litTranche(k), 0);
    else finit();
  }
  function chargeAutres() {
    if (complet || lecture || !domLu) return;
    const el = document.getElementById("autres");
    if (!el) return;
    lecture = litAutres(el.textContent.trim()).then((lignes) => {
      problemes = JSON.parse(lignes[0]).problems;
      textes = lignes.slice(1, D.mapCount);
      const f = attenteTextes;
      attenteTextes = [];
      lance(f);
      litTranche(1);
    }).catch((e) => {
      // Said on the page; whatever waited for them runs without them (a map
      // that is not there is not opened), rather than never.
      $("erreur").hidden = false;
      $("erreur").textContent = "The other maps of this report cannot be read: " + e;
      textes = [];
      finit();
    });
  }
  // Runs f now when every map is read, else once they are.
  function quandComplet(f) {
    if (complet) { f(); return; }
    enAttente.push(f);
    chargeAutres();
  }
  // Runs f once any map can be read with carte().
  function quandLisible(f) {
    if (complet || textes) { f(); return; }
    attenteTextes.push(f);
    chargeAutres();
  }
  let pret = false;  // the first map is drawn
  if (!domLu) document.addEventListener("DOMContentLoaded", () => { domLu = true; if (enAttente.length || attenteTextes.length || pret) chargeAutres(); });

  // ---- the map shown --------------------------------------------------------
  let C = null;          // the map shown (an entry of D.maps)
  let indiceCarte = -1;
  let grille = null;     // (row - 1) * N + column - 1 -> page, or null without a mosaic
  let infoPage = new Map();   // page -> {page, cells, depth, colour}
  let uniteDe = new Map();    // page -> its unit (kind, title, section, map, ...)
  let cellulesDe = null;      // page -> [cell indices], see cellulesPage
  let ilotCellule = new Int32Array(N * N);  // cell -> the island the inspector names, 0: none
  const urlDe = (page) => (Number.isInteger(page) && page >= 0 && page < C.urls.length ? C.urls[page] : "");
  const uniteUrl = (carte, u) => (u.url !== undefined ? u.url : carte.urls[u.index] || "");
  const titreDe = (page) => { const u = uniteDe.get(page); return u && u.title ? u.title : ""; };
  // A page's cells on the map shown. Only a highlight or the status line
  // asks, never the first drawing of a map: the table is built on first use.
  function cellulesPage(p) {
    if (!cellulesDe) {
      cellulesDe = new Map();
      if (grille) grille.forEach((q, i) => { if (!cellulesDe.has(q)) cellulesDe.set(q, []); cellulesDe.get(q).push(i); });
    }
    return cellulesDe.get(p) || [];
  }

  // The inspector's lines for cell (i, j): the island of the border to the
  // right of the cell, then the pages of the 5 by 5 cells around it, most
  // frequent first; among equal counts the page met first (columns from the
  // left, each from the top) comes first; "> " marks the page of the cell.
  function lignesInspecteur(i, j) {
    const pages = [], nombres = [];
    for (let di = -2; di <= 2; di++) {
      const x = i + di;
      if (x < 1 || x > N) continue;
      for (let dj = -2; dj <= 2; dj++) {
        const y = j + dj;
        if (y < 1 || y > N) continue;
        const g = grille[(y - 1) * N + x - 1];
        const k = pages.indexOf(g);
        if (k >= 0) nombres[k]++; else { pages.push(g); nombres.push(1); }
      }
    }
    const ici = grille[(j - 1) * N + i - 1];
    const ilot = ilotCellule[(j - 1) * N + i - 1];
    const lignes = [{ texte: ilot ? "   Ilot n\u00b0" + ilot : "   Hors Ilots", ilot: ilot || 0 }];
    for (let passe = 0; passe < pages.length; passe++) {
      let choisie = -1, meilleur = 0;
      for (let k = 0; k < pages.length; k++) if (nombres[k] > meilleur) { meilleur = nombres[k]; choisie = k; }
      const page = pages[choisie];
      lignes.push({ page, marque: page === ici, url: urlDe(page), nombre: meilleur });
      nombres[choisie] = 0;
    }
    return lignes;
  }

  // Only an absolute http or https URL becomes a link: nothing is resolved
  // against the page's own address, so "//host/x" or "\\host\x" stay text.
  function estAbsolue(url) {
    if (typeof url !== "string" || !/^https?:\/\/[^\/\\]/i.test(url)) return false;
    try {
      const u = new URL(url);
      return (u.protocol === "http:" || u.protocol === "https:") && u.hostname !== "";
    } catch (e) { return false; }
  }
  // A long URL cut in the middle: the host and the last path segment stay.
  function courte(url, max = 60) {
    if (!url || url.length <= max) return url || "";
    const m = /^([a-z][a-z0-9+.-]*:\/\/[^\/?#]*)(.*)$/i.exec(url);
    const tete = m ? m[1] : url.slice(0, 24), reste = m ? m[2] : url.slice(24);
    const sansFin = reste.replace(/\/$/, "");
    let fin = sansFin.slice(sansFin.lastIndexOf("/")) + (reste.endsWith("/") ? "/" : "");
    const place = Math.max(12, max - tete.length - 2);
    if (fin.length > place) fin = fin.slice(0, Math.ceil(place / 2)) + "\u2026" + fin.slice(fin.length - Math.floor(place / 2) + 1);
    return tete + "/\u2026" + fin;
  }
  function lien(url, classe, max) {
    const sur = estAbsolue(url);
    const el = document.createElement(sur ? "a" : "span");
    if (sur) { el.href = url; el.target = "_blank"; el.rel = "noopener noreferrer"; }
    if (classe) el.className = classe;
    el.textContent = courte(url, max);
    el.title = url;
    return el;
  }
  function pastille(page) {
    const s = document.createElement("span");
    s.className = "pastille";
    s.style.background = couleurPage(page);
    return s;
  }
  // Thousands apart by a narrow space. Written out rather than taken from
  // toLocaleString, whose first call loads the locale's data (40 ms).
  const nombre = (n) => {
    if (typeof n !== "number") return "?";
    const [e, f] = String(n).split(".");
    return e.replace(/\B(?=(\d{3})+$)/g, "\u202f") + (f !== undefined ? "." + f : "");
  };

  // ---- colours --------------------------------------------------------------
  // Hues by section (the golden angle keeps neighbours in the list apart),
  // shades within a section so that its units tell apart.
  function tsl(h, s, l) {
    const c = (1 - Math.abs(2 * l - 1)) * s, x = c * (1 - Math.abs(((h / 60) % 2) - 1)), m = l - c / 2;
    const [r, g, b] = h < 60 ? [c, x, 0] : h < 120 ? [x, c, 0] : h < 180 ? [0, c, x] : h < 240 ? [0, x, c] : h < 300 ? [x, 0, c] : [c, 0, x];
    const o = (v) => Math.round((v + m) * 255).toString(16).padStart(2, "0");
    return "#" + o(r) + o(g) + o(b);
  }
  const teinteSection = (s) => (210 + 137.508 * s) % 360;
  const NUANCES = [[0.62, 0.52], [0.55, 0.38], [0.7, 0.64], [0.5, 0.45], [0.66, 0.58], [0.58, 0.32], [0.75, 0.7], [0.45, 0.5]];
  const GRIS = "#6b7080";
  function rampe(t) {  // 0..1, light yellow to deep blue
    return tsl(55 + 175 * t, 0.65, 0.78 - 0.45 * t);
  }
  const COLORATIONS = [
    { cle: "section", nom: "section", possible: () => A !== null },
    { cle: "page", nom: "page", possible: () => true },
    { cle: "status", nom: "HTTP status", possible: () => D.has.status },
    { cle: "depth", nom: "depth", possible: () => true },
    { cle: "inlinks", nom: "inlinks", possible: () => D.has.inlinks },
  ].filter((c) => c.possible());
  let coloration = COLORATIONS[0].cle;
  let couleurs = new Map();  // page -> colour of the current colouring
  function calculeCouleurs() {
    couleurs = new Map();
    if (coloration === "page") { for (const [p, i] of infoPage) couleurs.set(p, i.colour); return; }
    if (coloration === "section") {
      const rangs = new Map();
      for (const [p] of infoPage) {  // most cells first
        const u = uniteDe.get(p);
        if (!u || typeof u.section !== "number") { couleurs.set(p, GRIS); continue; }
        const r = rangs.get(u.section) || 0;
        rangs.set(u.section, r + 1);
        const [sat, lum] = NUANCES[r % NUANCES.length];
        couleurs.set(p, tsl(teinteSection(u.section), sat, lum));
      }
      return;
    }
    if (coloration === "status") {
      for (const [p] of infoPage) {
        const u = uniteDe.get(p), st = u && u.status;
        couleurs.set(p, typeof st !== "number" ? GRIS : st < 300 ? "#4caf7a" : st < 400 ? "#5b8def" : st < 500 ? "#f5a142" : "#e0506a");
      }
      return;
    }
    const valeur = (p) => {
      const u = uniteDe.get(p);
      if (coloration === "depth") return u && typeof u.depth === "number" ? u.depth : infoPage.get(p).depth;
      return u && typeof u.inlinks === "number" ? Math.log1p(u.inlinks) : null;
    };
    let max = 0;
    for (const [p] of infoPage) { const v = valeur(p); if (typeof v === "number") max = Math.max(max, v); }
    for (const [p] of infoPage) {
      const v = valeur(p);
      couleurs.set(p, typeof v === "number" ? rampe(max > 0 ? v / max : 0) : GRIS);
    }
  }
  const couleurPage = (p) => couleurs.get(p) || GRIS;

  // ---- header -------------------------------------------------------------
  document.title = "sitemosaic \u2014 " + (D.input || "map");
  $("nom").textContent = A && A.root ? A.root : D.input || "";
  $("titreProfondeur").title = "layout steps from page " + RACINE;
  if (A) {
    const r = A.summary, n = (k) => nombre(r[k]);
    const phrases = [];
    if (r.pages !== undefined)
      phrases.push(n("pages") + " pages fetched" + (r.urls_seen !== undefined ? " among " + n("urls_seen") + " URLs seen" : "") +
                   (r.pages_on_maps !== undefined ? "; " + n("pages_on_maps") + " of them are on the " + D.mapCount + " maps" : "") + ".");
    if (r.non_pages) phrases.push(n("non_pages") + " URLs are not pages (errors, redirects, files): see Problems.");
    const horsCarte = [];
    if (r.navigation_links) horsCarte.push(n("navigation_links") + " navigation links (menus on most pages)");
    if (r.cross_links) horsCarte.push(n("cross_links") + " cross links");
    if (horsCarte.length)
      phrases.push(horsCarte.join(" and ") + " are not drawn" +
                   (r.layout_links !== undefined ? "; the " + n("layout_links") + " links that place each page under one parent are." : "."));
    $("resume").textContent = phrases.join(" ");
    $("resume").hidden = phrases.length === 0;
  }

  function metEntete() {
    const meta = $("meta");
    meta.replaceChildren();
    const lignes = [["seed", C.seed]];
    if (A) lignes.unshift(["map", C.title || C.name]);
    for (const [nom, valeur] of lignes) {
      const div = document.createElement("div");
      const dt = document.createElement("dt"), dd = document.createElement("dd");
      dt.textContent = nom; dd.textContent = valeur;
      div.append(dt, dd); meta.append(div);
    }
    $("chiffres").replaceChildren();
    for (const [nom, valeur] of [["pages", C.figures.pages], ["links", C.figures.links], ["rectangles", C.figures.rectangles], ["islands", C.figures.islands]]) {
      const li = document.createElement("li");
      const b = document.createElement("b"), s = document.createElement("span");
      b.textContent = valeur; s.textContent = nom;
      li.append(b, s); $("chiffres").append(li);
    }
    $("erreur").hidden = !C.error;
    $("erreur").textContent = C.error ? "The run" + (A ? " of this map" : "") + " stopped at " + C.error + (C.cause ? " (" + C.cause + ")" : "") : "";
  }

  // The way back up: the site map, then each map down to this one.
  function metFil() {
    const fil = $("fil");
    fil.hidden = !A;
    if (!A) return;
    const chaine = [];
    for (let k = indiceCarte, garde = 0; k !== null && k !== undefined && carte(k) && garde < 64; k = carte(k).parent, garde++) chaine.unshift(k);
    fil.replaceChildren();
    chaine.forEach((k, rang) => {
      if (rang) fil.append(Object.assign(document.createElement("span"), { className: "sep", textContent: "\u203a" }));
      const nom = cartes[k].title || cartes[k].name;
      if (k === indiceCarte) fil.append(Object.assign(document.createElement("span"), { className: "ici", textContent: nom }));
      else {
        const b = Object.assign(document.createElement("button"), { type: "button", textContent: nom });
        b.dataset.carte = k;
        fil.append(b);
      }
    });
  }
  $("fil").addEventListener("click", (e) => {
    const b = e.target.closest("button[data-carte]");
    if (b) ouvreCarte(Number(b.dataset.carte));
  });

  // The key of the colouring shown: the sections with their pages, or what
  // the other colourings' colours mean.
  function metCle() {
    const ul = $("sections");
    ul.replaceChildren();
    const entree = (couleur, texte, nb, titre) => {
      const li = document.createElement("li");
      const p = document.createElement("span"); p.className = "pastille"; p.style.background = couleur;
      const t = document.createElement("span"); t.textContent = texte; if (titre) t.title = titre;
      li.append(p, t);
      if (nb !== undefined) li.append(Object.assign(document.createElement("span"), { className: "nb", textContent: nb }));
      ul.append(li);
    };
    if (coloration === "section" && A) {
      const noms = sansCommuns(A.sections.map((sec) => sec.name || ""));
      A.sections.forEach((sec, k) => entree(tsl(teinteSection(k), 0.62, 0.52), noms[k] || courte(sec.prefix, 40), nombre(sec.pages),
                                            (sec.name ? sec.name + "\n" : "") + sec.prefix));
    }
    else if (coloration === "status") for (const [c, t] of [["#4caf7a", "2xx"], ["#5b8def", "3xx"], ["#f5a142", "4xx"], ["#e0506a", "5xx"], [GRIS, "no status (sections)"]]) entree(c, t);
    else if (coloration === "depth" || coloration === "inlinks") for (const [v, t] of [[0, "fewest"], [0.5, ""], [1, "most"]]) entree(rampe(v), t || "\u2026");
    ul.hidden = !ul.childElementCount;
  }
  const choixCouleurs = $("couleurs");
  for (const c of COLORATIONS) choixCouleurs.append(Object.assign(document.createElement("option"), { value: c.cle, textContent: c.nom }));
  choixCouleurs.addEventListener("change", () => { coloration = choixCouleurs.value; rafraichitCouleurs(); });

  // ---- views --------------------------------------------------------------
  // The colour view, then one view a stage picture, as the data lists them.
  const VUES = [
    { cle: "colours", nom: "Colour mosaic" },
    ...D.views.map((v) => ({ cle: v.key, nom: v.title, etape: v.stage })),
  ];
  const vues = [];
  let mode = "colours";  // one view's key, or "all"
  const conteneur = $("vues");
  for (const v of VUES) {
    const div = document.createElement("div");
    div.className = "vue";
    const canvas = document.createElement("canvas");
    const etiquette = document.createElement("span");
    etiquette.className = "etiquette";
    etiquette.textContent = v.nom;
    const absente = document.createElement("div");
    absente.className = "absente";
    absente.hidden = true;
    div.append(canvas, etiquette, absente);
    conteneur.append(div);
    // A view's drawing context is made when it is first drawn: the views
    // hidden at load cost nothing before the first map is on screen.
    vues.push({ ...v, div, canvas, absente, source: null, contexte: null, get ctx() { return this.contexte || (this.contexte = canvas.getContext("2d")); } });
  }
  const onglets = $("onglets");
  for (const [cle, nom] of [...VUES.map((v) => [v.cle, v.nom]), ["all", "All side by side"]]) {
    const b = document.createElement("button");
    b.type = "button"; b.textContent = nom; b.dataset.vue = cle;
    b.addEventListener("click", () => choisitMode(cle));
    onglets.append(b);
  }

  // The colour view, 8 pixels a cell with a dark line where two pages meet.
  // One canvas and one buffer of pixels for the colour view, whichever map is
  // shown: a map switch repaints them rather than allocating 640 kB anew.
  let toileCouleurs = null;
  function sourceCouleurs() {
    const L = N * 8;
    if (!toileCouleurs) {
      const c = document.createElement("canvas");
      c.width = c.height = L;
      const ctx = c.getContext("2d");
      const img = ctx.createImageData(L, L);
      toileCouleurs = { c, ctx, img, px: new Uint32Array(img.data.buffer) };
    }
    const { c, ctx, img, px } = toileCouleurs;
    // Pixels as 32-bit words, read back in the machine's byte order.
    const petit = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
    const mot = (r, g, b) => (petit ? ((255 << 24) | (b << 16) | (g << 8) | r) : ((r << 24) | (g << 16) | (b << 8) | 255)) >>> 0;
    const plein = new Map(), trait = new Map();
    for (const [p] of infoPage) {
      const h = parseInt(couleurPage(p).slice(1), 16), r = h >> 16, g = (h >> 8) & 255, b = h & 255;
      plein.set(p, mot(r, g, b));
      trait.set(p, mot(Math.round(r * 0.45), Math.round(g * 0.45), Math.round(b * 0.45)));
    }
    const gris = mot(128, 128, 128), grisTrait = mot(58, 58, 58);
    // A row of cells is one line of pixels repeated seven times, then its
    // eighth line, darker under each cell whose lower neighbour differs; a
    // cell whose right neighbour differs ends in a darker pixel. Runs of one
    // page are filled at once: this runs before the first map is on screen,
    // while the code is still interpreted, where a loop per pixel is slow.
    for (let r = 1; r <= N; r++) {
      const o = (r - 1) * 8 * L, bas = o + 7 * L, ligne = (r - 1) * N;
      for (let c0 = 0; c0 < N;) {
        const p = grille[ligne + c0];
        let c1 = c0 + 1;
        while (c1 < N && grille[ligne + c1] === p) c1++;
        px.fill(plein.has(p) ? plein.get(p) : gris, o + c0 * 8, o + c1 * 8);
        if (c1 < N) px[o + c1 * 8 - 1] = trait.has(p) ? trait.get(p) : grisTrait;
        c0 = c1;
      }
      px.copyWithin(bas, o, o + L);
      if (r < N)
        for (let col = 0; col < N; col++) {
          const p = grille[ligne + col];
          if (grille[ligne + N + col] !== p) px.fill(trait.has(p) ? trait.get(p) : grisTrait, bas + col * 8, bas + col * 8 + 8);
        }
      for (let y = 1; y < 7; y++) px.copyWithin(o + y * L, o, o + L);
    }
    ctx.putImageData(img, 0, 0);
    return c;
  }

  // The biggest regions get their name on the map: for each page the largest
  // rectangle of its cells (row by row, the classic histogram sweep), then
  // the pages by area; a name is drawn only where it fits.
  function etiquettesCarte() {
    if (C.etiquettes) return C.etiquettes;
    C.etiquettes = rectanglesLibres(grille).slice(0, 40);
    // A section drawn with its units here is one block: its name over it.
    // One walk up the tree a page, not a cell.
    const blocPage = new Map();
    const blocs = grille.map((p) => {
      let b = blocPage.get(p);
      if (b === undefined) { b = blocDe(p); if (b === null) b = -1; blocPage.set(p, b); }
      return b;
    });
    C.etiquettesBlocs = rectanglesLibres(blocs, -1);
    return C.etiquettes;
  }
  // The outermost section (or part) under the map's root that holds a unit
  // and is drawn with its units here: its block on this map. null for none.
  function blocDe(p) {
    let u = uniteDe.get(p), bloc = null;
    for (let garde = 0; u && u.index !== RACINE && garde < 100; garde++) {
      if (u.region === false && u.kind === "section") bloc = u.index;
      u = typeof u.parent === "number" ? uniteDe.get(u.parent) : null;
    }
    return bloc;
  }
  // For each value of a grid of keys but `sauf`, the largest rectangle of
  // its cells: the first of the largest met row by row from the top, each
  // from the left; the largest first, among equal areas the key met first.
  function rectanglesLibres(cles, sauf) {
    // Each key's cells, counted run by run along the rows, and its bounding
    // box, in the order the keys are met.
    const zones = new Map();  // key -> {n, c0, c1, r0, r1}
    for (let r = 0; r < N; r++) {
      const o = r * N;
      for (let a = 0; a < N;) {
        const p = cles[o + a];
        let b = a + 1;
        while (b < N && cles[o + b] === p) b++;
        const z = zones.get(p);
        if (!z) zones.set(p, { n: b - a, c0: a, c1: b - 1, r0: r, r1: r });
        else { z.n += b - a; if (a < z.c0) z.c0 = a; if (b - 1 > z.c1) z.c1 = b - 1; z.r1 = r; }
        a = b;
      }
    }
    const resultat = [];
    const pileD = new Int32Array(N + 1), pileH = new Int32Array(N + 1);  // the stack: starts and heights
    for (const [p, z] of zones) {
      if (p === sauf) continue;
      const W = z.c1 - z.c0 + 1, H = z.r1 - z.r0 + 1;
      // Cells that fill their box (most regions of a mosaic): the box. This
      // runs before the first map is on screen, while the code is still
      // interpreted: a sweep of every cell costs milliseconds there.
      if (z.n === W * H) { resultat.push({ page: p, aire: z.n, c: z.c0, r: z.r0, w: W, h: H }); continue; }
      // Else the classic histogram sweep over the box, row by row: each run
      // of the key swept with a stack of heights.
      let aire = 0, c = 0, r = 0, w = 0, h = 0;
      const hauteur = new Int32Array(W);
      for (let y = z.r0; y <= z.r1; y++) {
        const o = y * N + z.c0;
        for (let x = 0; x < W; x++) hauteur[x] = cles[o + x] === p ? hauteur[x] + 1 : 0;
        for (let a = 0; a < W;) {
          if (cles[o + a] !== p) { a++; continue; }
          let b = a;
          while (b < W && cles[o + b] === p) b++;
          let haut = 0;
          for (let x = a; x <= b; x++) {
            const hx = x < b ? hauteur[x] : 0;
            let debut = x;
            while (haut && pileH[haut - 1] >= hx) {
              haut--;
              const d = pileD[haut], hh = pileH[haut], s = hh * (x - d);
              if (s > aire) { aire = s; c = z.c0 + d; r = y - hh + 1; w = x - d; h = hh; }
              debut = d;
            }
            pileD[haut] = debut; pileH[haut] = hx; haut++;
          }
          a = b;
        }
      }
      resultat.push({ page: p, aire, c, r, w, h });
    }
    return resultat.sort((a, b) => b.aire - a.aire);
  }
  function decodeURIComponentSur(s) { try { return decodeURIComponent(s); } catch (e) { return s; } }
  // A title's parts: what separators (" -- ", " - ", " | ", dashes, a
  // middle dot) part, and a parenthesis at a part's end, nested ones
  // included ("java.base (Java SE 17)", "Geometry (GNU Octave (version
  // 7.3.0))"), where sites put their name beside the page's.
  function partiesTitre(t) {
    const parties = [];
    for (const brut of t.split(/\s+(?:--|[\u2014\u2013|\-\u00b7])\s+/)) {
      const x = brut.trim();
      const i = parentheseFinale(x);
      if (i > 0) parties.push(x.slice(0, i).trim(), x.slice(i));
      else if (x) parties.push(x);
    }
    return parties;
  }
  // Where the parenthesis that closes `x` opens, when a blank stands before
  // it; else -1.
  function parentheseFinale(x) {
    if (!x.endsWith(")")) return -1;
    let profondeur = 0;
    for (let i = x.length - 1; i > 0; i--) {
      if (x[i] === ")") profondeur++;
      else if (x[i] === "(" && --profondeur === 0) return /\s/.test(x[i - 1]) ? i : -1;
    }
    return -1;
  }
  // A part's name before a colon ("Eigen: Matrix class"), counted as "Eigen:".
  function avantDeuxPoints(x) {
    const m = /^([^:]*\S):\s+(\S.*)$/.exec(x);
    return m ? { nom: m[1] + ":", reste: m[2] } : null;
  }
  // Folder names that say how a site is built rather than what it holds.
  const GENERIQUES = new Set(["html", "htm", "doc", "docs", "index.html", "index.htm", "index.php", "en"]);
  // The last `n` segments of a URL's path that tell something: a
  // generated folder ("doc/html/") or an index page names the folder above.
  // Asked for each unit of the map shown, then again for the units named on
  // it: the answers are kept while the map is shown.
  const segmentsVus = new Map();
  function segmentParlant(url, n = 1) {
    const cle = n + " " + url;
    let seg = segmentsVus.get(cle);
    if (seg === undefined) { seg = segmentParlantDe(url, n); segmentsVus.set(cle, seg); }
    return seg;
  }
  function segmentParlantDe(url, n) {
    const chemin = url.replace(/[?#].*$/, "").replace(/^[a-z][a-z0-9+.-]*:\/\/[^/]*/i, "");
    const segs = chemin.split("/").filter((x) => x).map(decodeURIComponentSur);
    while (segs.length > 1 && GENERIQUES.has(segs[segs.length - 1].toLowerCase())) segs.pop();
    return segs.slice(-n).join("/");
  }
  // Titles without the parts that at least a third of them share (two at
  // the least): "Erlang -- Kernel Reference Manual" among others of its
  // kind reads "Kernel Reference Manual", and without a name before a colon
  // that as many share ("Eigen: Matrix class" reads "Matrix class"). A title
  // of shared parts alone stays whole.
  function partiesCommunes(titres) {
    const compte = new Map();
    let n = 0;
    for (const t of titres) {
      if (!t) continue;
      n++;
      const vus = new Set();
      for (const x of partiesTitre(t)) {
        vus.add(x);
        const a = avantDeuxPoints(x);
        if (a) vus.add(a.nom);
      }
      for (const x of vus) compte.set(x, (compte.get(x) || 0) + 1);
    }
    const communs = new Set();
    for (const [x, k] of compte) if (k >= 2 && 3 * k >= n) communs.add(x);
    return communs;
  }
  function sansParties(t, communs) {
    const parties = partiesTitre(t);
    const propres = [];
    let retire = false;
    for (const x of parties) {
      const a = avantDeuxPoints(x);
      if (communs.has(x)) retire = true;
      else if (a && communs.has(a.nom)) retire = true, propres.push(a.reste);
      else propres.push(x);
    }
    return propres.length && retire ? propres : null;
  }
  // Parts put back together: a dash between two, a blank before a
  // parenthesis, as the title had it.
  function joint(parties) {
    return parties.reduce((t, x) => (t ? t + (x[0] === "(" ? " " : " \u2014 ") : "") + x, "");
  }
  function sansCommuns(titres) {
    const communs = partiesCommunes(titres);
    return titres.map((t) => { const p = t && sansParties(t, communs); return p ? joint(p) : t; });
  }
  // Per map: the title parts that at least a third of its titled units
  // share (two at the least), and how many units share each segment.
  function nomsDeLaCarte() {
    if (C.nomsCarte) return C.nomsCarte;
    const segments = new Map();
    for (const u of C.units) {
      if (u.index === RACINE) continue;
      const url = uniteUrl(C, u);
      if (u.kind !== "group" && url) {
        const seg = segmentParlant(url);
        if (seg) segments.set(seg, (segments.get(seg) || 0) + 1);
      }
    }
    const communs = partiesCommunes(C.units.filter((u) => u.index !== RACINE).map((u) => u.title));
    C.nomsCarte = { communs, segments };
    return C.nomsCarte;
  }

  // One view transform for every map: cell (c, r)'s top-left corner is at
  // (x0 + (c - 1) * s, y0 + (r - 1) * s) in CSS pixels of the canvas.
  const vueT = { s: 8, x0: 0, y0: 0, ajuste: true };
  function vueActive() { return vues.find((v) => v.div.style.display !== "none" && v.canvas.clientWidth > 0) || vues[0]; }
  function echelleAjustee() {
    const c = vueActive().canvas;
    return Math.max(1, Math.min(c.clientWidth, c.clientHeight) * 0.94 / N);
  }
  function ajuste() {
    const c = vueActive().canvas;
    vueT.s = echelleAjustee();
    vueT.x0 = (c.clientWidth - N * vueT.s) / 2;
    vueT.y0 = (c.clientHeight - N * vueT.s) / 2;
    vueT.ajuste = true;
    redessine();
  }
  function zoome(facteur, cx, cy) {
    const min = echelleAjustee() * 0.5, max = 120;
    const s = Math.min(max, Math.max(min, vueT.s * facteur));
    vueT.x0 = cx - (cx - vueT.x0) * (s / vueT.s);
    vueT.y0 = cy - (cy - vueT.y0) * (s / vueT.s);
    vueT.s = s;
    vueT.ajuste = false;
    redessine();
  }
  // The views of mode `cle` shown, the others hidden, its tab lit.
  function montreMode(cle) {
    mode = cle;
    conteneur.className = cle === "all" ? "toutes" : "une";
    for (const v of vues) {
      v.div.style.display = cle === "all" || v.cle === cle ? "" : "none";
      if (C && v.div.style.display === "" && !v.source && C.images[v.cle]) v.source = imageVue(v.cle).img;
    }
    for (const b of onglets.children) b.classList.toggle("actif", b.dataset.vue === cle);
  }
  function choisitMode(cle) {
    montreMode(cle);
    dimensionne();
    ajuste();
  }
  function dimensionne() {
    const dpr = window.devicePixelRatio || 1;
    for (const v of vues) {
      const w = Math.round(v.canvas.clientWidth * dpr), h = Math.round(v.canvas.clientHeight * dpr);
      if (v.canvas.width !== w || v.canvas.height !== h) { v.canvas.width = w; v.canvas.height = h; }
    }
  }

  // ---- highlight ----------------------------------------------------------
  let survolPage = null;     // page under the pointer in the legend or the panel
  let pageChoisie = null;    // page a search hit opened
  let ilotChoisi = 0;        // island clicked in the list
  let recherche = "";
  let survolCellule = null;  // [column, row] under the pointer on a map
  let cache = null;          // {cle, voile: Path2D, contour: Path2D, bords: Path2D}

  function pagesTrouvees() {
    if (!recherche) return [];
    const t = recherche.toLowerCase();
    return [...infoPage.keys()].filter((p) => urlDe(p).toLowerCase().includes(t) || titreDe(p).toLowerCase().includes(t));
  }
  // The cells on either side of an island's borders.
  function cellulesAutour(ilot) {
    return [...new Set(ilot.sides)];
  }
  function surbrillance() {
    if (survolPage !== null) return { cle: "p" + survolPage, cellules: cellulesPage(survolPage), ilot: 0 };
    if (ilotChoisi) return { cle: "i" + ilotChoisi, cellules: cellulesAutour(C.islands[ilotChoisi - 1]), ilot: ilotChoisi };
    if (pageChoisie !== null) return { cle: "c" + pageChoisie, cellules: cellulesPage(pageChoisie), ilot: 0 };
    if (recherche) {
      const cellules = [];
      for (const p of pagesTrouvees()) cellules.push(...cellulesPage(p));
      return { cle: "r" + recherche, cellules, ilot: 0 };
    }
    return null;
  }
  // Border segments, in cell units, of the islands given: each side pair is
  // two cells next to each other, in a row or in a column.
  function segments(chemin, ilots) {
    for (const ilot of ilots) {
      const s = ilot.sides;
      for (let m = 0; m < s.length; m += 2) {
        const a = s[m], b = s[m + 1], c = a % N, r = (a - c) / N;
        if (b === a + 1) { chemin.moveTo(c + 1, r); chemin.lineTo(c + 1, r + 1); }
        else { chemin.moveTo(c, r + 1); chemin.lineTo(c + 1, r + 1); }
      }
    }
  }
  // Paths in cell units: the veil over every cell left out, the outline of the
  // highlighted region, and an island's borders.
  function chemins(h) {
    if (cache && cache.cle === h.cle) return cache;
    const dedans = new Uint8Array(N * N);
    for (const k of h.cellules) dedans[k] = 1;
    const voile = new Path2D(), contour = new Path2D(), bords = new Path2D();
    for (let r = 0; r < N; r++) {
      let debut = -1;
      for (let c = 0; c <= N; c++) {
        const hors = c < N && !dedans[r * N + c];
        if (hors && debut < 0) debut = c;
        if (!hors && debut >= 0) { voile.rect(debut, r, c - debut, 1); debut = -1; }
      }
      for (let c = 0; c < N; c++) {
        if (!dedans[r * N + c]) continue;
        if (c === 0 || !dedans[r * N + c - 1]) { contour.moveTo(c, r); contour.lineTo(c, r + 1); }
        if (c === N - 1 || !dedans[r * N + c + 1]) { contour.moveTo(c + 1, r); contour.lineTo(c + 1, r + 1); }
        if (r === 0 || !dedans[(r - 1) * N + c]) { contour.moveTo(c, r); contour.lineTo(c + 1, r); }
        if (r === N - 1 || !dedans[(r + 1) * N + c]) { contour.moveTo(c, r + 1); contour.lineTo(c + 1, r + 1); }
      }
    }
    if (h.ilot) segments(bords, [C.islands[h.ilot - 1]]);
    cache = { cle: h.cle, voile, contour, bords: h.ilot ? bords : null };
    return cache;
  }

  // ---- drawing ------------------------------------------------------------
  let demande = 0;
  function redessine() {
    if (!demande) demande = requestAnimationFrame(() => { demande = 0; dessineTout(); });
  }
  // Everything drawn now: a drawing still asked for the next frame would
  // only draw the same again.
  function dessineTout() {
    if (demande) { cancelAnimationFrame(demande); demande = 0; }
    dimensionne();
    const h = surbrillance();
    const ch = h && grille ? chemins(h) : null;
    for (const v of vues) if (v.div.style.display !== "none") dessine(v, ch);
    $("facteur").textContent = Math.round(vueT.s / echelleAjustee() * 100) + "%";
  }
  function traitDouble(ctx, chemin, s, large) {
    ctx.lineCap = "round";
    ctx.strokeStyle = "#000";
    ctx.lineWidth = Math.max(large ? 4 : 3, s / 3) / s;
    ctx.stroke(chemin);
    ctx.strokeStyle = "#fff";
    ctx.lineWidth = Math.max(large ? 2 : 1.5, s / 6) / s;
    ctx.stroke(chemin);
  }
  function dessine(v, ch) {
    const ctx = v.ctx, dpr = window.devicePixelRatio || 1;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = "#0b0c10";
    ctx.fillRect(0, 0, v.canvas.width, v.canvas.height);
    if (!v.source) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.imageSmoothingEnabled = false;
    const s = vueT.s;
    ctx.drawImage(v.source, vueT.x0, vueT.y0, N * s, N * s);
    ctx.save();
    ctx.translate(vueT.x0, vueT.y0);
    ctx.scale(s, s);
    ctx.strokeStyle = "rgba(255,255,255,.35)";
    ctx.lineWidth = 1 / s;
    ctx.strokeRect(0, 0, N, N);
    // Without its picture in the report, the zones view is the colour view
    // with every island's borders drawn from the data.
    if (v.dessinee && C.bordsTous) traitDouble(ctx, C.bordsTous, s, false);
    if (ch) {
      ctx.fillStyle = "rgba(8,9,12,.72)";
      ctx.fill(ch.voile);
      ctx.strokeStyle = "#f5b942";
      ctx.lineWidth = 2 / s;
      ctx.stroke(ch.contour);
      if (ch.bords) traitDouble(ctx, ch.bords, s, true);
    }
    if (v.cle === "colours" || v.dessinee) dessineEtiquettes(ctx, s, ch);
    if (survolCellule) {
      const [c, r] = survolCellule;
      // The 5 by 5 cells the inspector tallies, and the cell itself.
      ctx.strokeStyle = "rgba(255,255,255,.55)";
      ctx.setLineDash([3 / s, 3 / s]);
      ctx.lineWidth = 1 / s;
      const x1 = Math.max(0, c - 3), y1 = Math.max(0, r - 3), x2 = Math.min(N, c + 2), y2 = Math.min(N, r + 2);
      ctx.strokeRect(x1, y1, x2 - x1, y2 - y1);
      ctx.setLineDash([]);
      ctx.lineWidth = 3 / s;
      ctx.strokeStyle = "#000";
      ctx.strokeRect(c - 1, r - 1, 1, 1);
      ctx.lineWidth = 1.5 / s;
      ctx.strokeStyle = "#fff";
      ctx.strokeRect(c - 1, r - 1, 1, 1);
    }
    ctx.restore();
  }
  function dessineEtiquettes(ctx, s, ch) {
    if (!grille || ch) return;
    ctx.save();
    ctx.setTransform(window.devicePixelRatio || 1, 0, 0, window.devicePixelRatio || 1, vueT.x0 * (window.devicePixelRatio || 1), vueT.y0 * (window.devicePixelRatio || 1));
    const taille = Math.max(10, Math.min(15, s * 1.1));
    ctx.font = "600 " + taille + "px system-ui, sans-serif";
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    const unites = etiquettesCarte();
    // Sections' blocks first, in a larger type; no two names overlap.
    const poses = [];
    // The first of a unit's names that fits: its title without what most
    // titles of the map share (the site's name), its first part, the
    // page's own name after "Site: ", its path's last telling segment.
    const { communs, segments } = nomsDeLaCarte();
    const noms = (page, suite) => {
      const r = [];
      const t = titreDe(page);
      const unite = uniteDe.get(page);
      // A part's URL is its section's: its last segment would name the
      // section, not the part.
      const seg = unite && unite.kind === "group" ? "" : segmentParlant(urlDe(page));
      // Two units of the map with one segment ("java/" in two modules):
      // each is named with the segment above it.
      const segNom = seg && segments.get(seg) > 1 ? segmentParlant(urlDe(page), 2) : seg;
      // A title made of the path alone is the segment's.
      if (t && !(seg && (t === seg + "/" || t === seg))) {
        const propres = sansParties(t, communs);
        const sans = propres || partiesTitre(t);
        r.push(propres ? joint(propres) : t);
        if (sans.length > 1) r.push(sans[0]);
        // "Site: Page" titles: the page's own name.
        const propre = (sans[0] || "").split(/:\s+/).slice(1).join(": ");
        if (propre) r.push(propre);
      }
      const titres = r.length;
      if (segNom) r.push(segNom + (unite && unite.kind === "section" ? "/" : ""));
      const liste = r.map((x) => x + suite);
      // Cut short, the shortest title reads better than a file name.
      liste.aCouper = titres ? r[titres - 1] : r[r.length - 1];
      return liste;
    };
    // Widths measured in this placement, by size and text: a name tried
    // whole, or cut, is measured once.
    const largeurs = new Map();
    let tailleMesuree = taille;  // the size ctx.font holds
    const largeur = (texte) => {
      const cle = tailleMesuree + "\n" + texte;
      let l = largeurs.get(cle);
      if (l === undefined) { l = ctx.measureText(texte).width; largeurs.set(cle, l); }
      return l;
    };
    // A name cut short to fit, when no name fits whole: the longest cut that
    // fits, found by halving (a longer cut is never narrower).
    const coupe = (texte, suite, w) => {
      const essai = (n) => texte.slice(0, n).trimEnd() + "\u2026" + suite;
      const tient = (n) => largeur(essai(n)) + 8 <= w;
      let bas = 6, haut = texte.length - suite.length - 1;
      if (haut < bas || !tient(bas)) return undefined;
      while (bas < haut) {
        const m = (bas + haut + 1) >> 1;
        if (tient(m)) bas = m; else haut = m - 1;
      }
      return essai(bas);
    };
    const pose = (e, textes, t, suite) => {
      const w = e.w * s, h = e.h * s;
      if (h < t + 4) return;
      if (t !== tailleMesuree) { ctx.font = "600 " + t + "px system-ui, sans-serif"; tailleMesuree = t; }
      const texte = textes.find((x) => largeur(x) + 8 <= w) ||
        (textes.aCouper ? coupe(textes.aCouper + suite, suite, w) : undefined);
      if (!texte) return;
      const l = largeur(texte);
      const x = (e.c + e.w / 2) * s, y = (e.r + e.h / 2) * s;
      const boite = [x - l / 2 - 2, y - t / 2 - 2, x + l / 2 + 2, y + t / 2 + 2];
      if (poses.some((b) => b[0] < boite[2] && boite[0] < b[2] && b[1] < boite[3] && boite[1] < b[3])) return;
      poses.push(boite);
      C.nomsPoses.liste.push({ texte, x, y, t });
    };
    // Where the names go depends on the map and the scale only: found once,
    // not on every frame of a hover.
    if (!C.nomsPoses || C.nomsPoses.s !== s) {
      C.nomsPoses = { s, liste: [] };
      // The arrow after a name: the unit opens a map of its own (a section
      // drawn whole here has none).
      const suiteDe = (p) => { const u = uniteDe.get(p); return u && typeof u.map === "number" ? " \u203a" : ""; };
      const poseNom = (e, t) => { const suite = suiteDe(e.page); pose(e, noms(e.page, suite), t, suite); };
      for (const e of C.etiquettesBlocs || []) poseNom(e, Math.round(taille * 1.25));
      for (const e of unites) poseNom(e, taille);
    }
    ctx.lineWidth = 3;
    ctx.strokeStyle = "rgba(0,0,0,.7)";
    ctx.fillStyle = "#fff";
    let police = 0;
    for (const { texte, x, y, t } of C.nomsPoses.liste) {
      if (t !== police) { ctx.font = "600 " + t + "px system-ui, sans-serif"; police = t; }
      ctx.strokeText(texte, x, y);
      ctx.fillText(texte, x, y);
    }
    ctx.restore();
  }

  // ---- inspector panel ----------------------------------------------------
  const lignesEl = $("lignes");
  function montreCellule(c, r) {
    $("position").textContent = "column " + c + ", row " + r;
    const frag = document.createDocumentFragment();
    for (const l of lignesInspecteur(c, r)) {
      const div = document.createElement("div");
      div.className = "ligne";
      if (l.page === undefined) {
        div.classList.add("ilot");
        div.textContent = l.texte;
        if (l.ilot) div.dataset.ilot = l.ilot;
        frag.append(div);
        continue;
      }
      if (l.marque) div.classList.add("marquee");
      div.dataset.page = l.page;
      div.append(l.marque ? "> " : "  ", pastille(l.page), lien(l.url, "", 44), "   (" + l.nombre + ")");
      frag.append(div);
      const t = titreDe(l.page);
      if (t) frag.append(Object.assign(document.createElement("div"), { className: "titreLigne", textContent: t }));
    }
    lignesEl.replaceChildren(frag);
  }
  lignesEl.addEventListener("mouseover", (e) => {
    const l = e.target.closest(".ligne[data-page]");
    metSurvolPage(l ? Number(l.dataset.page) : null);
  });
  lignesEl.addEventListener("mouseleave", () => metSurvolPage(null));

  function metSurvolPage(p) {
    if (survolPage === p) return;
    survolPage = p;
    for (const li of legende.children) li.classList.toggle("choisie", Number(li.dataset.page) === p);
    statut();
    redessine();
  }

  // ---- pointer on the maps ------------------------------------------------
  let glisse = null;
  function celluleSous(e, canvas) {
    const rect = canvas.getBoundingClientRect();
    const x = e.clientX - rect.left, y = e.clientY - rect.top;
    const c = Math.floor((x - vueT.x0) / vueT.s) + 1, r = Math.floor((y - vueT.y0) / vueT.s) + 1;
    return c >= 1 && c <= N && r >= 1 && r <= N ? [c, r] : null;
  }
  // The map a cell opens: its unit is a section drawn as one region here.
  // Or the outermost section around it that has a map: a click inside a
  // section's block opens that section's map, one level down.
  function carteSous(cell) {
    if (!cell || !grille) return null;
    let u = uniteDe.get(grille[(cell[1] - 1) * N + cell[0] - 1]), carte = null;
    for (let garde = 0; u && u.index !== RACINE && garde < 100; garde++) {
      if (u.kind !== "page" && typeof u.map === "number" && u.map > 0 && u.map < cartes.length && u.map !== indiceCarte) carte = u.map;
      u = typeof u.parent === "number" ? uniteDe.get(u.parent) : null;
    }
    return carte;
  }
  for (const v of vues) {
    const cv = v.canvas;
    cv.addEventListener("pointerdown", (e) => {
      glisse = { x: e.clientX, y: e.clientY, x0: vueT.x0, y0: vueT.y0, bouge: false };
      cv.setPointerCapture(e.pointerId);
      cv.classList.add("glisse");
    });
    cv.addEventListener("pointerup", (e) => {
      const g = glisse;
      glisse = null;
      cv.releasePointerCapture(e.pointerId);
      cv.classList.remove("glisse");
      // A click, not a drag, on a section's region opens its map.
      if (g && !g.bouge) {
        const k = carteSous(celluleSous(e, cv));
        if (k !== null) ouvreCarte(k);
      }
    });
    cv.addEventListener("pointermove", (e) => {
      if (glisse) {
        if (Math.abs(e.clientX - glisse.x) + Math.abs(e.clientY - glisse.y) > 4) glisse.bouge = true;
        if (!glisse.bouge) return;
        vueT.x0 = glisse.x0 + e.clientX - glisse.x;
        vueT.y0 = glisse.y0 + e.clientY - glisse.y;
        vueT.ajuste = false;
        redessine();
        return;
      }
      if (!grille) return;
      const cell = celluleSous(e, cv);
      if (!cell) { if (survolCellule) { survolCellule = null; redessine(); } return; }
      if (survolCellule && survolCellule[0] === cell[0] && survolCellule[1] === cell[1]) return;
      survolCellule = cell;
      cv.classList.toggle("ouvre", carteSous(cell) !== null);
      montreCellule(cell[0], cell[1]);
      redessine();
    });
    cv.addEventListener("pointerleave", () => { if (!glisse && survolCellule) { survolCellule = null; redessine(); } });
    cv.addEventListener("wheel", (e) => {
      e.preventDefault();
      const rect = cv.getBoundingClientRect();
      zoome(Math.pow(1.0015, -e.deltaY), e.clientX - rect.left, e.clientY - rect.top);
    }, { passive: false });
  }
  const centre = () => { const c = vueActive().canvas; return [c.clientWidth / 2, c.clientHeight / 2]; };
  $("plus").addEventListener("click", () => zoome(1.25, ...centre()));
  $("moins").addEventListener("click", () => zoome(0.8, ...centre()));
  $("ajuste").addEventListener("click", ajuste);
  document.addEventListener("keydown", (e) => {
    if (e.target === $("cherche") || e.target === choixCouleurs) return;
    if (e.key === "+" || e.key === "=") zoome(1.25, ...centre());
    else if (e.key === "-") zoome(0.8, ...centre());
    else if (e.key === "0") ajuste();
  });
  window.addEventListener("resize", () => { dimensionne(); if (vueT.ajuste) ajuste(); else redessine(); });

  // ---- legend, islands, problems -------------------------------------------
  const legende = $("legende");
  const listeIlots = $("ilots");
  function nomSection(u) {
    return A && u && typeof u.section === "number" && A.sections[u.section] ? A.sections[u.section].name || A.sections[u.section].prefix : "";
  }
  function titreEtUrl(page, classeUrl) {
    const span = document.createElement("span");
    span.className = "nom";
    const t = titreDe(page), u = uniteDe.get(page);
    if (t) span.append(Object.assign(document.createElement("span"), { className: "titre", textContent: t }));
    if (u && u.kind === "section") span.append(Object.assign(document.createElement("span"), { className: "genre", textContent: u.pages !== undefined ? "section, " + nombre(u.pages) + " pages" : "section" }));
    span.append(lien(urlDe(page), classeUrl));
    return span;
  }
  function remplitLegende() {
    legende.replaceChildren();
    $("nbPages").textContent = C.pages.length;
    for (const [page, cells, depth] of C.pages) {
      const li = document.createElement("li");
      li.dataset.page = page;
      const num = document.createElement("span");
      num.className = "num";
      num.append(pastille(page), String(page));
      const nb = document.createElement("span"); nb.className = "nb"; nb.textContent = cells;
      const prof = document.createElement("span"); prof.className = "prof"; prof.textContent = depth === null ? "\u2013" : depth;
      li.append(num, titreEtUrl(page, "url"), nb, prof);
      legende.append(li);
    }
    if (!C.pages.length) legende.innerHTML = '<li class="vide-liste">No map: the mosaic stage did not complete.</li>';
    filtreLegende();
  }
  legende.addEventListener("mouseover", (e) => {
    const li = e.target.closest("li[data-page]");
    metSurvolPage(li ? Number(li.dataset.page) : null);
  });
  legende.addEventListener("mouseleave", () => metSurvolPage(null));

  function remplitIlots() {
    listeIlots.replaceChildren();
    $("nbIlots").textContent = C.islands.length;
    C.islands.forEach((ilot, k) => {
      const li = document.createElement("li");
      li.dataset.ilot = k + 1;
      const tete = document.createElement("div");
      tete.className = "tete";
      const t = document.createElement("span");
      const pl = (n, mot) => n + " " + mot + (n === 1 ? "" : "s");
      t.textContent = pl(ilot.cells.length, "cell") + ", " + pl(ilot.borders, "border");
      tete.append("Island " + (k + 1), t);
      // What the island joins: the pages on either side of its borders.
      const pages = document.createElement("div");
      pages.className = "pagesIlot";
      for (const [p, n] of ilot.pages) {
        const s = document.createElement("span");
        const sec = nomSection(uniteDe.get(p));
        const nom = titreDe(p) || courte(urlDe(p), 48) || "page " + p;
        s.title = urlDe(p) + " (" + n + " cells)";
        s.append(pastille(p), nom + (sec && sec.toLowerCase() !== nom.toLowerCase() ? " \u00b7 " + sec : ""));
        pages.append(s);
      }
      li.append(tete, pages);
      listeIlots.append(li);
    });
    if (!C.islands.length) listeIlots.innerHTML = '<li class="vide-liste">No islands on this map.</li>';
  }
  listeIlots.addEventListener("click", (e) => {
    const li = e.target.closest("li[data-ilot]");
    if (!li) return;
    const k = Number(li.dataset.ilot);
    ilotChoisi = ilotChoisi === k ? 0 : k;
    for (const x of listeIlots.children) x.classList.toggle("choisie", Number(x.dataset.ilot) === ilotChoisi);
    statut();
    redessine();
  });

  if (A && A.problemCount) {
    $("voirProblemes").hidden = false;
    $("nbProblemes").textContent = A.problemCount;
  }
  function remplitProblemes() {
    const ol = $("problemes");
    if (ol.childElementCount) return;
    for (const p of problemes) {
      const li = document.createElement("li");
      const tete = document.createElement("div");
      tete.className = "tete";
      tete.append(lien(p.url, "url"), Object.assign(document.createElement("span"), { className: "etat", textContent: p.reason || (p.status !== null ? String(p.status) : "") }));
      const de = document.createElement("div");
      de.className = "de";
      const n = typeof p.from_count === "number" ? p.from_count : p.from.length;
      de.append("linked from " + nombre(n) + (n === 1 ? " page" : " pages") + (p.from.length ? ": " : ""));
      p.from.forEach((u, k) => { if (k) de.append(", "); de.append(lien(u)); });
      li.append(tete, de);
      ol.append(li);
    }
  }

  function statut() {
    let t = "";
    if (survolPage !== null) t = "page " + survolPage + ": " + cellulesPage(survolPage).length + " cells";
    else if (ilotChoisi) t = "island " + ilotChoisi + ": " + C.islands[ilotChoisi - 1].cells.length + " cells";
    else if (recherche) {
      const trouvees = pagesTrouvees();
      let n = 0;
      for (const p of trouvees) n += cellulesPage(p).length;
      t = trouvees.length + (trouvees.length === 1 ? " page, " : " pages, ") + n + " cells";
    }
    $("statut").textContent = t;
  }
  function filtreLegende() {
    const trouvees = new Set(pagesTrouvees());
    for (const li of legende.children) {
      const p = Number(li.dataset.page);
      li.classList.toggle("trouvee", recherche !== "" && trouvees.has(p));
      li.classList.toggle("cachee", recherche !== "" && !trouvees.has(p));
    }
  }

  // ---- search across every map -----------------------------------------------
  // The hits of the whole atlas, with their map; a click opens the map that
  // draws the page and highlights it. A map that only holds a page inside a
  // collapsed section is not the one that shows it: the deepest map wins.
  const resultats = $("resultats");
  const MAX_RESULTATS = 200;
  function chercheAtlas(t) {
    const vus = new Map();  // url -> hit
    cartes.forEach((carte, k) => {
      for (const u of carte.units) {
        if (u.kind === "group" && u.region === false) continue;  // a node of the map's tree, nothing to show
        const url = uniteUrl(carte, u);
        if (!url.toLowerCase().includes(t) && !(u.title || "").toLowerCase().includes(t)) continue;
        const cle = u.kind + " " + url;
        const deja = vus.get(cle);
        // A page may be on a section's block of its parent's map and on the
        // section's own map; a section on its parent and on its own map.
        // Maps come parents first: the deepest map, which shows it largest, wins.
        if (!deja || u.kind === "page" || (u.kind === "section" && typeof u.map !== "number")) vus.set(cle, { carte: k, unite: u, url });
      }
    });
    return [...vus.values()];
  }
  function montreResultats() {
    resultats.replaceChildren();
    resultats.hidden = !A || cartes.length < 2 || !recherche;
    if (resultats.hidden) return;
    if (!complet) { quandComplet(montreResultats); return; }
    const t = recherche.toLowerCase();
    const hits = chercheAtlas(t);
    for (const h of hits.slice(0, MAX_RESULTATS)) {
      const li = document.createElement("li");
      li.dataset.carte = h.carte;
      li.dataset.page = h.unite.index;
      const carte = cartes[h.carte];
      const titre = Object.assign(document.createElement("span"), { className: "titre", textContent: h.unite.title || nomCourt0(h.url) });
      const ou = Object.assign(document.createElement("span"), { className: "carte", textContent: carte.title || carte.name });
      const url = Object.assign(document.createElement("span"), { className: "url", textContent: courte(h.url), title: h.url });
      li.append(titre, ou, url);
      resultats.append(li);
    }
    if (!hits.length) resultats.innerHTML = '<li class="vide-liste">Nothing on any map.</li>';
    else if (hits.length > MAX_RESULTATS) resultats.append(Object.assign(document.createElement("li"), { className: "vide-liste", textContent: (hits.length - MAX_RESULTATS) + " more: refine the search" }));
  }
  function nomCourt0(url) { const u = url.replace(/[?#].*$/, "").replace(/\/$/, ""); return decodeURIComponentSur(u.slice(u.lastIndexOf("/") + 1)) || url; }
  resultats.addEventListener("click", (e) => {
    const li = e.target.closest("li[data-carte]");
    if (!li) return;
    ouvreCarte(Number(li.dataset.carte), Number(li.dataset.page));
  });
  $("cherche").addEventListener("input", (e) => {
    recherche = e.target.value;
    pageChoisie = null;
    filtreLegende();
    montreResultats();
    montreListe("pages");
    statut();
    redessine();
  });

  function montreListe(quoi) {
    legende.hidden = quoi !== "pages"; $("entetePages").hidden = quoi !== "pages";
    listeIlots.hidden = quoi !== "ilots";
    $("problemes").hidden = quoi !== "problemes";
    $("voirPages").classList.toggle("actif", quoi === "pages");
    $("voirIlots").classList.toggle("actif", quoi === "ilots");
    $("voirProblemes").classList.toggle("actif", quoi === "problemes");
  }
  $("voirPages").addEventListener("click", () => montreListe("pages"));
  $("voirIlots").addEventListener("click", () => montreListe("ilots"));
  $("voirProblemes").addEventListener("click", () => quandComplet(() => { remplitProblemes(); montreListe("problemes"); }));

  // ---- opening a map -------------------------------------------------------
  function rafraichitCouleurs() {
    calculeCouleurs();
    const v = vues[0];
    v.source = grille ? sourceCouleurs() : null;
    for (const vz of vues) if (vz.dessinee) vz.source = v.source;
    for (const li of legende.querySelectorAll(".pastille")) {
      const p = Number(li.closest("li").dataset.page);
      li.style.background = couleurPage(p);
    }
    remplitIlots();
    metCle();
    // The key's height changes the map's room.
    dimensionne();
    if (vueT.ajuste) ajuste(); else redessine();
  }

  // A picture of the map shown, decoded the first time its view is on
  // screen: a map switch costs only the views that are shown.
  function imageVue(cle) {
    if (!C.vues[cle]) {
      const lesVues = C.vues;
      const img = new Image();
      img.src = C.images[cle];
      const entree = { img, pret: false };
      entree.chargement = img.decode().then(() => { entree.pret = true; if (C.vues === lesVues) redessine(); }, () => {});
      lesVues[cle] = entree;
    }
    return C.vues[cle];
  }

  // The map k on screen, with its lists; with listesApres, the lists are left
  // for the caller to fill once the map is drawn (the first map of a load).
  function afficheCarte(k, page, listesApres) {
    indiceCarte = k;
    C = carte(k);
    grille = C.grid;
    infoPage = new Map();
    for (const [p, cells, depth, colour] of C.pages) infoPage.set(p, { page: p, cells, depth, colour });
    uniteDe = new Map();
    for (const u of C.units) uniteDe.set(u.index, u);
    cellulesDe = null;
    segmentsVus.clear();
    ilotCellule = new Int32Array(N * N);
    for (let m = 0; m < C.cellIsland.length; m += 2) ilotCellule[C.cellIsland[m]] = C.cellIsland[m + 1];
    survolPage = null; ilotChoisi = 0; survolCellule = null; cache = null;
    pageChoisie = page !== undefined && page !== null ? page : null;
    calculeCouleurs();
    // A view whose picture the report does not carry says so, and the zones
    // view is then drawn from the islands' borders over the colour view.
    if (!C.vues) {
      C.vues = {};
      if (grille && C.islands.length) { C.bordsTous = new Path2D(); segments(C.bordsTous, C.islands); }
    }
    const horsBudget = A && !Object.values(C.images).some(Boolean);
    for (const v of vues) {
      v.dessinee = false;
      if (v.cle === "colours") v.source = grille ? sourceCouleurs() : null;
      else if (C.images[v.cle]) v.source = v.div.style.display !== "none" ? imageVue(v.cle).img : null;
      else if (v.cle === D.islandsView && grille && horsBudget && C.stages.includes(v.etape)) { v.source = vues[0].source; v.dessinee = true; }
      else v.source = null;
      v.absente.hidden = !!v.source || !!C.images[v.cle];
      v.absente.textContent = horsBudget && C.stages.length > 1 ? "Not in this report (kept small): see the colour and zones views" : "Not drawn in this run";
    }
    metEntete();
    metFil();
    if (!listesApres) remplitListes();
    statut();
    if (pageChoisie !== null) $("statut").textContent = "page " + pageChoisie + ": " + cellulesPage(pageChoisie).length + " cells";
    lignesEl.innerHTML = '<p class="vide">Hover the map to list the pages around a cell.</p>';
    $("position").textContent = "\u2014";
    if (indiceCarte !== -1 && mode) { dimensionne(); if (vueT.ajuste) ajuste(); else redessine(); }
  }

  function remplitListes() {
    remplitLegende();
    remplitIlots();
    for (const li of legende.children) li.classList.toggle("choisie", Number(li.dataset.page) === pageChoisie);
    const choisie = pageChoisie !== null ? legende.querySelector(`li[data-page="${pageChoisie}"]`) : null;
    if (choisie) choisie.scrollIntoView({ block: "nearest" });
  }

  // The map named in the address's fragment (#map=NAME), so that the
  // browser's back button walks back through the maps opened.
  function carteDuFragment() {
    const m = /^#map=([a-z0-9-]{1,64})$/.exec(location.hash);
    if (!m) return -1;
    return cartes.findIndex((c) => c && c.name === m[1]);
  }
  function ouvreCarte(k, page) {
    if (k > 0 && k < cartes.length && !complet && !textes) { quandLisible(() => ouvreCarte(k, page)); return; }
    if (!carte(k)) return;
    afficheCarte(k, page);
    if (A) {
      const f = "#map=" + cartes[k].name;
      if (location.hash !== f) { ignoreFragment = f; location.hash = f; }
    }
  }
  let ignoreFragment = null;
  window.addEventListener("hashchange", () => {
    if (location.hash === ignoreFragment) { ignoreFragment = null; return; }
    quandComplet(() => { const k = carteDuFragment(); afficheCarte(k >= 0 ? k : 0); });
  });

  // ---- start --------------------------------------------------------------
  // For the tests and anyone scripting the page: where a cell's centre is on
  // the view shown, in page coordinates, and the map shown.
  window.sitemosaic = {
    centreCellule(c, r) {
      const rect = vueActive().canvas.getBoundingClientRect();
      return { x: rect.left + vueT.x0 + (c - 0.5) * vueT.s, y: rect.top + vueT.y0 + (r - 0.5) * vueT.s };
    },
    choisitMode,
    carte: () => C.name,
    ouvreCarte: (nom) => quandComplet(() => ouvreCarte(cartes.findIndex((c) => c.name === nom))),
    // The names written on the map shown, as last drawn.
    etiquettes: () => (C && C.nomsPoses ? C.nomsPoses.liste.map((e) => e.texte) : []),
    // Every map's name, the site map's first, once every map is read.
    noms: () => new Promise((ok) => quandComplet(() => ok(cartes.filter(Boolean).map((c) => c.name)))),
  };
  metCle();
  // The view shown first: the colour mosaic when the map has a grid, else the
  // first stage that has a picture. The others stay hidden, so that their
  // pictures are not decoded before the first map is on screen.
  const premiere = (vues.find((v) => (v.cle === "colours" ? !!cartes[0].grid : !!cartes[0].images[v.cle])) || vues[0]).cle;
  // Its mode is set before the map measures its view (afficheCarte lays the
  // page out, fits the map and asks for its drawing): the page is laid out
  // once before the map is drawn.
  montreMode(premiere);
  // The site map first, drawn before anything else is built: its lists, the
  // other maps, a map named in the fragment follow. "pret" marks the map on
  // screen and answering the pointer; "complet" marks everything built and
  // every map read.
  afficheCarte(0, null, true);
  Promise.all(Object.values(C.vues).filter((e) => vues.some((v) => v.div.style.display !== "none" && C.vues[v.cle] === e)).map((e) => e.chargement)).then(() => {
    dessineTout();
    window.sitemosaicPret = performance.now();
    document.documentElement.dataset.pret = "1";
    pret = true;
    setTimeout(() => {
      if (indiceCarte === 0) remplitListes();
      quandComplet(() => {
        if (A && /^#map=/.test(location.hash)) { const k = carteDuFragment(); if (k > 0) afficheCarte(k); }
        window.sitemosaicFini = performance.now();
        document.documentElement.dataset.complet = "1";
      });
    }, 0);
  });
})();
