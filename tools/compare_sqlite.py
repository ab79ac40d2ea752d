#!/usr/bin/env python3
"""Times Kalvost's jobs on a full data file against the sqlite3 shell doing
the same work on the same rows, and against one read plus one write of the
files each job reads and writes.

    python3 tools/compare_sqlite.py [--build DIR] [--runs N] [--tmux]

The data set: 32 766 records (8 MB, the most a data file holds besides its
header) with five indexed fields and one that is not indexed, generated
anew from a fixed seed. Each job runs headless (keys on standard input) in
a process of its own, with the file system cache warm; Kalvost and sqlite3
run in turn, and the ratio is the median of the ratios of the pairs, so a
machine whose speed drifts moves both alike. Times are medians of --runs
runs. Peak RSS is that of one more run, as GNU time reports it.

The raw cost is one read of the files a job reads and one write of the
bytes it writes, each new file synced and renamed into place as Kalvost
puts its files in place (the text files of a conversion as one batch).
Kalvost syncs every file it creates; the sqlite3 shell writes its export
file (.output) without a sync, and syncs its database at each commit.

Jobs (Kalvost | sqlite3):
  RESTOREINDEX                | CREATE INDEX on the five fields
  EXPORT in the order of the  | SELECT ... ORDER BY the name into a file
    name index                |   (the index is used)
  IMPORT of 32 759 lines,     | .import of the same rows into an empty
    rebuild of five indexes   |   table, then CREATE INDEX x5
  DATEISORTIEREN by the name  | CREATE TABLE AS SELECT ... ORDER BY name,
    (when the command exists) |   the old table dropped, CREATE INDEX x5
and the two conversions of per-record texts (every third record has one),
which have no sqlite3 counterpart.

--tmux runs the Kalvost jobs once more in an 80x25 tmux session, so that
the screen updates of a real terminal are counted too.

Only the Python standard library, tmux for --tmux, and sqlite3 are used.
Without --build, the Release build in build-release/ is used, and made
first when it is not there.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RECORDS = 32766
IMPORT_LINES = 32759  # the import takes up to 32 759 records without stopping at its limit
CTRL_F3 = "\x1b[1;5R"  # clears the field the file picker offers
ESC = "\x1b"

# label, length, key length (0: not indexed)
FIELDS = [("Name", 30, 10), ("Vorname", 20, 8), ("PLZ", 5, 5), ("Ort", 25, 12), ("Nummer", 6, 6),
          ("Bemerkung", 60, 0)]
INDEX_EXT = [".%dID" % n for n in range(1, 6)]


def typed(text):
    return CTRL_F3 + text + "\r"


def keep():
    return "\r"


# ---- The data set -------------------------------------------------------------

def words(rng, count, low, high):
    syllables = ["ba", "be", "bi", "mar", "mei", "er", "schu", "lz", "ko", "ch", "ha", "ns", "ke", "ll",
                 "fi", "sch", "er", "wa", "gn", "er", "st", "ein", "ru", "dt", "ol", "ff", "tz", "ä", "ö", "ü"]
    out = set()
    while len(out) < count:
        w = "".join(rng.choice(syllables) for _ in range(rng.randint(low, high)))
        out.add(w.capitalize())
    return sorted(out)


def rows(seed=4711):
    rng = random.Random(seed)
    names = words(rng, 6000, 2, 4)
    first = words(rng, 400, 2, 3)
    towns = words(rng, 1500, 2, 4)
    out = []
    for r in range(1, RECORDS + 1):
        out.append([rng.choice(names), rng.choice(first), "%05d" % rng.randrange(100000), rng.choice(towns),
                    "%06d" % r, "Bemerkung %d zu %s" % (rng.randrange(1000), rng.choice(towns))])
    return out


def cp437(text):
    return text.encode("cp437")


def le16(n):
    return (n & 0xFFFF).to_bytes(2, "little")


def mask_text():
    lines = ["Gro\u00dfe Datei@@@@@@@", "@@@@@@@", "@@@@@@", "@@@@@@"]
    for i, (label, length, key) in enumerate(FIELDS):
        kind = 2 if label in ("PLZ", "Nummer") else 0
        lines.append("%s@%d@2@15@%d@%d@%d@@" % (label, i + 3, length, kind, key))
    return cp437("\r\n".join(lines) + "\r\n")


def record_image(values):
    text = bytearray(252)
    offset = 0
    for (label, length, key), value in zip(FIELDS, values):
        v = cp437(value)[:length]
        text[offset:offset + len(v)] = v
        offset += length
    return le16(0) + bytes(text) + le16(0)


def data_file(values_list):
    header = bytearray(256)
    header[0:8] = le16(-1) + le16(0) + le16(0) + le16(len(values_list) + 1)
    return bytes(header) + b"".join(record_image(v) for v in values_list)


def empty_index(key):
    size = 16 * (key + 5) + 3
    header = bytearray(size)
    header[0:8] = le16(-1) + le16(0) + le16(0) + le16(1)
    return bytes(header)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make_data_set(work, data):
    write(os.path.join(work, "BIG.MSK"), mask_text())
    write(os.path.join(work, "BIG.DTA"), data_file(data))
    write(os.path.join(work, "ZIEL.MSK"), mask_text())
    # The import reads what the export writes: the columns closed by ";".
    write(os.path.join(work, "IMPORT.TXT"),
          b"".join(cp437(";".join(v) + ";\r\n") for v in data[:IMPORT_LINES]))
    # sqlite3 reads its own list format: no separator after the last column.
    with open(os.path.join(work, "sqlite-rows.txt"), "w", encoding="utf-8") as f:
        for v in data:
            f.write("|".join(v) + "\n")
    with open(os.path.join(work, "sqlite-import.txt"), "w", encoding="utf-8") as f:
        for v in data[:IMPORT_LINES]:
            f.write("|".join(v) + "\n")


def reset_import_target(work):
    write(os.path.join(work, "ZIEL.DTA"), data_file([]))
    for (label, length, key), ext in zip(FIELDS, INDEX_EXT):
        write(os.path.join(work, "ZIEL" + ext), empty_index(key))


def texts_data_set(work, own_numbers):
    """Every third record has a text of four lines: in BIG.EXT (linked 1, 2,
    3 ...) or in text files named after the record (linked to itself)."""
    image = bytearray(data_file(DATA))
    link = 0
    ext = bytearray(812)
    ext[0:8] = le16(-1) + le16(0) + le16(0) + le16(RECORDS // 3 + 1)
    for r in range(1, RECORDS + 1):
        if r % 3:
            continue
        link += 1
        at = 256 * r + 254
        image[at:at + 2] = le16(r if own_numbers else link)
        lines = ["Text zu Satz %d" % r, "", "ein zweiter Absatz " + "x" * 40, "Ende %d" % r]
        if own_numbers:
            write(os.path.join(work, "BIG%05d.TEX" % r), cp437("".join(l + "\r\n" for l in lines)))
        else:
            rec = bytearray(812)
            for j in range(10):
                text = cp437(lines[j]) if j < len(lines) else b"\0"
                rec[2 + 81 * j] = len(text)
                rec[3 + 81 * j:3 + 81 * j + len(text)] = text
            ext += rec
    write(os.path.join(work, "BIG.DTA"), bytes(image))
    if not own_numbers:
        write(os.path.join(work, "BIG.EXT"), bytes(ext))


def remove_text_files(work):
    for name in os.listdir(work):
        if name.endswith(".TEX"):
            os.remove(os.path.join(work, name))


# ---- Running and timing -------------------------------------------------------

def run_timed(argv, stdin_bytes, cwd):
    """Wall time in seconds of one process."""
    start = time.perf_counter()
    proc = subprocess.run(argv, cwd=cwd, input=stdin_bytes, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(argv), proc.returncode, proc.stderr.decode(errors="replace")))
    return elapsed


def peak_rss(argv, stdin_bytes, cwd):
    """Peak resident size in MB of one run, as GNU time reports it (a child
    of this Python process would count the parent's size as its own, since
    the kernel keeps the largest size across exec); None without it."""
    gnu_time = "/usr/bin/time"
    if not os.path.exists(gnu_time):
        return None
    proc = subprocess.run([gnu_time, "-v"] + argv, cwd=cwd, input=stdin_bytes, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    for line in proc.stderr.decode(errors="replace").splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1]) / 1024.0
    return None


def median_run(runs, prepare, argv, stdin_bytes, cwd, rss=True):
    times = []
    for _ in range(runs):
        if prepare:
            prepare()
        times.append(run_timed(argv, stdin_bytes, cwd))
    peak = None
    if rss:
        if prepare:
            prepare()
        peak = peak_rss(argv, stdin_bytes, cwd)
    return statistics.median(times), peak


def paired(runs, k_prepare, k_argv, keys, s_prepare, sql, work):
    """Kalvost and sqlite3 in turn, run by run, so that a machine whose speed
    drifts moves both alike: the medians of each and of the ratios of the
    pairs, and Kalvost's peak RSS."""
    k_times, s_times = [], []
    for _ in range(runs):
        if k_prepare:
            k_prepare()
        k_times.append(run_timed(k_argv, keys, work))
        if s_prepare:
            s_prepare()
        s_times.append(run_timed(["sqlite3", "work.db"], sql.encode(), work))
    if k_prepare:
        k_prepare()
    rss = peak_rss(k_argv, keys, work)
    ratio = statistics.median(k / s for k, s in zip(k_times, s_times))
    return statistics.median(k_times), statistics.median(s_times), ratio, rss


def syncfs(path):
    """One sync of the file system that holds path (Linux syncfs)."""
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    fd = os.open(path, os.O_RDONLY)
    try:
        if libc.syncfs(fd) != 0:
            os.sync()
    finally:
        os.close(fd)


def raw_cost(read_paths, write_sizes, work, runs, batch=False):
    """One read of the input files in 1 MiB blocks and one write of the
    output bytes into as many new files, put in place as Kalvost puts a
    created file in place: each synced, renamed and its directory synced,
    or (batch) all written, one sync of the file system, all renamed, the
    directory synced once."""
    def sync_dir():
        dfd = os.open(work, os.O_RDONLY)
        os.fsync(dfd)
        os.close(dfd)

    def once():
        start = time.perf_counter()
        for p in read_paths:
            with open(p, "rb", buffering=0) as f:
                while f.read(1 << 20):
                    pass
        block = b"\0" * (1 << 20)
        temps = []
        for i, size in enumerate(write_sizes):
            temp = os.path.join(work, ".raw%d.tmp" % i)
            with open(temp, "wb", buffering=0) as f:
                left = size
                while left > 0:
                    left -= f.write(block[:min(left, len(block))])
                if not batch:
                    os.fsync(f.fileno())
            if batch:
                temps.append(temp)
                continue
            os.rename(temp, os.path.join(work, "raw%d.out" % i))
            sync_dir()
        if batch:
            syncfs(work)
            for i, temp in enumerate(temps):
                os.rename(temp, os.path.join(work, "raw%d.out" % i))
            sync_dir()
        elapsed = time.perf_counter() - start
        for i in range(len(write_sizes)):
            os.remove(os.path.join(work, "raw%d.out" % i))
        return elapsed
    return statistics.median(once() for _ in range(runs))


def build(build_dir):
    binary = os.path.join(build_dir, "kalvost")
    if os.path.exists(binary):
        return binary
    subprocess.check_call(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                           "-DKALVOST_TESTS=OFF", "-DKALVOST_BENCHMARKS=OFF"])
    subprocess.check_call(["cmake", "--build", build_dir, "-j2", "--target", "kalvost"])
    return binary


def has_command(binary, keyword, work):
    """Whether the program runs a command for the keyword: one it does not
    know ends as a word that is no keyword at all does."""
    run = lambda word: subprocess.run([binary, word], cwd=work, input=b"", capture_output=True).stdout
    return run(keyword) != run("NO-SUCH-KEYWORD")


def tmux_time(binary, keyword, keys, work, prepare):
    """One run in an 80x25 tmux session: once the program waits for its
    first key, the keys are typed into the terminal; the time runs from
    then to the program's end (taken inside the pane)."""
    if prepare:
        prepare()
    session = "kalvost-compare-%d" % os.getpid()
    stamp = os.path.join(work, ".tmux-end")
    if os.path.exists(stamp):
        os.remove(stamp)
    script = '"%s" %s; date +%%s%%N > "%s"' % (binary, keyword, stamp)
    subprocess.check_call(["tmux", "new-session", "-d", "-s", session, "-x", "80", "-y", "25", "-c", work,
                           "sh", "-c", script])
    try:
        deadline = time.time() + 60
        # Ready when the key help is on the last row.
        while True:
            rows = subprocess.run(["tmux", "capture-pane", "-p", "-t", session], capture_output=True,
                                  text=True).stdout.rstrip("\n").split("\n")
            if len(rows) >= 25 and rows[24].strip():
                break
            if time.time() > deadline:
                sys.exit("tmux run of %s did not start" % keyword)
            time.sleep(0.02)
        # A lone Esc followed at once by a key would reach the program as one
        # Alt key: such keys go after a pause, and the time runs from the last.
        groups = keys.replace(b"\x1bj", b"\x1b\0j").split(b"\0")
        for i, group in enumerate(groups):
            if i > 0:
                time.sleep(0.3)
            start = time.time_ns()
            subprocess.check_call(["tmux", "send-keys", "-t", session, "-H"] + ["%02x" % b for b in group])
        while not os.path.exists(stamp) or os.path.getsize(stamp) == 0:
            if time.time() > deadline:
                sys.exit("tmux run of %s did not end" % keyword)
            time.sleep(0.001)
        time.sleep(0.01)
        with open(stamp) as f:
            return (int(f.read()) - start) / 1e9
    finally:
        subprocess.call(["tmux", "kill-session", "-t", session], stderr=subprocess.DEVNULL)


def sizes(work, names):
    return [os.path.getsize(os.path.join(work, n)) for n in names]


def mb(rss):
    return "n/a" if rss is None else "%.1f MB" % rss


def table(head, rows, tmux_times):
    """A Markdown table; the tmux column when there are tmux times."""
    if tmux_times:
        head = head + ["in tmux"]
    print("| " + " | ".join(head) + " |")
    print("|---|" + "---:|" * (len(head) - 1))
    for job, cells in rows:
        if tmux_times:
            cells = cells + ["%.1f ms" % (tmux_times[job] * 1e3)]
        print("| " + " | ".join([job] + cells) + " |")


# ---- Main -----------------------------------------------------------------------

def main():
    global DATA
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-release"),
                        help="build directory with a Release build (made when missing)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each job; the median counts")
    parser.add_argument("--tmux", action="store_true", help="also time the jobs in an 80x25 tmux session")
    parser.add_argument("--keep", action="store_true", help="keep the working directory")
    args = parser.parse_args()
    if shutil.which("sqlite3") is None:
        sys.exit("sqlite3 is needed")
    binary = build(os.path.abspath(args.build))
    work = tempfile.mkdtemp(prefix="kalvost-compare-", dir=os.environ.get("TMPDIR"))
    DATA = rows()
    make_data_set(work, DATA)
    runs = args.runs
    big = lambda ext: os.path.join(work, "BIG" + ext)
    index_names = ["BIG" + e for e in INDEX_EXT]
    create_indexes = "".join("CREATE INDEX i%d ON t(%s);\n" % (i + 1, FIELDS[i][0]) for i in range(5))
    columns = ", ".join("%s TEXT" % f[0] for f in FIELDS)
    results = []  # (job, kalvost s, rss MB, sqlite s, ratio, raw s, (keyword, keys, prepare))

    # sqlite3 databases: the rows without indexes, and with them.
    plain_db, indexed_db = os.path.join(work, "plain.db"), os.path.join(work, "indexed.db")
    load = ".mode list\nCREATE TABLE t(%s);\n.import sqlite-rows.txt t\n" % columns
    subprocess.run(["sqlite3", plain_db], input=load.encode(), cwd=work, check=True)
    subprocess.run(["sqlite3", indexed_db], input=(load + create_indexes).encode(), cwd=work, check=True)
    work_db = os.path.join(work, "work.db")
    fresh_plain = lambda: shutil.copyfile(plain_db, work_db)
    fresh_indexed = lambda: shutil.copyfile(indexed_db, work_db)

    # RESTOREINDEX
    keys = typed("BIG.DTA").encode()
    k, s, ratio, rss = paired(runs, None, [binary, "RESTOREINDEX"], keys, fresh_plain, create_indexes, work)
    raw = raw_cost([big(".DTA")], sizes(work, index_names), work, runs)
    results.append(("RESTOREINDEX", k, rss, s, ratio, raw, ("RESTOREINDEX", keys, None)))

    # EXPORT by the name index, every record.
    out = os.path.join(work, "OUT.TXT")
    drop_out = lambda: os.path.exists(out) and os.remove(out)
    keys = (typed("BIG.DTA") + typed("OUT") + typed("1+2/3/4/5/6/") + keep() + keep() + typed("") +
            typed("")).encode("latin-1")
    sql = ".mode list\n.separator ;\n.output sqlite-out.txt\nSELECT Name || ' ' || Vorname, PLZ, Ort, " \
          "Nummer, Bemerkung FROM t ORDER BY Name;\n"
    k, s, ratio, rss = paired(runs, drop_out, [binary, "EXPORT"], keys, fresh_indexed, sql, work)
    raw = raw_cost([big(".DTA")] + [big(e) for e in INDEX_EXT[:1]], [os.path.getsize(out)], work, runs)
    results.append(("EXPORT by index", k, rss, s, ratio, raw, ("EXPORT", keys, drop_out)))

    # IMPORT with the rebuild of five indexes.
    keys = (typed("IMPORT.TXT") + typed("ZIEL.MSK") + keep() + ESC + "j").encode()
    prepare = lambda: reset_import_target(work)
    empty_db = os.path.join(work, "empty.db")
    subprocess.run(["sqlite3", empty_db], input=("CREATE TABLE t(%s);\n" % columns).encode(), cwd=work,
                   check=True)
    sql = ".mode list\n.import sqlite-import.txt t\n" + create_indexes
    k, s, ratio, rss = paired(runs, prepare, [binary, "IMPORT"], keys, lambda: shutil.copyfile(empty_db, work_db),
                              sql, work)
    written = sizes(work, ["ZIEL.DTA"] + ["ZIEL" + e for e in INDEX_EXT])
    raw = raw_cost([os.path.join(work, "IMPORT.TXT")], written, work, runs)
    results.append(("IMPORT + rebuild", k, rss, s, ratio, raw, ("IMPORT", keys, prepare)))

    # DATEISORTIEREN by the name field, with its rebuild.
    if has_command(binary, "DATEISORTIEREN", work):
        original = open(big(".DTA"), "rb").read()
        restore = lambda: write(big(".DTA"), original)
        keys = (typed("BIG.DTA") + typed("1")).encode()
        sql = ("BEGIN;\nCREATE TABLE t2 AS SELECT * FROM t ORDER BY Name;\nDROP TABLE t;\n"
               "ALTER TABLE t2 RENAME TO t;\n" + create_indexes + "COMMIT;\n")
        k, s, ratio, rss = paired(runs, restore, [binary, "DATEISORTIEREN"], keys, fresh_indexed, sql, work)
        raw = raw_cost([big(".DTA")], sizes(work, ["BIG.DTA"] + index_names), work, runs)
        results.append(("DATEISORTIEREN + rebuild", k, rss, s, ratio, raw, ("DATEISORTIEREN", keys, restore)))

    # The per-record texts, both ways (no sqlite3 counterpart). The raw
    # cost writes as many files as the job, put in place in one batch.
    texts = []
    keys = typed("BIG.DTA").encode()
    def to_files():
        remove_text_files(work)
        texts_data_set(work, False)
    def to_ext():
        remove_text_files(work)
        if os.path.exists(big(".EXT")):
            os.remove(big(".EXT"))
        texts_data_set(work, True)
    to_ext()
    text_names = sorted(n for n in os.listdir(work) if n.endswith(".TEX"))
    text_sizes = sizes(work, text_names)
    raw_in = raw_cost([big(".DTA")] + [os.path.join(work, n) for n in text_names], [256 * (RECORDS + 1)],
                      work, runs)
    to_files()
    raw_out = raw_cost([big(".DTA"), big(".EXT")], text_sizes + [256 * (RECORDS + 1)], work, runs, batch=True)
    k, rss = median_run(runs, to_files, [binary, "LIMITEDTOUNLIMITEDFILES"], keys, work)
    made = sum(1 for n in os.listdir(work) if n.endswith(".TEX"))
    texts.append(("LIMITEDTOUNLIMITEDFILES", k, rss, raw_out, made, ("LIMITEDTOUNLIMITEDFILES", keys, to_files)))
    k, rss = median_run(runs, to_ext, [binary, "UNLIMITEDTOLIMITEDFILES"], keys, work)
    texts.append(("UNLIMITEDTOLIMITEDFILES", k, rss, raw_in, len(text_names), ("UNLIMITEDTOLIMITEDFILES", keys, to_ext)))

    tmux_times = {}
    if args.tmux and shutil.which("tmux"):
        for job, *_, (keyword, keys, prepare) in results + texts:
            tmux_times[job] = statistics.median(tmux_time(binary, keyword, keys, work, prepare)
                                                for _ in range(max(1, min(runs, 3))))

    print("Kalvost against sqlite3 %s on %d records (%.1f MB), %d cores, median of %d runs (ratio: of the pairs)"
          % (subprocess.run(["sqlite3", "--version"], capture_output=True, text=True).stdout.split()[0],
             RECORDS, os.path.getsize(big(".DTA")) / 1e6, os.cpu_count(), runs))
    print()
    jobs = [(job, ["%.1f ms" % (k * 1e3), "%.1f ms" % (s * 1e3), "%.2f" % ratio, "%.1f ms" % (raw * 1e3),
                   "%.1f" % (k / raw), mb(rss)]) for job, k, rss, s, ratio, raw, _ in results]
    table(["Job", "Kalvost", "sqlite3", "ratio", "read+write", "Kalvost / read+write", "peak RSS"], jobs, tmux_times)
    print()
    text_rows = [(job, ["%.1f ms" % (k * 1e3), "%d" % n, "%.1f ms" % (raw * 1e3), "%.1f" % (k / raw), mb(rss)])
            for job, k, rss, raw, n, _ in texts]
    table(["Texts", "Kalvost", "files", "read+write", "Kalvost / read+write", "peak RSS"], text_rows, tmux_times)
    if args.keep:
        print("\nworking directory:", work)
    else:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
