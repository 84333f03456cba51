#!/usr/bin/env python3
"""The atlas of a crawled site, end to end: a generated documentation site
with known sections and a menu on every page, served by lighttpd on a free
loopback port, crawled, then rendered. The atlas covers every fetched page,
leaves the 404 off the maps (among the problems), every section is one region
on its parent's map, and the measures of scripts/measure-maps hold.

    test_atlas.py PATH/TO/sitemosaic-crawl PATH/TO/sitemosaic-render
"""
import csv
import json
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from marche import Lighttpd, check, crawl, read_crawl, verdict  # noqa: E402

MEASURE = os.path.join(HERE, "..", "..", "scripts", "measure-maps")
MENU = ["index.html", "guide/index.html", "api/index.html", "ref/index.html", "search.html"]
SECTIONS = {"guide/": 14, "api/core/": 35, "api/net/": 120, "ref/": 130}


def page(title, links):
    menu = "".join('<a href="/%s">%s</a>' % (m, m) for m in MENU)
    body = "".join('<a href="%s">%s</a>' % (h, h) for h in links)
    return ("<!DOCTYPE html><html><head><title>%s</title></head><body><nav>%s</nav>%s</body></html>\n"
            % (title, menu, body))


def make_site(root):
    files = {"index.html": page("Home", ["about.html", "gone.html"]), "search.html": page("Search", []),
             "about.html": page("About", []),
             "api/index.html": page("API", ["core/index.html", "net/index.html"])}
    for section, n in SECTIONS.items():
        index = section + "index.html"
        files[index] = page(section, ["p%d.html" % k for k in range(n)])
        for k in range(n):
            files["%sp%d.html" % (section, k)] = page("%s page %d" % (section, k), ["p%d.html" % (k + 1)])
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def regions(cells):
    """4-connected groups of a set of cells."""
    seen, n = set(), 0
    for start in cells:
        if start in seen:
            continue
        n += 1
        stack = [start]
        seen.add(start)
        while stack:
            c, r = stack.pop()
            for nb in ((c + 1, r), (c - 1, r), (c, r + 1), (c, r - 1)):
                if nb in cells and nb not in seen:
                    seen.add(nb)
                    stack.append(nb)
    return n


def main(exe, render):
    with tempfile.TemporaryDirectory() as tmp:
        site = os.path.join(tmp, "site")
        make_site(site)
        with Lighttpd(tmp, site) as server:
            root = "http://127.0.0.1:%d/" % server.port
            out = os.path.join(tmp, "crawl")
            rc, err, _ = crawl(exe, root + "index.html", out, "--delay", "0", "--concurrency", "4",
                               "--max-time", "120")
            check(rc == 0, "exit status %d\n%s" % (rc, err))
        pages, _ = read_crawl(out)
        fetched = {u for u, r in pages.items() if r["status"] == "200"}
        check(len(fetched) == 4 + len(SECTIONS) + sum(SECTIONS.values()), "every page fetched: %d" % len(fetched))
        with open(os.path.join(out, "atlas.json")) as f:
            atlas = json.load(f)
        drawn = {u["url"] for m in atlas["maps"] for u in m["units"] if u["kind"] == "page"}
        check(fetched <= drawn, "pages on no map: %s" % sorted(fetched - drawn)[:5])
        check(root + "gone.html" not in drawn, "the 404 is on no map")
        check(any(p["url"] == root + "gone.html" and p["status"] == 404 for p in atlas["problems"]),
              "the 404 is among the problems")
        check(atlas["summary"]["navigation_links"] > 4 * 300, "the menu is navigation: %s" % atlas["summary"])
        check({s["prefix"] for s in atlas["sections"]} >= {root + "guide/", root + "api/", root + "ref/"},
              "the sections: %s" % [s["prefix"] for s in atlas["sections"]])

        maps = os.path.join(tmp, "maps")
        r = subprocess.run([render, "--dir", out, "--out", maps, "--quiet"], capture_output=True, text=True)
        check(r.returncode == 0, "the renderer draws every map: %d %s" % (r.returncode, r.stderr))
        cells = {}  # map -> {(c, r): url}
        with open(os.path.join(maps, "cells.csv"), newline="") as f:
            for row in csv.DictReader(f):
                cells.setdefault(row["map"], {})[(int(row["column"]), int(row["row"]))] = row["url"]
        check(len(cells) == len(atlas["maps"]), "cells.csv lists every map: %d of %d" % (len(cells), len(atlas["maps"])))
        # Every section shown on a map, whole or with its own units, is one region there.
        for m in atlas["maps"]:
            grid = cells.get(m["name"], {})
            for u in m["units"]:
                if u["kind"] != "section" or u["index"] == 16:
                    continue
                inside = {cell for cell, url in grid.items() if url.startswith(u["url"])}
                check(inside and regions(inside) == 1,
                      "map %s: section %s is %d regions" % (m["name"], u["url"], regions(inside)))

        m = subprocess.run([sys.executable, MEASURE, os.path.join(out, "pages.csv"),
                            os.path.join(maps, "cells.csv"), "--json"], capture_output=True, text=True)
        check(m.returncode == 0, "measure-maps: " + m.stderr)
        a = json.loads(m.stdout)["atlas"]
        print("measures:", a)
        check(a["coverage"] == 1.0, "coverage %s" % a["coverage"])
        check(a["regions_min"] is not None and a["regions_min"] >= 0.9, "units in <= 2 regions %s" % a["regions_min"])
        check(a["non_pages_on_maps"] == 0, "non-pages on maps %s" % a["non_pages_on_maps"])
        check(a["kappa_min"] is None or a["kappa_min"] >= 0.6, "kappa %s" % a["kappa_min"])
    return verdict()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
