#!/usr/bin/env python3
"""Measures the recovery on real decks: repairs every deck of a folder and damaged copies of it
with `recover_file repair`, opens every result with LibreOffice headless and counts how many
open and, for intact decks, how many keep all their slides.

usage: measure_recovery.py RECOVER_FILE CORPUS_DIR [--mode standard|advanced] [--jobs N]
                           [--kinds k1,k2,...] [--keep DIR]
Not part of the default test run: a full run converts several hundred packages.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zipfile

KINDS = ["intact", "trunc30", "trunc50", "trunc70", "trunc90", "cdwiped", "firstlocal", "block4k",
         "sectors"]


def damage(data, kind, seed):
    """Returns a damaged copy of the deck's bytes, one defect per kind."""
    b = bytearray(data)
    if kind == "intact":
        return bytes(b)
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
    try:
        p.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
    done = set()
    for f in files:
        stem = os.path.splitext(os.path.basename(f))[0]
        if os.path.exists(os.path.join(outdir, stem + ".pdf")):
            done.add(f)
    return done


def convert_all(files, outdir, profile):
    done = convert(files, outdir, profile, 60 + 10 * len(files))
    # A batch cut short by a hanging file: the rest one by one.
    for f in files:
        if f not in done:
            done |= convert([f], outdir, profile, 60)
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

        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = {pool.submit(run_repair, args.tool, args.mode, os.path.join(damaged_dir, name),
                                   os.path.join(repaired_dir, name),
                                   os.path.join(work, "tmp", str(n))): (deck, kind, name)
                       for n, (deck, kind, name) in enumerate(jobs)}
            repaired = {futures[f][2]: f.result() for f in concurrent.futures.as_completed(futures)}

        # Convert in a few parallel batches, each with its own profile.
        def batches(items, n):
            return [items[k::n] for k in range(n) if items[k::n]]

        outputs = [os.path.join(repaired_dir, name) for _, _, name in jobs if repaired[name]]
        originals = [os.path.join(args.corpus, d) for d in decks] if "intact" in kinds else []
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
            orig = pages(os.path.join(orig_pdf_dir, deck[:-5] + ".pdf")) if kind == "intact" else -1
            s = summary[kind]
            s[0] += 1 if repaired[name] else 0
            s[1] += 1 if ok else 0
            full = kind == "intact" and ok and n == orig
            s[2] += 1 if full else 0
            numbers = slide_numbers(os.path.join(repaired_dir, name)) if repaired[name] else []
            gaps = numbers != list(range(1, len(numbers) + 1))
            short = ok and n < len(numbers)
            s[3] += 1 if short else 0
            s[4] += 1 if gaps else 0
            if short or gaps:
                print("%-48s %-10s pages %d, slide files %s" % (deck, kind, n, numbers))
            if not ok or (kind == "intact" and not full):
                print("%-48s %-10s %-8s %d (%d) slide files %d" % (deck, kind, "yes" if ok else "NO", n, orig,
                      slide_files(os.path.join(args.corpus, deck))))
        print()
        print("mode %s, %d decks" % (args.mode, len(decks)))
        for kind in kinds:
            s = summary[kind]
            extra = ", all slides %d" % s[2] if kind == "intact" else ""
            print("%-10s repaired %d, open in LibreOffice %d of %d%s; fewer pages than slide files %d,"
                  " slide numbers with gaps %d" % (kind, s[0], s[1], len(decks), extra, s[3], s[4]))
        if args.keep:
            shutil.copytree(work, args.keep, dirs_exist_ok=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
