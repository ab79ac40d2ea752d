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

sqlite3 does the same work: expression indexes on the same keys as
Kalvost's (upper(substr(field,1,key length)); its upper() folds a to z
only, as Kalvost does), a real sort by the same key as the sort's (checked
with EXPLAIN QUERY PLAN: a temporary B-tree for the ORDER BY), an export
that walks its index of the name key as Kalvost walks its own (checked: no
temporary B-tree), each job as one transaction, and the export file synced
and renamed into place within the timed part, as Kalvost puts its file in
place.

Two floors: "read+write" is one read of the files a job reads and one
write of the bytes it writes, each new file synced and renamed into place
as Kalvost puts its files in place (the text files of a conversion as one
batch). "least work" is bench/least_work.cpp as a process of its own: one
read of the input, the records sorted once for the sort, the keys of every
index sorted once, and the same files of the same sizes written, synced
and put in place as Kalvost does it.

Jobs (Kalvost | sqlite3):
  RESTOREINDEX                | CREATE INDEX on the five keys
  EXPORT in the order of the  | SELECT ... ORDER BY the name key, rowid
    name index                |   into a file (the index is walked)
  IMPORT of 32 759 lines,     | .import of the same rows into an empty
    rebuild of five indexes   |   table, then CREATE INDEX x5
  DATEISORTIEREN by the name  | CREATE TABLE AS SELECT ... ORDER BY
    (when the command exists) |   upper(Name), the old table dropped,
                              |   CREATE INDEX x5
and the two conversions of per-record texts (every third record has one),
which have no sqlite3 counterpart.

--tmux runs the Kalvost jobs once more in an 80x25 tmux session, so that
the screen updates of a real terminal are counted too.

Only the Python standard library, tmux for --tmux, sqlite3 and a C++
compiler are used. Without --build, the Release build in build-release/ is
used, and made first when it is not there.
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

def run_timed(argv, stdin_bytes, cwd, after=None):
    """Wall time in seconds of one process, and of `after` (what is left of
    the job once the process has ended) when there is one."""
    start = time.perf_counter()
    proc = subprocess.run(argv, cwd=cwd, input=stdin_bytes, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(argv), proc.returncode, proc.stderr.decode(errors="replace")))
    if after:
        after()
    return time.perf_counter() - start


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


class Side:
    """One contender of a job: made ready by `prepare` (untimed), then the
    process argv with keys on its standard input, then `after` (timed)."""

    def __init__(self, argv, keys=b"", prepare=None, after=None):
        self.argv, self.keys, self.prepare, self.after = argv, keys, prepare, after

    def run(self, work):
        if self.prepare:
            self.prepare()
        return run_timed(self.argv, self.keys, work, self.after)


def paired(runs, kalvost, others, work):
    """Kalvost and the others in turn, run by run, so that a machine whose
    speed drifts moves all alike: the medians of each, the medians of the
    ratios of Kalvost to each other one pair by pair, and Kalvost's peak
    RSS."""
    k_times, o_times = [], [[] for _ in others]
    for _ in range(runs):
        k_times.append(kalvost.run(work))
        for times, side in zip(o_times, others):
            times.append(side.run(work))
    if kalvost.prepare:
        kalvost.prepare()
    rss = peak_rss(kalvost.argv, kalvost.keys, work)
    medians = [statistics.median(t) for t in o_times]
    ratios = [statistics.median(k / o for k, o in zip(k_times, t)) for t in o_times]
    return statistics.median(k_times), medians, ratios, rss


def sync_file(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def put_in_place(temp, path):
    """What Kalvost does to a file it made: synced, renamed over the name,
    the directory synced."""
    sync_file(temp)
    os.rename(temp, path)
    sync_file(os.path.dirname(path))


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
    subprocess.check_call(["cmake", "--build", build_dir, "-j4", "--target", "kalvost"])
    return binary


def build_least_work(build_dir):
    """The least-work program: the benchmarks' build of it, or one made here
    with the same warnings when the build has no benchmarks."""
    source = os.path.join(ROOT, "bench", "least_work.cpp")
    for binary in (os.path.join(build_dir, "bench", "kalvost_least_work"), os.path.join(build_dir, "kalvost_least_work")):
        if os.path.exists(binary) and os.path.getmtime(binary) >= os.path.getmtime(source):
            return binary
    compiler = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++") or shutil.which("clang++")
    if compiler is None:
        sys.exit("a C++ compiler is needed for the least-work program")
    subprocess.check_call([compiler, "-std=c++20", "-O2", "-Wall", "-Wextra", "-Werror", "-pthread", source, "-o", binary])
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

def key_of(field):
    """The key of a Kalvost index in sqlite3: the field's first characters,
    as many as the key length, upper-cased (sqlite3's upper() folds a to z
    only, as Kalvost does)."""
    label, length, key = field
    return "upper(substr(%s,1,%d))" % (label, key)


def query_plan(db, query, work):
    return subprocess.run(["sqlite3", db, "EXPLAIN QUERY PLAN " + query], cwd=work, capture_output=True,
                          text=True, check=True).stdout


def expect_plan(db, query, work, sorts):
    """Stops when sqlite3 would not do the work it stands for: a sort of its
    own (a temporary B-tree for the ORDER BY), or the walk of an index."""
    plan = query_plan(db, query, work)
    if ("USE TEMP B-TREE FOR ORDER BY" in plan) != sorts:
        sys.exit("sqlite3 %s for %s:\n%s" % ("does not sort" if sorts else "sorts instead of walking its index",
                                               query, plan))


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
    build_dir = os.path.abspath(args.build)
    binary = build(build_dir)
    least = build_least_work(build_dir)
    work = tempfile.mkdtemp(prefix="kalvost-compare-", dir=os.environ.get("TMPDIR"))
    DATA = rows()
    make_data_set(work, DATA)
    runs = args.runs
    big = lambda ext: os.path.join(work, "BIG" + ext)
    index_names = ["BIG" + e for e in INDEX_EXT]
    indexed = [f for f in FIELDS if f[2] > 0]
    create_indexes = "".join("CREATE INDEX i%d ON t(%s);\n" % (i + 1, key_of(f)) for i, f in enumerate(indexed))
    columns = ", ".join("%s TEXT" % f[0] for f in FIELDS)
    results = []  # (job, kalvost s, rss MB, sqlite s, ratio, raw s, least s, least ratio, (keyword, keys, prepare))

    # The least-work program on the same files, its outputs under names of its own.
    least_argv = [least, "--fields", ",".join(str(f[1]) for f in FIELDS)]
    least_indexes = sum((["--index", "%d:%d" % (i + 1, f[2])] for i, f in enumerate(FIELDS) if f[2] > 0), [])
    least_batch = lambda sizes_: sum((["--batch", "LEAST%s:%d" % (e, n)] for e, n in zip(INDEX_EXT, sizes_)), [])

    def least_side(argv, prepare=None):
        return Side(least_argv + argv, prepare=prepare)

    # sqlite3 databases: the rows without indexes, and with them. Every
    # sqlite3 job runs as one transaction, so that it syncs its database
    # once, as Kalvost syncs the files of a job together.
    plain_db, indexed_db = os.path.join(work, "plain.db"), os.path.join(work, "indexed.db")
    load = ".mode list\nCREATE TABLE t(%s);\n.import sqlite-rows.txt t\n" % columns
    subprocess.run(["sqlite3", plain_db], input=load.encode(), cwd=work, check=True)
    subprocess.run(["sqlite3", indexed_db], input=(load + create_indexes).encode(), cwd=work, check=True)
    work_db = os.path.join(work, "work.db")
    fresh_plain = lambda: shutil.copyfile(plain_db, work_db)
    fresh_indexed = lambda: shutil.copyfile(indexed_db, work_db)
    sqlite = lambda sql, prepare, after=None: Side(["sqlite3", "work.db"], sql.encode(), prepare, after)
    transaction = lambda sql: "BEGIN;\n" + sql + "COMMIT;\n"

    # RESTOREINDEX
    keys = typed("BIG.DTA").encode()
    kalvost = Side([binary, "RESTOREINDEX"], keys)
    kalvost.run(work)  # the index files whose sizes the least work writes
    index_sizes = sizes(work, index_names)
    k, (s, lw), (ratio, lw_ratio), rss = paired(
        runs, kalvost, [sqlite(transaction(create_indexes), fresh_plain),
                        least_side(["--data", "BIG.DTA"] + least_indexes + least_batch(index_sizes))], work)
    raw = raw_cost([big(".DTA")], index_sizes, work, runs)
    results.append(("RESTOREINDEX", k, rss, s, ratio, raw, lw, lw_ratio, ("RESTOREINDEX", keys, None)))

    # EXPORT by the name index, every record. sqlite3 walks its index of the
    # same key (the record number after it, as in Kalvost's index) and
    # writes its file under another name; the file is then synced and
    # renamed into place, as Kalvost puts its file in place.
    out = os.path.join(work, "OUT.TXT")
    drop_out = lambda: os.path.exists(out) and os.remove(out)
    keys = (typed("BIG.DTA") + typed("OUT") + typed("1+2/3/4/5/6/") + keep() + keep() + typed("") +
            typed("")).encode("latin-1")
    select = "SELECT Name || ' ' || Vorname, PLZ, Ort, Nummer, Bemerkung FROM t ORDER BY %s, rowid" % key_of(FIELDS[0])
    expect_plan(indexed_db, select, work, sorts=False)
    sql = '.mode list\n.separator ";" ";\\r\\n"\n.output .sqlite-out.tmp\n%s;\n' % select
    after = lambda: put_in_place(os.path.join(work, ".sqlite-out.tmp"), os.path.join(work, "sqlite-out.txt"))
    kalvost = Side([binary, "EXPORT"], keys, drop_out)
    kalvost.run(work)
    out_size = os.path.getsize(out)
    k, (s, lw), (ratio, lw_ratio), rss = paired(
        runs, kalvost, [sqlite(sql, fresh_indexed, after),
                        least_side(["--data", "BIG.DTA", "--read", "BIG" + INDEX_EXT[0], "--lines",
                                    "--put", "LEAST.TXT:%d" % out_size])], work)
    raw = raw_cost([big(".DTA")] + [big(e) for e in INDEX_EXT[:1]], [out_size], work, runs)
    results.append(("EXPORT by index", k, rss, s, ratio, raw, lw, lw_ratio, ("EXPORT", keys, drop_out)))

    # IMPORT with the rebuild of five indexes.
    keys = (typed("IMPORT.TXT") + typed("ZIEL.MSK") + keep() + ESC + "j").encode()
    prepare = lambda: reset_import_target(work)
    empty_db = os.path.join(work, "empty.db")
    subprocess.run(["sqlite3", empty_db], input=("CREATE TABLE t(%s);\n" % columns).encode(), cwd=work,
                   check=True)
    sql = ".mode list\n" + transaction(".import sqlite-import.txt t\n" + create_indexes)
    kalvost = Side([binary, "IMPORT"], keys, prepare)
    kalvost.run(work)
    written = sizes(work, ["ZIEL.DTA"] + ["ZIEL" + e for e in INDEX_EXT])
    least_dta = os.path.join(work, "LEAST.DTA")
    k, (s, lw), (ratio, lw_ratio), rss = paired(
        runs, kalvost, [sqlite(sql, lambda: shutil.copyfile(empty_db, work_db)),
                        least_side(["--text", "IMPORT.TXT", "--in-place", "LEAST.DTA:%d" % written[0]] +
                                   least_indexes + least_batch(written[1:]),
                                   lambda: write(least_dta, data_file([])))], work)
    raw = raw_cost([os.path.join(work, "IMPORT.TXT")], written, work, runs)
    results.append(("IMPORT + rebuild", k, rss, s, ratio, raw, lw, lw_ratio, ("IMPORT", keys, prepare)))

    # DATEISORTIEREN by the name field, with its rebuild: sqlite3 sorts by
    # the whole field, a to z folded, with no index it could walk instead.
    if has_command(binary, "DATEISORTIEREN", work):
        original = open(big(".DTA"), "rb").read()
        restore = lambda: write(big(".DTA"), original)
        keys = (typed("BIG.DTA") + typed("1")).encode()
        select = "SELECT * FROM t ORDER BY upper(%s)" % FIELDS[0][0]
        expect_plan(indexed_db, select, work, sorts=True)
        sql = transaction("CREATE TABLE t2 AS %s;\nDROP TABLE t;\nALTER TABLE t2 RENAME TO t;\n" % select +
                          create_indexes)
        kalvost = Side([binary, "DATEISORTIEREN"], keys, restore)
        kalvost.run(work)
        written = sizes(work, ["BIG.DTA"] + index_names)
        k, (s, lw), (ratio, lw_ratio), rss = paired(
            runs, kalvost, [sqlite(sql, fresh_indexed),
                            least_side(["--data", "BIG.DTA", "--sort", "1", "--put", "LEAST.DTA:%d" % written[0]] +
                                       least_indexes + least_batch(written[1:]), restore)], work)
        raw = raw_cost([big(".DTA")], written, work, runs)
        results.append(("DATEISORTIEREN + rebuild", k, rss, s, ratio, raw, lw, lw_ratio,
                        ("DATEISORTIEREN", keys, restore)))
        restore()
    for name in os.listdir(work):
        if name.startswith("LEAST"):
            os.remove(os.path.join(work, name))

    # The per-record texts, both ways (no sqlite3 counterpart). The raw
    # cost writes as many files as the job, put in place in one batch;
    # with no key to sort, it is also the least work.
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

    print("Kalvost against sqlite3 %s on %d records (%.1f MB), %d cores, median of %d runs (ratios: of the pairs)"
          % (subprocess.run(["sqlite3", "--version"], capture_output=True, text=True).stdout.split()[0],
             RECORDS, os.path.getsize(big(".DTA")) / 1e6, os.cpu_count(), runs))
    print()
    jobs = [(job, ["%.1f ms" % (k * 1e3), "%.1f ms" % (s * 1e3), "%.2f" % ratio, "%.1f ms" % (raw * 1e3),
                   "%.1f ms" % (lw * 1e3), "%.1f" % (k / raw), "%.1f" % lw_ratio, mb(rss)])
            for job, k, rss, s, ratio, raw, lw, lw_ratio, _ in results]
    table(["Job", "Kalvost", "sqlite3", "Kalvost / sqlite3", "read+write", "least work", "Kalvost / read+write",
           "Kalvost / least work", "peak RSS"], jobs, tmux_times)
    print()
    text_rows = [(job, ["%.1f ms" % (k * 1e3), "%d" % n, "%.1f ms" % (raw * 1e3), "%.1f" % (k / raw), mb(rss)])
            for job, k, rss, raw, n, _ in texts]
    table(["Texts", "Kalvost", "files", "read+write (= least work)", "Kalvost / read+write", "peak RSS"], text_rows,
          tmux_times)
    if args.keep:
        print("\nworking directory:", work)
    else:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
