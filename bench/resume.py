#!/usr/bin/env python3
"""Summary of a scripts/bench run: one Markdown table of the medians, the
floor ratio, the targets, the callgrind counts and the window figures.

    bench/resume.py RESULTS_DIR
"""
import json
import os
import re
import sys

out = sys.argv[1]


def load(name):
    path = os.path.join(out, name)
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None  # not run, or a run that selected no benchmark


SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def medians(doc):
    """run name -> (median real seconds, cv, counters of the median row, median CPU seconds)."""
    res = {}
    if not doc:
        return res
    cvs = {}
    for b in doc["benchmarks"]:
        if b.get("error_occurred"):
            res[b["run_name"]] = (None, None, {"error": b.get("error_message", "")}, None)
            continue
        agg = b.get("aggregate_name")
        if agg == "cv":
            cvs[b["run_name"]] = b["real_time"]
        elif agg == "median" or (agg is None and b["run_type"] == "iteration"):
            sec = b["real_time"] * SCALE[b["time_unit"]]
            counters = {k: v for k, v in b.items() if k not in (
                "name", "family_index", "per_family_instance_index", "run_name", "run_type",
                "repetitions", "threads", "aggregate_name", "aggregate_unit", "iterations",
                "real_time", "cpu_time", "time_unit", "repetition_index")}
            cpu = b["cpu_time"] * SCALE[b["time_unit"]]
            res[b["run_name"]] = (sec, None, counters, cpu)
    for k, cv in cvs.items():
        if k in res and res[k][0] is not None:
            res[k] = (res[k][0], cv, res[k][2], res[k][3])
    return res


def fmt(sec):
    if sec is None:
        return "failed"
    if sec >= 1e-3:
        return f"{sec * 1e3:.3f} ms"
    if sec >= 1e-6:
        return f"{sec * 1e6:.2f} µs"
    return f"{sec * 1e9:.0f} ns"


stages = medians(load("stages.json"))
repaint = medians(load("repaint.json"))
ctx = (load("stages.json") or {}).get("context", {})

print("## Medians")
print()
if ctx:
    print(f"{ctx.get('num_cpus')} CPUs at {ctx.get('mhz_per_cpu')} MHz, "
          f"load average at start {[round(x, 2) for x in ctx.get('load_avg', [])]}; "
          f"the Google Benchmark library itself was built as {ctx.get('library_build_type')} "
          f"(the code measured is built in Release).")
    print()
print("| benchmark | median (wall) | median (CPU) | CV (wall) | counters |")
print("|---|---:|---:|---:|---|")
for name, (sec, cv, counters, cpu) in list(stages.items()) + list(repaint.items()):
    cvs = "" if cv is None else f"{cv * 100:.1f} %"
    cs = ", ".join(f"{k} {v:g}" if isinstance(v, (int, float)) else f"{k} {v}" for k, v in counters.items())
    print(f"| {name} | {fmt(sec)} | {fmt(cpu) if cpu is not None else ''} | {cvs} | {cs} |")
print()

print("## Targets")
print()
print("| target | measured | limit | met |")
print("|---|---:|---:|---|")


def row(what, value, limit, shown, shown_limit):
    met = "yes" if value is not None and value <= limit else "NO"
    print(f"| {what} | {shown} | {shown_limit} | {met} |")


pipe = stages.get("Pipeline/maximal", (None,))[0]
floor = stages.get("Plancher/maximal", (None,))[0]
if pipe is not None:
    row("pipeline from loaded tables to the zones, input maximal", pipe, 10e-3, fmt(pipe), "10 ms")
vfloor = stages.get("PlancherVectoriel/maximal", (None,))[0]
if pipe is not None and vfloor:
    r = pipe / vfloor
    row("pipeline / vector floor of the two spreads (AVX2 divisions, same run)", r, 4.0, f"{r:.2f}", "4")
if pipe is not None and floor:
    r = pipe / floor
    print(f"| pipeline / scalar floor of the two spreads (same run) | {r:.2f} | – | – |")
insp = stages.get("Inspecteur/maximal", (None,))[0]
if insp is not None:
    row("inspector, one pickitup call", insp, 5e-6, fmt(insp), "5 µs")
for name, (sec, _, counters, _) in repaint.items():
    if "zoom:64/" in name and "view_w:408/" in name:
        row("repaint of a picture zoomed 64 times (window's first size)", sec, 5e-3, fmt(sec), "5 ms")
growth = {name: c.get("rss_growth_kB") for name, (_, _, c, _) in repaint.items()}
big = [g for n, g in growth.items() if "zoom:64/" in n or "zoom:512/" in n]
if big and all(g is not None for g in big):
    worst = max(big)
    row("repaint memory growth at zoom 64 and 512 over zoom 1", worst, 0, f"{worst:g} kB", "0 kB")

win = {}
wpath = os.path.join(out, "window.txt")
if os.path.exists(wpath):
    for line in open(wpath):
        if "=" in line:
            k, v = line.strip().split("=", 1)
            win[k] = v
if "start_painted_ms" in win:
    ms = int(win["start_painted_ms"])
    row("window start to first painted window (median of 5)", ms, 500, f"{ms} ms", "500 ms")
if "rss_after_nouveau_kB" in win and win["rss_after_nouveau_kB"]:
    kb = int(win["rss_after_nouveau_kB"])
    ran = int(win.get("black_pixels_after", 0)) - int(win.get("black_pixels_before", 0)) > 1500
    row("peak resident memory after \"Nouveau !\"" + ("" if ran else " (PIPELINE NOT SEEN ON SCREEN)"),
        kb if ran else None, 80 * 1024, f"{kb / 1024:.1f} MB", "80 MB")
print()
if win:
    print("Window: " + ", ".join(f"{k} {v}" for k, v in win.items()))
    print()

cg = os.path.join(out, "callgrind-self.txt")
if os.path.exists(cg):
    text = open(cg).read()
    m = re.search(r"^\s*([\d,]+)\s+\(100\.0%\)\s+PROGRAM TOTALS", text, re.M)
    print("## Callgrind, one pipeline run on input maximal (from loaded tables to the zones)")
    print()
    if m:
        print(f"Total: {m.group(1)} instructions (Ir).")
        print()
    inc = os.path.join(out, "callgrind-inclusive.txt")
    if os.path.exists(inc):
        print("Per stage, instructions including callees:")
        print()
        print("```")
        wanted = re.compile(r"\bsm::(Etape\w+|ConstruitMosaique|RasteriseMosaique|Calcule\w+|Dessine\w+|"
                            r"EtaleChamp|PontsFaibles|SeuilleZones|ConstruitIlots)\(")
        for line in open(inc):
            if wanted.search(line):
                m2 = re.match(r"\s*([\d,]+)\s+\(\s*([\d.]+)%\)\s+\S*?:(sm::\w+)", line)
                if m2:
                    print(f"{m2.group(1):>13} ({m2.group(2):>5}%)  {m2.group(3)}")
        print("```")
        print()
    print("Top functions by own instructions:")
    print()
    print("```")
    started = False
    n = 0
    for line in text.splitlines():
        if "file:function" in line:
            started = True
            continue
        if started and line.strip() and not line.startswith("-"):
            print(line.strip()[:150])
            n += 1
            if n >= 15:
                break
    print("```")
