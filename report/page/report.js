"use strict";
// The report: the run's data sits in the page (#donnees); everything here is
// drawn from it, with no request to any file or host.
(function () {
  window.sitemosaicDebut = performance.now();  // the script starts: everything before is the browser's
  const D = JSON.parse(document.getElementById("donnees").textContent);
  const $ = (id) => document.getElementById(id);
  const N = 50;
  const grille = D.grid;  // (row - 1) * 50 + column - 1 -> page, or null without a mosaic

  // ---- pages, colours, islands ------------------------------------------
  const infoPage = new Map();  // page -> {page, cells, depth, colour}
  for (const [page, cells, depth, colour] of D.pages) infoPage.set(page, { page, cells, depth, colour });
  const urlDe = (page) => (Number.isInteger(page) && page >= 0 && page <= 100 ? D.urls[page] : "");
  const cellulesDe = new Map();  // page -> [cell indices]
  if (grille) grille.forEach((p, k) => { if (!cellulesDe.has(p)) cellulesDe.set(p, []); cellulesDe.get(p).push(k); });
  // The first island in list order holding a field entry names it, as the inspector counts.
  const ilotDuBord = new Map();
  D.islands.forEach((ilot, k) => {
    for (let m = 0; m < ilot.borders.length; m += 2) {
      const cle = ilot.borders[m] * 1000 + ilot.borders[m + 1];
      if (!ilotDuBord.has(cle)) ilotDuBord.set(cle, k + 1);
    }
  });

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
    const ilot = ilotDuBord.get((i + j - 1) * 1000 + (j - i + 49));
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

  // A URL becomes a link only when it is relative or http(s): never a script or data link.
  function lien(url, classe) {
    let sur = false;
    if (url) {
      try {
        const u = new URL(url, "https://relative.invalid/");
        sur = u.protocol === "http:" || u.protocol === "https:";
      } catch (e) { sur = false; }
    }
    const el = document.createElement(sur ? "a" : "span");
    if (sur) { el.href = url; el.target = "_blank"; el.rel = "noopener noreferrer"; }
    if (classe) el.className = classe;
    el.textContent = url;
    el.title = url;
    return el;
  }
  function pastille(page) {
    const s = document.createElement("span");
    s.className = "pastille";
    const info = infoPage.get(page);
    s.style.background = info ? info.colour : "#808080";
    return s;
  }

  // ---- header -------------------------------------------------------------
  document.title = "sitemosaic \u2014 " + (D.input || "map");
  $("nom").textContent = D.input || "";
  const meta = $("meta");
  for (const [nom, valeur] of [["seed", D.seed], ["tables", D.inputDate || "unknown"]]) {
    const div = document.createElement("div");
    const dt = document.createElement("dt"), dd = document.createElement("dd");
    dt.textContent = nom; dd.textContent = valeur;
    div.append(dt, dd); meta.append(div);
  }
  for (const [nom, valeur] of [["pages", D.figures.pages], ["links", D.figures.links], ["rectangles", D.figures.rectangles], ["islands", D.figures.islands]]) {
    const li = document.createElement("li");
    const b = document.createElement("b"), s = document.createElement("span");
    b.textContent = valeur; s.textContent = nom;
    li.append(b, s); $("chiffres").append(li);
  }
  if (D.error) { $("erreur").textContent = "The run stopped at " + D.error; $("erreur").hidden = false; }

  // ---- views --------------------------------------------------------------
  const VUES = [
    { cle: "colours", nom: "Colour mosaic" },
    { cle: "mosaic", nom: "Mosaique" },
    { cle: "contours", nom: "Contours" },
    { cle: "smoothed", nom: "Contours lissés" },
    { cle: "zones", nom: "Zones seuillées" },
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
    div.append(canvas, etiquette);
    conteneur.append(div);
    const vue = { ...v, div, canvas, ctx: canvas.getContext("2d"), source: null };
    vues.push(vue);
  }
  const onglets = $("onglets");
  for (const [cle, nom] of [...VUES.map((v) => [v.cle, v.nom]), ["all", "All side by side"]]) {
    const b = document.createElement("button");
    b.type = "button"; b.textContent = nom; b.dataset.vue = cle;
    b.addEventListener("click", () => choisitMode(cle));
    onglets.append(b);
  }

  // The colour view, 8 pixels a cell with a dark line where two pages meet.
  function sourceCouleurs() {
    const c = document.createElement("canvas");
    const L = N * 8;
    c.width = c.height = L;
    const ctx = c.getContext("2d");
    const img = ctx.createImageData(L, L);
    const px = new Uint32Array(img.data.buffer);
    // Pixels as 32-bit words, read back in the machine's byte order.
    const petit = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
    const mot = (r, g, b) => (petit ? ((255 << 24) | (b << 16) | (g << 8) | r) : ((r << 24) | (g << 16) | (b << 8) | 255)) >>> 0;
    const plein = new Map(), trait = new Map();
    for (const [p, info] of infoPage) {
      const h = parseInt(info.colour.slice(1), 16), r = h >> 16, g = (h >> 8) & 255, b = h & 255;
      plein.set(p, mot(r, g, b));
      trait.set(p, mot(Math.round(r * 0.45), Math.round(g * 0.45), Math.round(b * 0.45)));
    }
    const gris = mot(128, 128, 128), grisTrait = mot(58, 58, 58);
    for (let r = 1; r <= N; r++) for (let col = 1; col <= N; col++) {
      const p = grille[(r - 1) * N + col - 1];
      const cp = plein.has(p) ? plein.get(p) : gris, ct = trait.has(p) ? trait.get(p) : grisTrait;
      const droite = col < N && grille[(r - 1) * N + col] !== p;
      const bas = r < N && grille[r * N + col - 1] !== p;
      let o = (r - 1) * 8 * L + (col - 1) * 8;
      for (let y = 0; y < 8; y++, o += L) {
        if (bas && y === 7) { px.fill(ct, o, o + 8); continue; }
        px.fill(cp, o, o + 8);
        if (droite) px[o + 7] = ct;
      }
    }
    ctx.putImageData(img, 0, 0);
    return c;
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
  function choisitMode(cle) {
    mode = cle;
    conteneur.className = cle === "all" ? "toutes" : "une";
    for (const v of vues) v.div.style.display = cle === "all" || v.cle === cle ? "" : "none";
    for (const b of onglets.children) b.classList.toggle("actif", b.dataset.vue === cle);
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
  // What is highlighted: a set of cells (with a caption), and island borders.
  let survolPage = null;     // page under the pointer in the legend or the panel
  let ilotChoisi = 0;        // island clicked in the list
  let recherche = "";
  let survolCellule = null;  // [column, row] under the pointer on a map
  let cache = null;          // {cle, voile: Path2D, contour: Path2D, bords: Path2D}

  function pagesTrouvees() {
    if (!recherche) return [];
    const t = recherche.toLowerCase();
    return D.pages.map((p) => p[0]).filter((p) => urlDe(p).toLowerCase().includes(t));
  }
  function surbrillance() {
    if (survolPage !== null) return { cle: "p" + survolPage, cellules: cellulesDe.get(survolPage) || [], ilot: 0 };
    if (ilotChoisi) return { cle: "i" + ilotChoisi, cellules: D.islands[ilotChoisi - 1].cells, ilot: ilotChoisi };
    if (recherche) {
      const cellules = [];
      for (const p of pagesTrouvees()) cellules.push(...(cellulesDe.get(p) || []));
      return { cle: "r" + recherche, cellules, ilot: 0 };
    }
    return null;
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
    if (h.ilot) {
      const b = D.islands[h.ilot - 1].borders;
      for (let m = 0; m < b.length; m += 2) {
        const u = b[m], v = b[m + 1];
        if ((u + v) % 2 === 0) {  // between (i, j) and (i + 1, j): a vertical segment
          const j = (u + v - 48) / 2, i = u + 1 - j;
          bords.moveTo(i, j - 1); bords.lineTo(i, j);
        } else {                  // between (i, j) and (i, j + 1): a horizontal one
          const j = (u + v - 49) / 2, i = u + 1 - j;
          bords.moveTo(i - 1, j); bords.lineTo(i, j);
        }
      }
    }
    cache = { cle: h.cle, voile, contour, bords };
    return cache;
  }

  // ---- drawing ------------------------------------------------------------
  let demande = 0;
  function redessine() {
    if (!demande) demande = requestAnimationFrame(() => { demande = 0; dessineTout(); });
  }
  function dessineTout() {
    dimensionne();
    const h = surbrillance();
    const ch = h ? chemins(h) : null;
    for (const v of vues) if (v.div.style.display !== "none") dessine(v, ch);
    $("facteur").textContent = Math.round(vueT.s / echelleAjustee() * 100) + "%";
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
    if (ch) {
      ctx.fillStyle = "rgba(8,9,12,.72)";
      ctx.fill(ch.voile);
      ctx.strokeStyle = "#f5b942";
      ctx.lineWidth = 2 / s;
      ctx.stroke(ch.contour);
      if (ch.bords) {
        // White over a dark edge: readable over any page's colour.
        ctx.lineCap = "round";
        ctx.strokeStyle = "#000";
        ctx.lineWidth = Math.max(4, s / 3) / s;
        ctx.stroke(ch.bords);
        ctx.strokeStyle = "#fff";
        ctx.lineWidth = Math.max(2, s / 6) / s;
        ctx.stroke(ch.bords);
      }
    }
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
      } else {
        if (l.marque) div.classList.add("marquee");
        div.dataset.page = l.page;
        div.append(l.marque ? "> " : "  ", pastille(l.page), lien(l.url), "   (" + l.nombre + ")");
      }
      frag.append(div);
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
  for (const v of vues) {
    const cv = v.canvas;
    cv.addEventListener("pointerdown", (e) => {
      glisse = { x: e.clientX, y: e.clientY, x0: vueT.x0, y0: vueT.y0 };
      cv.setPointerCapture(e.pointerId);
      cv.classList.add("glisse");
    });
    cv.addEventListener("pointerup", (e) => { glisse = null; cv.releasePointerCapture(e.pointerId); cv.classList.remove("glisse"); });
    cv.addEventListener("pointermove", (e) => {
      if (glisse) {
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
    if (e.target === $("cherche")) return;
    if (e.key === "+" || e.key === "=") zoome(1.25, ...centre());
    else if (e.key === "-") zoome(0.8, ...centre());
    else if (e.key === "0") ajuste();
  });
  window.addEventListener("resize", () => { dimensionne(); if (vueT.ajuste) ajuste(); else redessine(); });

  // ---- legend and search --------------------------------------------------
  const legende = $("legende");
  $("nbPages").textContent = D.pages.length;
  $("nbIlots").textContent = D.islands.length;
  for (const [page, cells, depth] of D.pages) {
    const li = document.createElement("li");
    li.dataset.page = page;
    const num = document.createElement("span");
    num.className = "num";
    num.append(pastille(page), String(page));
    const nb = document.createElement("span"); nb.className = "nb"; nb.textContent = cells;
    const prof = document.createElement("span"); prof.className = "prof"; prof.textContent = depth === null ? "\u2013" : depth;
    li.append(num, lien(urlDe(page), "url"), nb, prof);
    legende.append(li);
  }
  if (!D.pages.length) legende.innerHTML = '<li class="vide-liste">No map: the mosaic stage did not complete.</li>';
  legende.addEventListener("mouseover", (e) => {
    const li = e.target.closest("li[data-page]");
    metSurvolPage(li ? Number(li.dataset.page) : null);
  });
  legende.addEventListener("mouseleave", () => metSurvolPage(null));

  function statut() {
    let t = "";
    if (survolPage !== null) t = "page " + survolPage + ": " + (cellulesDe.get(survolPage) || []).length + " cells";
    else if (ilotChoisi) t = "island " + ilotChoisi + ": " + D.islands[ilotChoisi - 1].cells.length + " cells";
    else if (recherche) {
      const trouvees = pagesTrouvees();
      let n = 0;
      for (const p of trouvees) n += (cellulesDe.get(p) || []).length;
      t = trouvees.length + (trouvees.length === 1 ? " page, " : " pages, ") + n + " cells";
    }
    $("statut").textContent = t;
  }
  $("cherche").addEventListener("input", (e) => {
    recherche = e.target.value;
    const trouvees = new Set(pagesTrouvees());
    for (const li of legende.children) {
      const p = Number(li.dataset.page);
      li.classList.toggle("trouvee", recherche !== "" && trouvees.has(p));
      li.classList.toggle("cachee", recherche !== "" && !trouvees.has(p));
    }
    montreListe("pages");
    statut();
    redessine();
  });

  // ---- islands ------------------------------------------------------------
  const listeIlots = $("ilots");
  D.islands.forEach((ilot, k) => {
    const li = document.createElement("li");
    li.dataset.ilot = k + 1;
    const tete = document.createElement("div");
    tete.className = "tete";
    const t = document.createElement("span");
    t.textContent = ilot.cells.length + " cells, " + ilot.borders.length / 2 + " borders";
    tete.append("Island " + (k + 1), t);
    const pages = document.createElement("div");
    pages.className = "pagesIlot";
    for (const [p, n] of ilot.pages) {
      const s = document.createElement("span");
      s.title = urlDe(p) + " (" + n + " cells)";
      s.append(pastille(p), urlDe(p) || "page " + p);
      pages.append(s);
    }
    li.append(tete, pages);
    listeIlots.append(li);
  });
  if (!D.islands.length) listeIlots.innerHTML = '<li class="vide-liste">No islands in this run.</li>';
  listeIlots.addEventListener("click", (e) => {
    const li = e.target.closest("li[data-ilot]");
    if (!li) return;
    const k = Number(li.dataset.ilot);
    ilotChoisi = ilotChoisi === k ? 0 : k;
    for (const x of listeIlots.children) x.classList.toggle("choisie", Number(x.dataset.ilot) === ilotChoisi);
    statut();
    redessine();
  });
  function montreListe(quoi) {
    const pages = quoi === "pages";
    legende.hidden = !pages; $("entetePages").hidden = !pages; listeIlots.hidden = pages;
    $("voirPages").classList.toggle("actif", pages);
    $("voirIlots").classList.toggle("actif", !pages);
  }
  $("voirPages").addEventListener("click", () => montreListe("pages"));
  $("voirIlots").addEventListener("click", () => montreListe("ilots"));

  // ---- start --------------------------------------------------------------
  // For the tests and anyone scripting the page: where a cell's centre is on
  // the view shown, in page coordinates, and the lines the panel shows.
  window.sitemosaic = {
    centreCellule(c, r) {
      const rect = vueActive().canvas.getBoundingClientRect();
      return { x: rect.left + vueT.x0 + (c - 0.5) * vueT.s, y: rect.top + vueT.y0 + (r - 0.5) * vueT.s };
    },
    choisitMode,
  };
  // The pictures decode off the main thread; a view is drawn as soon as its
  // picture is ready. The page is ready once the views on screen are drawn.
  for (const v of vues) {
    if (v.cle === "colours") { if (grille) v.source = sourceCouleurs(); }
    else if (D.images[v.cle]) {
      const img = new Image();
      img.src = D.images[v.cle];
      v.chargement = img.decode().then(() => { v.source = img; redessine(); }, () => {});
    }
    if (!v.source && !v.chargement) {
      const p = document.createElement("div"); p.className = "absente"; p.textContent = "Not drawn in this run"; v.div.append(p);
    }
  }
  // The first view that has a picture; the colour mosaic when there is one.
  choisitMode((vues.find((v) => v.source || v.chargement) || vues[0]).cle);
  Promise.all(vues.filter((v) => v.div.style.display !== "none").map((v) => v.chargement)).then(() => {
    dessineTout();
    window.sitemosaicPret = performance.now();
    document.documentElement.dataset.pret = "1";
  });
})();
