#!/usr/bin/env python3
"""The crawler against a hostile server of our own on 127.0.0.1: redirect
loops and chains, a body that drips a byte a second, a 100 MB body, a gzip
bomb (128 MB of zeros in 130 KB), a binary file served as HTML, broken and
deeply nested markup, 404 and 500, tricky robots.txt rules, an endless
calendar and endless session ids. Each ends within its bounds with the right
row in pages.csv, and the crawler's memory stays small. Then the clean stops:
Ctrl-C, the time bound, the byte bound.

    test_hostile.py PATH/TO/sitemosaic-crawl
"""
import csv
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serveur_hostile  # noqa: E402
from marche import check, crawl, read_crawl, verdict  # noqa: E402

def main(exe):
    server = serveur_hostile.start(lifetime=150)
    root = "http://127.0.0.1:%d/" % server.server_port
    # The same host on another port, which the crawl must never ask.
    other = serveur_hostile.start(lifetime=150)
    server.other_port = other.server_port
    elsewhere = "http://127.0.0.1:%d/" % other.server_port
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out")
        t0 = time.time()
        rc, err, rss = crawl(exe, root, out, "--delay", "0", "--concurrency", "4", "--timeout", "3",
                             "--max-page-mb", "2", "--max-pages", "80", "--max-time", "60", timeout=90)
        took = time.time() - t0
        print(err)
        check(rc == 0, "exit status %d" % rc)
        check(took < 30, "the crawl took %.1f s" % took)
        # AddressSanitizer's shadow memory and quarantine of freed blocks make
        # the figure meaningless there; the plain build checks it. The figure
        # is the whole process: about 16 MB of it are the program and its
        # shared libraries before any page (igraph's linear algebra among
        # them), the rest at most 4 bodies of 2 MB, what the pages leave and
        # the importer's reading of 4 429 links of 2 kB URLs (about 24 MB).
        # The crawl's CSV files are copied into place from their memory
        # files, never read back whole beside the rest (which took 66-70 MB).
        if os.environ.get("SITEMOSAIC_SANITIZE") != "ON":
            check(rss is not None and rss < 64 * 1024, "peak memory %s KB" % rss)
        pages, edges = read_crawl(out)
        P = lambda path: pages.get(path if "://" in path else root + path.lstrip("/"), {})  # noqa: E731
        cut = str(2 << 20)
        cases = [
            # path, status, bytes, error contains
            ("/loop/a", "302", None, ""),
            ("/loop/b", "301", None, ""),
            ("/chain/0", "302", None, ""),
            ("/chain/10", "302", None, ""),
            ("/chain/11", "", None, "too many redirects"),
            ("/drip", "200", None, "timed out"),
            ("/big", "200", cut, "body cut at %s bytes" % cut),
            ("/bomb", "200", cut, "body cut at %s bytes" % cut),
            ("/binary", "200", None, "binary body served as HTML"),
            ("/broken", "200", None, ""),
            ("/ok-deep", "200", None, ""),
            ("/missing", "404", None, ""),
            ("/error", "500", None, ""),
            ("/forbidden/x", "", None, "disallowed by robots.txt"),
            ("/forbidden/but-this", "200", None, ""),
            ("/forbidden/but-this?no", "", None, "disallowed by robots.txt"),
            ("/key.secret", "", None, "disallowed by robots.txt"),
            ("/trailers", "200", None, "headers and trailers beyond 262144 bytes"),
            ("/huge-header", "200", None, "a header line too long"),
            ("/to-other-port", "302", None, ""),
            (elsewhere + "redirected", "", None, "outside the scope"),
            (elsewhere + "scheme-relative", "", None, "outside the scope"),
            (elsewhere + "absolute", "", None, "outside the scope"),
            (elsewhere + "base/under-base", "", None, "outside the scope"),
            ("/gz-page", "200", str(len(serveur_hostile.GZ_PAGE)), ""),
            ("/long-base", "200", None, ""),
            ("/l/" + "z" * 1900 + "/", "200", None, "links beyond the page's bound"),
            ("/titled", "200", None, ""),
            ("/long-title", "200", None, ""),
        ]
        for path, status, nbytes, error in cases:
            r = P(path)
            check(r.get("status") == status, "%s: status %r, expected %r" % (path, r.get("status"), status))
            if nbytes is not None:
                check(r.get("bytes") == nbytes, "%s: bytes %r, expected %s" % (path, r.get("bytes"), nbytes))
            check(error in r.get("error", "<no row>") and (error or r.get("error") == ""),
                  "%s: error %r, expected %r" % (path, r.get("error"), error))
        check(P("/titled")["title"] == "A title & more" and P("/long-title")["title"] == "\u00e9" * 150 and
              P("/")["title"] == "", "titles: %r %r" % (P("/titled")["title"], P("/long-title")["title"][:20]))
        # Long URLs cannot multiply a small body: the links of a page whose
        # base is too long are counted, not built; a page's URLs are bounded.
        check(not any("bbbbbbbbbb" in u for u in pages) and P("/long-base")["canonical"] == "" and
              "http://h.invalid/" in pages and "5000 links with too long URLs skipped" in err,
              "a long base: %s" % [u[:40] for u in pages if "bbbb" in u][:3])
        long_links = sum(1 for (s_, t_) in edges if s_ == root + "l/" + "z" * 1900 + "/")
        check(3000 < long_links < 5000, "links of 1 900 bytes kept from one page: %d" % long_links)
        check(len(P("/long-type")["content_type"]) == 256, "a content type is cut")
        # Text a spreadsheet would evaluate is written as text: a leading
        # single quote, so that no cell of pages.csv holds a live formula.
        check(P("/formula-type").get("content_type", "").startswith("'=HYPERLINK(") and
              P("/formula-title").get("title") == "'=1+2",
              "formulas neutralised: %r %r" % (P("/formula-type").get("content_type"), P("/formula-title").get("title")))
        with open(os.path.join(out, "pages.csv"), newline="") as f:
            cells = [c for row in csv.reader(f) for c in row]
        check(not any(c[:1] in ("=", "+", "@") for c in cells), "a cell of pages.csv starts a formula")
        # bytes counts the body after decompression for every row, a body
        # not read on purpose included (not the compressed Content-Length).
        gz_bin = int(P("/gz-bin").get("bytes") or 0)
        check(len(serveur_hostile.Handler.gz_bin) < gz_bin <= len(serveur_hostile.GZ_BIN),
              "/gz-bin: bytes %d, compressed %d" % (gz_bin, len(serveur_hostile.Handler.gz_bin)))
        check(other.requests == [], "another port of the host is never asked: %s" % other.requests[:5])
        check(P("/loop/a")["redirect_target"] == root + "loop/b" and P("/loop/b")["redirect_target"] == root + "loop/a",
              "the loop's redirects are recorded")
        check(edges.get((root + "loop/a", root + "loop/b")) == [1, 0] and
              edges.get((root + "loop/b", root + "loop/a")) == [1, 0], "each redirect is a link")
        check(all(P("/chain/%d" % i)["redirect_target"] == root + "chain/%d" % (i + 1) for i in range(11)),
              "the chain is recorded hop by hop")
        # As in browsers, the first of two href attributes counts (/ok3).
        for ok in ("/ok1", "/ok2", "/ok3"):
            check((root + "broken", root + ok.lstrip("/")) in edges, "broken markup: link to %s found" % ok)
        check((root + "broken", root + "no") not in edges, "broken markup: a link in a comment is not one")
        check(not any("from-404" in u or "from-500" in u for u in pages), "error pages are not read for links")
        days = [u for u in pages if "/cal/" in u]
        check(10 <= len(days) <= 80, "the calendar ends at the page bound (%d days)" % len(days))
        check("stopped: page limit reached (80)" in err, "the summary says which bound stopped the crawl")
        check(sum(int(r["links_not_kept"]) for r in pages.values() if "/cal/" in r["url"]) >= 1 and
              "to URLs beyond the page limit" in err, "links past the page bound are counted, not kept")

        # A site whose every page links to 1 000 new pages: the URLs beyond
        # the depth and page bounds are counted, not kept; the time bound holds
        # for the whole run, writing included, and memory stays bounded.
        out_w = os.path.join(tmp, "out-wide")
        rc, err, _ = crawl(exe, root + "wide/0", out_w, "--delay", "0", "--max-depth", "1", "--max-pages", "50",
                           timeout=120)
        pages, edges = read_crawl(out_w)
        not_kept = sum(int(r["links_not_kept"] or 0) for r in pages.values())
        check(len(pages) == 50 and len(edges) == 49, "wide site, depth 1: %d rows, %d pairs" % (len(pages), len(edges)))
        check(not_kept == 951 + 49 * 1000 and "49951 links counted but not kept" in err and
              "951 to URLs beyond the page limit" in err and "49000 to URLs beyond the depth limit" in err,
              "wide site, depth 1: %d links counted but not kept\n%s" % (not_kept, err))
        t0 = time.time()
        rc, err, rss = crawl(exe, root + "wide/0", out_w, "--delay", "0", "--max-time", "8", "--max-urls", "5000",
                             timeout=120)
        took = time.time() - t0
        pages, edges = read_crawl(out_w)
        print("wide site, 8 s: %.1f s, %s KB, %d rows, %d pairs" % (took, rss, len(pages), len(edges)))
        check(took < 8 + 3, "wide site: --max-time 8 took %.1f s" % took)
        check(len(pages) <= 5000 and "beyond the bound on URLs held" in err, "wide site: %d rows\n%s" % (len(pages), err))
        if os.environ.get("SITEMOSAIC_SANITIZE") != "ON":
            check(rss is not None and rss < 100 * 1024, "wide site: peak memory %s KB" % rss)

        # Ctrl-C: the files are written complete, the exit status says so.
        out2 = os.path.join(tmp, "out-int")
        p = subprocess.Popen([exe, root + "cal/2024-01-01", "--out", out2, "--delay", "100"],
                             stderr=subprocess.PIPE, text=True)
        time.sleep(2)
        p.send_signal(signal.SIGINT)
        try:
            _, err = p.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            err = "did not stop"
        check(p.returncode == 130 and "stopped: interrupted" in err, "Ctrl-C: status %s\n%s" % (p.returncode, err))
        pages, edges = read_crawl(out2)
        fetched = [u for u, r in pages.items() if r["status"] == "200"]
        check(len(fetched) >= 5 and len(edges) >= len(fetched) - 1,
              "Ctrl-C: %d pages and %d links written" % (len(fetched), len(edges)))

        # A second Ctrl-C ends the program at once: nothing more is written,
        # and the files are both in place or neither.
        out_twice = os.path.join(tmp, "out-twice")
        p = subprocess.Popen([exe, root + "wide/0", "--out", out_twice, "--delay", "0", "--max-urls", "40000"],
                             stderr=subprocess.PIPE, text=True)
        time.sleep(3)
        p.send_signal(signal.SIGINT)
        time.sleep(0.01)
        p.send_signal(signal.SIGINT)
        t0 = time.time()
        try:
            _, err = p.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            err = "did not stop"
        present = [f for f in ("edges.csv", "pages.csv") if os.path.exists(os.path.join(out_twice, f))]
        check(p.returncode == 130 and time.time() - t0 < 2 and "stopped at once" in err and "wrote" not in err and
              present in ([], ["edges.csv", "pages.csv"]) and not os.path.exists(os.path.join(out_twice, "tablelien.DB")),
              "two Ctrl-C: status %s, files %s\n%s" % (p.returncode, present, err))

        # A folder that cannot be written is refused before the crawl asks
        # anything of the site (as root, /proc/self, which no one can write).
        locked = os.path.join(tmp, "locked")
        os.makedirs(locked)
        os.chmod(locked, 0o500)
        asked = len(server.requests)
        rc, err, _ = crawl(exe, root, locked if os.geteuid() != 0 else "/proc/self", "--delay", "0")
        check(rc == 1 and "cannot write into" in err and len(server.requests) == asked,
              "a folder that cannot be written: %d, %d requests\n%s" % (rc, len(server.requests) - asked, err))

        # A start that leads nowhere: pages.csv says why, no tables, exit 1.
        out3 = os.path.join(tmp, "out-none")
        rc, err, _ = crawl(exe, root + "missing", out3, "--delay", "0")
        pages, edges = read_crawl(out3)
        check(rc == 1 and pages[root + "missing"]["status"] == "404" and not edges and
              "tables not written" in err and not os.path.exists(os.path.join(out3, "tablelien.DB")),
              "a start without links: %d\n%s" % (rc, err))

        # A start page whose only link leaves the scope: the message says so
        # rather than leaving the reader to guess.
        out4 = os.path.join(tmp, "out-scripted")
        rc, err, _ = crawl(exe, root + "scripted", out4, "--delay", "0")
        check(rc == 1 and "the start page links to no other page in scope (1 URLs outside it" in err and
              "scripts" in err and not os.path.exists(os.path.join(out4, "tablelien.DB")),
              "a start whose links all leave the scope: %d\n%s" % (rc, err))
        check("links to no other page" not in crawl(exe, root + "missing", out3, "--delay", "0", "--force")[1],
              "a start that is not a page is not said to link nowhere")

        # No server at all, robots.txt read or not: the row and the summary
        # say the host could not be reached, not that robots.txt forbids it.
        from marche import free_port
        dead = "http://127.0.0.1:%d/" % free_port()
        for args, error in (([], "host unreachable (robots.txt: Failed to connect to 127.0.0.1"),
                            (["--ignore-robots"], "Failed to connect to 127.0.0.1")):
            rc, err, _ = crawl(exe, dead, out3, "--delay", "0", "--connect-timeout", "2", *args)
            pages, _ = read_crawl(out3)
            check(rc == 1 and pages[dead]["status"] == "" and pages[dead]["error"].startswith(error) and
                  "Couldn't connect" in pages[dead]["error"] and "the start page was not fetched: " + error in err and
                  "0 disallowed by robots.txt" in err, "no server %s: %d %s\n%s" % (args, rc, pages.get(dead), err))

        # The progress line on a terminal estimates the time left: 299 more
        # pages allowed, one per 100 ms, take about 30 s whatever the rate.
        import pty
        master, slave = pty.openpty()
        p = subprocess.Popen([exe, root + "wide/0", "--out", os.path.join(tmp, "out-tty"), "--delay", "100",
                              "--max-pages", "300"], stderr=slave, stdout=subprocess.DEVNULL)
        os.close(slave)
        time.sleep(3)
        p.send_signal(signal.SIGINT)
        seen = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        p.wait(timeout=30)
        os.close(master)
        import re
        left = [int(x) for x in re.findall(rb"about (\d+) s left", seen)]
        check(left and all(20 <= x <= 60 for x in left), "the progress line's time left: %r" % seen[-300:])
        for args, stop in ((["--max-time", "1.5", "--delay", "50"], "stopped: time limit reached"),
                           (["--max-total-mb", "1", "--delay", "0"], "stopped: byte limit reached")):
            start = root + ("cal/2024-01-01" if "--max-time" in args else "big")
            t0 = time.time()
            rc, err, _ = crawl(exe, start, os.path.join(tmp, "out-b"), *args, timeout=30)
            check(stop in err and time.time() - t0 < 10, "%s: %s" % (stop, err))
        writing(exe, root, tmp)
    server.shutdown()
    other.shutdown()
    return verdict()


def writing(exe, root, tmp):
    """What a crawl leaves in its folder: one crawl's whole set, never a link
    followed, never two crawls mixed."""
    out = os.path.join(tmp, "out-set")
    os.makedirs(out)
    outside = os.path.join(tmp, "outside")
    os.makedirs(outside)
    targets = {}
    for name in ("pages.csv.tmp", "reduction.csv"):
        target = os.path.join(outside, name)
        with open(target, "w") as f:
            f.write("keep " + name)
        os.symlink(target, os.path.join(out, name))
        targets[target] = "keep " + name
    p = subprocess.run([exe, root, "--out", out, "--delay", "0", "--max-pages", "20"], capture_output=True,
                       text=True, timeout=60)
    check(p.returncode == 1 and "reduction.csv exists (--force overwrites it)" in p.stderr,
          "a link at a name of the set stops a crawl without --force: %d\n%s" % (p.returncode, p.stderr))
    rc, err, _ = crawl(exe, root, out, "--delay", "0", "--max-pages", "20")
    check(rc == 1 and "reduction.csv is a symbolic link" in err,
          "a link at a name of the set stops a crawl with --force: %d\n%s" % (rc, err))
    os.unlink(os.path.join(out, "reduction.csv"))
    rc, err, _ = crawl(exe, root, out, "--delay", "0", "--max-pages", "20")
    check(rc == 0 and os.path.islink(os.path.join(out, "pages.csv.tmp")) and
          os.path.exists(os.path.join(out, "tablelien.DB")) and os.path.isfile(os.path.join(out, "reduction.csv")),
          "a crawl beside a link it does not write: %d\n%s" % (rc, err))
    for target, text in targets.items():
        with open(target) as f:
            check(f.read() == text, "%s is untouched" % target)
    check(sorted(os.listdir(outside)) == ["pages.csv.tmp", "reduction.csv"], "nothing new outside the folder")

    # A forced crawl that makes no tables: the earlier crawl's tables and
    # report go with its links.
    rc, err, _ = crawl(exe, root + "missing", out, "--delay", "0")
    pages, edges = read_crawl(out)
    check(rc == 1 and list(pages) == [root + "missing"] and not edges and
          sorted(os.listdir(out)) == ["crawl-manifest.json", "edges.csv", "pages.csv", "pages.csv.tmp"],
          "a forced crawl without tables: %d %s\n%s" % (rc, sorted(os.listdir(out)), err))

    # Two crawls into one folder: the second is refused at once and the
    # folder holds the first one's set.
    first = subprocess.Popen([exe, root + "cal/2024-01-01", "--out", out, "--force", "--delay", "50",
                              "--max-time", "3"], stderr=subprocess.PIPE, text=True)
    time.sleep(1)
    rc, err, _ = crawl(exe, root, out, "--delay", "0", "--max-pages", "20", timeout=30)
    _, err1 = first.communicate(timeout=30)
    pages, _ = read_crawl(out)
    check(rc == 1 and "is being written by another program" in err and
          "wrote %s" % os.path.join(out, "edges.csv") in err1 and
          root + "cal/2024-01-01" in pages and root not in pages,
          "two crawls at once: %d %s\n%s\n%s" % (rc, first.returncode, err, err1))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
