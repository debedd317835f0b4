#!/usr/bin/env python3
"""Measures the recovery on real decks: repairs every deck of a folder and damaged copies of it
with `recover_file repair`, opens every result with LibreOffice headless and counts how many
open and, for intact decks, how many keep all their slides. It also counts what a repair must
keep: the deck's slide size, its document properties (decks with charts hold workbooks whose
own properties stand in the deck's bytes first), no stray "xl/" parts, the slide text of decks
rewritten as a streaming writer leaves them, and the same entry order in two runs.

usage: measure_recovery.py RECOVER_FILE CORPUS_DIR [--mode standard|advanced] [--jobs N]
                           [--kinds k1,k2,...] [--keep DIR]
Not part of the default test run: a full run converts several hundred packages.
"""
import argparse
import concurrent.futures
import io
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

KINDS = ["intact", "trunc30", "trunc50", "trunc70", "trunc90", "cdwiped", "firstlocal", "block4k",
         "sectors", "wide", "nodesc", "withdesc", "slashnames", "upper"]
# Kinds that rewrite an intact deck rather than damage it: the repair should keep every slide.
REWRITTEN = ["wide", "nodesc", "withdesc", "slashnames", "upper"]


def entries(data):
    """The deck's parts in archive order, as (name, bytes)."""
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        return [(i.filename, z.read(i)) for i in z.infolist()]


def rezip(parts, streaming=False, descriptor=False):
    """Writes the parts as a ZIP, each deflated. streaming: local headers carry the descriptor
    flag and zero CRC and sizes, followed by a descriptor or (descriptor=False) by nothing, as
    some streaming writers leave them; the central directory has the real values."""
    out = bytearray()
    central = bytearray()
    for name, data in parts:
        c = zlib.compressobj(6, zlib.DEFLATED, -15)
        comp = c.compress(data) + c.flush()
        crc = zlib.crc32(data) & 0xFFFFFFFF
        raw = name.encode("latin-1")
        offset = len(out)
        flags = 8 if streaming else 0
        head = (0, 0, 0) if streaming else (crc, len(comp), len(data))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, 8, 0, 0x5A21, *head, len(raw), 0) + raw + comp
        if streaming and descriptor:
            out += struct.pack("<IIII", 0x08074B50, crc, len(comp), len(data))
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, 8, 0, 0x5A21, crc, len(comp),
                               len(data), len(raw), 0, 0, 0, 0, 0, offset) + raw
    n = len(parts)
    return bytes(out + central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(central), len(out), 0))


def rewrite(data, kind):
    parts = entries(data)
    if kind == "wide":
        def widen(name, b):
            if name != "ppt/presentation.xml":
                return b
            return re.sub(rb"<p:sldSz[^>]*>", b'<p:sldSz cx="12192000" cy="6858000"/>', b, count=1)
        return rezip([(n, widen(n, b)) for n, b in parts])
    if kind in ("nodesc", "withdesc"):
        return rezip(parts, streaming=True, descriptor=kind == "withdesc")
    if kind == "slashnames":
        return rezip([("/" + n, b) for n, b in parts])
    if kind == "upper":
        return rezip([(re.sub(r"^ppt/(slides/)?", lambda m: "PPT/" + ("Slides/" if m.group(1) else ""), n), b)
                      for n, b in parts])
    raise ValueError(kind)


def damage(data, kind, seed):
    """Returns a damaged copy of the deck's bytes, one defect per kind."""
    b = bytearray(data)
    if kind == "intact":
        return bytes(b)
    if kind in REWRITTEN:
        return rewrite(data, kind)
    if kind.startswith("trunc"):
        return bytes(b[: len(b) * int(kind[5:]) // 100])
    if kind == "cdwiped":
        eocd = b.rfind(b"PK\x05\x06")
        if eocd >= 0:
            cd_offset = struct.unpack_from("<I", b, eocd + 16)[0]
            for i in range(min(cd_offset, len(b)), len(b)):
                b[i] = 0
        return bytes(b)
    if kind == "firstlocal":
        b[0:30] = bytes(30)
        return bytes(b)
    rnd = random.Random(seed)
    if kind == "block4k":
        start = rnd.randrange(0, max(1, len(b) - 4096))
        b[start:start + 4096] = bytes(min(4096, len(b) - start))
        return bytes(b)
    if kind == "sectors":
        for _ in range(max(1, len(b) // 65536)):
            start = rnd.randrange(0, max(1, len(b) - 512)) // 512 * 512
            b[start:start + 512] = bytes(rnd.getrandbits(8) for _ in range(min(512, len(b) - start)))
        return bytes(b)
    raise ValueError(kind)


def run_repair(tool, mode, src, out, tmp):
    env = dict(os.environ, TMPDIR=tmp)
    os.makedirs(tmp, mode=0o700, exist_ok=True)
    try:
        p = subprocess.run([tool, "repair", "--mode", mode, src, out], env=env, capture_output=True,
                           timeout=300)
        return p.returncode == 0 and os.path.exists(out)
    except subprocess.TimeoutExpired:
        return False


def convert(files, outdir, profile, timeout):
    """Converts the files to PDF in one soffice call; returns the set of names converted."""
    cmd = ["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
           "--convert-to", "pdf", "--outdir", outdir] + files
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    cut_short = False
    try:
        p.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        cut_short = True
    done = set()
    for f in files:
        stem = os.path.splitext(os.path.basename(f))[0]
        pdf = os.path.join(outdir, stem + ".pdf")
        if not os.path.exists(pdf):
            continue
        # The PDF being written when soffice was killed may be cut short: it goes, and its deck
        # is converted again.
        if cut_short and pages(pdf) < 1:
            os.remove(pdf)
            continue
        done.add(f)
    return done


def convert_all(files, outdir, profile):
    done = convert(files, outdir, profile, 60 + 10 * len(files))
    # A batch cut short by a hanging file (or a busy machine): the rest one by one, each with
    # minutes to spare and more for a larger deck, so that only a hang is counted as a failure.
    for f in files:
        if f not in done:
            done |= convert([f], outdir, profile, 300 + 10 * (os.path.getsize(f) >> 20))
    return done


def pages(pdf):
    try:
        p = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, timeout=60)
        for line in p.stdout.splitlines():
            if line.startswith("Pages:"):
                return int(line.split()[1])
    except subprocess.TimeoutExpired:
        pass
    return -1


def read_part(path, name):
    try:
        with zipfile.ZipFile(path) as z:
            return z.read(name)
    except Exception:
        return None


def names(path):
    try:
        with zipfile.ZipFile(path) as z:
            return z.namelist()
    except Exception:
        return None


def slide_size(xml):
    m = re.search(rb"<p:sldSz[^>]*>", xml or b"")
    return m and dict(re.findall(rb'(cx|cy|type)="([^"]*)"', m.group(0)))


def slide_text(path, prefix="ppt/slides/slide"):
    """The length of the slide text (<a:t> runs) in the package."""
    try:
        with zipfile.ZipFile(path) as z:
            return sum(len(t) for n in z.namelist() if n.lower().startswith(prefix) and n.endswith(".xml")
                       for t in re.findall(rb"<a:t>([^<]*)</a:t>", z.read(n)))
    except Exception:
        return 0


def keeps(jobs, kinds, corpus, damaged_dir, repaired_dir, again_dir):
    """What the repairs keep of each deck, by kind."""
    for kind in kinds:
        size_kept = size_known = 0
        text = orig_text = 0
        charts = core_kept = app_kept = stray = 0
        for deck, k, name in jobs:
            if k != kind:
                continue
            out = os.path.join(repaired_dir, name)
            if not os.path.exists(out):
                continue
            src = os.path.join(damaged_dir, name) if kind in REWRITTEN else os.path.join(corpus, deck)
            want = slide_size(read_part(src, "ppt/presentation.xml"))
            if want:
                size_known += 1
                size_kept += 1 if slide_size(read_part(out, "ppt/presentation.xml")) == want else 0
            orig = os.path.join(corpus, deck)
            if kind in ("intact", "nodesc", "withdesc"):
                text += slide_text(out)
                orig_text += slide_text(orig)
            if kind == "intact" and any(n.endswith(".xlsx") for n in names(orig) or []):
                charts += 1
                core_kept += 1 if read_part(out, "docProps/core.xml") == read_part(orig, "docProps/core.xml") else 0
                app_kept += 1 if read_part(out, "docProps/app.xml") == read_part(orig, "docProps/app.xml") else 0
                stray += 1 if any(n.startswith("xl/") for n in names(out) or []) else 0
        line = "%-10s slide size kept %d of %d" % (kind, size_kept, size_known)
        if orig_text:
            line += "; slide text kept %.1f %%" % (100.0 * text / orig_text)
        if charts:
            line += ("; decks with charts %d: core.xml kept %d, app.xml kept %d, with xl/ parts %d"
                     % (charts, core_kept, app_kept, stray))
        print(line)
    same = first = total = 0
    for deck, k, name in jobs:
        if k != "intact":
            continue
        a, b = names(os.path.join(repaired_dir, name)), names(os.path.join(again_dir, name))
        if a is None:
            continue
        total += 1
        same += 1 if a == b else 0
        first += 1 if a and a[0] == "[Content_Types].xml" else 0
    if total:
        print("intact     entry order the same in two runs %d of %d; [Content_Types].xml first %d"
              % (same, total, first))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("corpus")
    ap.add_argument("--mode", default="standard")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--kinds", default=",".join(KINDS))
    ap.add_argument("--keep")
    args = ap.parse_args()
    kinds = args.kinds.split(",")

    work = tempfile.mkdtemp(prefix="measure-recovery-")
    try:
        decks = sorted(f for f in os.listdir(args.corpus) if f.endswith(".pptx"))
        damaged_dir = os.path.join(work, "in")
        repaired_dir = os.path.join(work, "out")
        pdf_dir = os.path.join(work, "pdf")
        orig_pdf_dir = os.path.join(work, "orig-pdf")
        for d in (damaged_dir, repaired_dir, pdf_dir, orig_pdf_dir):
            os.makedirs(d)

        jobs = []
        for i, deck in enumerate(decks):
            with open(os.path.join(args.corpus, deck), "rb") as f:
                data = f.read()
            stem = deck[:-5]
            for kind in kinds:
                name = "%s__%s.pptx" % (stem, kind)
                with open(os.path.join(damaged_dir, name), "wb") as f:
                    f.write(damage(data, kind, i * 7919 + len(kind)))
                jobs.append((deck, kind, name))

        again_dir = os.path.join(work, "again")
        os.makedirs(again_dir)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = {pool.submit(run_repair, args.tool, args.mode, os.path.join(damaged_dir, name),
                                   os.path.join(repaired_dir, name),
                                   os.path.join(work, "tmp", str(n))): (deck, kind, name)
                       for n, (deck, kind, name) in enumerate(jobs)}
            # Intact decks once more, each in another temporary folder: the entry order must match.
            agains = [pool.submit(run_repair, args.tool, args.mode, os.path.join(damaged_dir, name),
                                  os.path.join(again_dir, name), os.path.join(work, "tmp2", str(n)))
                      for n, (deck, kind, name) in enumerate(jobs) if kind == "intact"]
            repaired = {futures[f][2]: f.result() for f in concurrent.futures.as_completed(futures)}
            for a in agains:
                a.result()

        # Convert in a few parallel batches, each with its own profile.
        def batches(items, n):
            return [items[k::n] for k in range(n) if items[k::n]]

        outputs = [os.path.join(repaired_dir, name) for _, _, name in jobs if repaired[name]]
        originals = ([os.path.join(args.corpus, d) for d in decks]
                     if "intact" in kinds or set(REWRITTEN) & set(kinds) else [])
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            parts = [pool.submit(convert_all, b, pdf_dir, os.path.join(work, "profile%d" % k))
                     for k, b in enumerate(batches(outputs, args.jobs))]
            parts += [pool.submit(convert_all, b, orig_pdf_dir, os.path.join(work, "oprofile%d" % k))
                      for k, b in enumerate(batches(originals, args.jobs))]
            for p in parts:
                p.result()

        def slide_files(path):
            try:
                with zipfile.ZipFile(path) as z:
                    return len([n for n in z.namelist()
                                if n.startswith("ppt/slides/slide") and n.endswith(".xml")])
            except Exception:
                return -1

        def slide_numbers(path):
            try:
                with zipfile.ZipFile(path) as z:
                    return sorted(int(n[16:-4]) for n in z.namelist()
                                  if n.startswith("ppt/slides/slide") and n.endswith(".xml")
                                  and n[16:-4].isdigit())
            except Exception:
                return []

        print("%-48s %-10s %-8s %s" % ("deck", "kind", "opens", "pages (original)"))
        # repaired, opened, all slides (intact only), fewer pages than slide files, gaps in numbers
        summary = {k: [0, 0, 0, 0, 0] for k in kinds}
        for deck, kind, name in jobs:
            stem = name[:-5]
            pdf = os.path.join(pdf_dir, stem + ".pdf")
            ok = repaired[name] and os.path.exists(pdf)
            n = pages(pdf) if ok else 0
            orig = pages(os.path.join(orig_pdf_dir, deck[:-5] + ".pdf")) if kind == "intact" or kind in REWRITTEN else -1
            s = summary[kind]
            s[0] += 1 if repaired[name] else 0
            s[1] += 1 if ok else 0
            full = (kind == "intact" or kind in REWRITTEN) and ok and n == orig
            s[2] += 1 if full else 0
            numbers = slide_numbers(os.path.join(repaired_dir, name)) if repaired[name] else []
            gaps = numbers != list(range(1, len(numbers) + 1))
            short = ok and n < len(numbers)
            s[3] += 1 if short else 0
            s[4] += 1 if gaps else 0
            if short or gaps:
                print("%-48s %-10s pages %d, slide files %s" % (deck, kind, n, numbers))
            if not ok or ((kind == "intact" or kind in REWRITTEN) and not full):
                print("%-48s %-10s %-8s %d (%d) slide files %d" % (deck, kind, "yes" if ok else "NO", n, orig,
                      slide_files(os.path.join(args.corpus, deck))))
        print()
        print("mode %s, %d decks" % (args.mode, len(decks)))
        for kind in kinds:
            s = summary[kind]
            extra = ", all slides %d" % s[2] if kind == "intact" or kind in REWRITTEN else ""
            print("%-10s repaired %d, open in LibreOffice %d of %d%s; fewer pages than slide files %d,"
                  " slide numbers with gaps %d" % (kind, s[0], s[1], len(decks), extra, s[3], s[4]))
        print()
        keeps(jobs, kinds, args.corpus, damaged_dir, repaired_dir, again_dir)
        if args.keep:
            shutil.copytree(work, args.keep, dirs_exist_ok=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
