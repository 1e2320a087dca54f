#!/usr/bin/env python3
"""Times Quenby against cp -a and rsync -a on generated recording trees, in paired rounds.

Every round runs each command of a case once, in a shuffled order, from the same starting state.
For each command it prints the median wall time, the median CPU time (user + system, the command
and every process it waited for), the peak resident memory, and the median over the rounds of the
per-round ratios of Quenby's figure to the command's: a ratio below 1 means Quenby took less.
Trees are built once under --work and kept for later runs.

Quenby forces its copies to disk once at the end of a run (syncfs), which cp -a and rsync -a do
not: "cp -a; sync -f" is the like-for-like anchor. The row "quenby, flush skipped" runs Quenby
with that last syncfs stubbed out (tests/support/syncfs_shim.cpp under LD_PRELOAD) to time the
copying alone against cp -a and rsync -a.

Cases:
  t1       full copy of 24,000 files (590 MB) into an empty destination
  t2       no-op run over 384,000 files whose destination is up to date
  lookups  t2 with 0, 1, 2 and 4 threads helping to look up file facts (QUENBY_LOOKUP_THREADS),
           against the two-stat scanner
  window   t1 with the window shown on Xvfb against the same run without a display
  startup  an unattended run over an empty source against rsync -a, and the time from the
           program's start to its stop handler
  verify   t1 with --verify (every copy read back, day manifests) against t1 without it
  check    --check over a verified copy of t1 against sha256sum -c over the same manifests
  repair   --verify --repair and a plain --verify over that verified copy, nothing new, against
           sha256sum -c
  recorder a simulated call logger (bench/recorder.cpp: 64 channels, each appending 4 kB every
           250 ms with an fdatasync) on the disk of --work, alone and beside Quenby, "cp -a;
           sync -f" and rsync -a copying t1 into a fresh destination again and again: how long the
           logger's writes took, and the copies' median time beside it

The t2 case has an anchor row, the two-stat scanner (bench/two_stat_scanner.cpp): the least a
no-op run does, both sides listed, each file stat'ed once on each side, on one thread.
"""
import argparse
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_tree import make_tree  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def no_display_env(work, **extra):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    env.update(extra)
    return env


PEAK_RSS = None  # the launcher that measures a command's own peak memory (bench/peak_rss.cpp)


def timed(argv, env):
    """Runs argv; returns wall seconds, CPU seconds and peak RSS in MiB."""
    start = time.perf_counter()
    proc = subprocess.Popen([PEAK_RSS] + argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    err, _, peak = err.rpartition("\npeak-rss-kib ")
    if code != 0 or not peak:
        raise SystemExit(f"{' '.join(argv)} failed with {code}: {err}")
    return wall, usage.ru_utime + usage.ru_stime, int(peak) / 1024


def tree(work, name, **shape):
    root = os.path.join(work, name)
    marker = os.path.join(root, ".shape")
    text = repr(sorted(shape.items()))
    if not (os.path.exists(marker) and open(marker).read() == text):
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        print(f"building {name} {shape} ...", file=sys.stderr, flush=True)
        make_tree(root, **shape)
        with open(marker, "w") as f:
            f.write(text)
    return root


def count_files(root):
    return sum(len([f for f in files if not f.startswith(".")]) for _, _, files in os.walk(root))


def build_tool(work, name, *flags):
    """One of the bench's own programs (bench/NAME.cpp), compiled once into the work folder."""
    source = os.path.join(HERE, name + ".cpp")
    program = os.path.join(work, name)
    if not os.path.exists(program) or os.path.getmtime(program) < os.path.getmtime(source):
        subprocess.run(["c++", "-std=c++20", "-O2", *flags, "-o", program, source], check=True)
    return program


def build_shim(work):
    """The syncfs stand-in, compiled once into the work folder."""
    source = os.path.join(HERE, "..", "tests", "support", "syncfs_shim.cpp")
    shim = os.path.join(work, "syncfs_shim.so")
    if not os.path.exists(shim) or os.path.getmtime(shim) < os.path.getmtime(source):
        subprocess.run(["c++", "-shared", "-fPIC", "-O2", "-o", shim, source], check=True)
    return shim


def settle():
    """Writes out what earlier runs left dirty, so no run pays for another's data."""
    subprocess.run(["sync"], check=True)


def spread(values, digits=3):
    values = list(values)
    return f"{min(values):.{digits}f}-{max(values):.{digits}f}"


def run_case(title, commands, rounds, pairs, prepare, files):
    """commands: {label: (argv, env)}; pairs: [(label, anchor)] to compare; prepare(label) readies
    the destination before each run."""
    figures = {label: [] for label in commands}
    for _ in range(rounds):
        order = list(commands)
        random.shuffle(order)
        for label in order:
            prepare(label)
            settle()
            argv, env = commands[label]
            figures[label].append(timed(argv, env))
    print(f"\n## {title}  ({rounds} paired rounds, {files} files)")
    print(f"{'command':28} {'wall s':>8} {'cpu s':>8} {'peak MiB':>9}  {'wall min-max':>13} {'cpu min-max':>13}")
    for label, runs in figures.items():
        wall = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        peak = max(r[2] for r in runs)
        print(f"{label:28} {wall:8.3f} {cpu:8.3f} {peak:9.1f}  {spread(r[0] for r in runs):>13} "
              f"{spread(r[1] for r in runs):>13}")
    print(f"{'ratio (medians of the per-round ratios)':58} {'wall':>6} {'cpu':>6}  {'wall min-max':>11} "
          f"{'cpu min-max':>11}")
    for mine, anchor in pairs:
        walls = [a[0] / b[0] for a, b in zip(figures[mine], figures[anchor])]
        cpus = [a[1] / b[1] for a, b in zip(figures[mine], figures[anchor])]
        print(f"{mine + ' / ' + anchor:58} {statistics.median(walls):6.2f} {statistics.median(cpus):6.2f}  "
              f"{spread(walls, 2):>11} {spread(cpus, 2):>11}")
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quenby", default=os.path.join(HERE, "..", "build", "quenby"))
    parser.add_argument("--work", default="/var/tmp/quenby-bench")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cases", default="t1,t2,startup")
    parser.add_argument("--scale", type=float, default=1.0, help="shrink the trees for a quick look")
    parser.add_argument("--recorder-seconds", type=float, default=60.0,
                        help="how long the logger records beside each command (recorder case)")
    parser.add_argument("--recorder-rounds", type=int, default=1,
                        help="paired rounds of the recorder case (each takes 4 x --recorder-seconds)")
    parser.add_argument("--recorder-quiet", type=float, default=0, metavar="MB_PER_S",
                        help="before each row of the recorder case, wait (3 minutes at most) until the "
                             "disk writes less than this for 3 s: other work on the machine")
    args = parser.parse_args()
    quenby = os.path.abspath(args.quenby)
    work = args.work
    os.makedirs(work, exist_ok=True)
    global PEAK_RSS
    PEAK_RSS = build_tool(work, "peak_rss")
    env = no_display_env(work)
    unflushed = no_display_env(work, LD_PRELOAD=build_shim(work), QUENBY_TEST_SYNCFS_SKIP="1")
    log = os.path.join(work, "run.log")
    cases = args.cases.split(",")
    print(f"# {os.cpu_count()} processors; {quenby}; trees under {work}")

    def q(src, dst):
        return [quenby, src, dst, "/Maxage:40", "/Log:" + log]

    if {"t1", "window", "verify", "check", "repair", "recorder"} & set(cases):
        src = tree(work, "t1", channels=4, days=12, per_day=max(1, int(250 * args.scale)), size=48 * 1024)
        dst = os.path.join(work, "t1-dst")
        files = count_files(src)

        def fresh(_label):
            shutil.rmtree(dst, ignore_errors=True)

        def verified_copy():
            verified = os.path.join(work, "t1-verified")
            if not os.path.exists(os.path.join(verified, ".complete")):
                shutil.rmtree(verified, ignore_errors=True)
                subprocess.run(q(src, verified) + ["--verify"], env=env, check=True)
                open(os.path.join(verified, ".complete"), "w").close()
            return verified

        # sha256sum over each day's manifest, in its folder, as a user checks one by hand.
        each_manifest = ('for m in "$1"/*/*/.quenby.sha256; do '
                         '(cd "${m%/*}" && sha256sum --quiet --strict -c .quenby.sha256) || exit 1; done')

        if "t1" in cases:
            run_case("T1 full copy into an empty destination", {
                "quenby": (q(src, dst), env),
                "quenby, flush skipped": (q(src, dst), unflushed),
                "cp -a": (["cp", "-a", src + "/.", dst], env),
                "cp -a; sync -f": (["sh", "-c", 'cp -a "$1/." "$2" && sync -f "$2"', "sh", src, dst], env),
                "rsync -a": (["rsync", "-a", src + "/", dst + "/"], env),
            }, args.rounds, [("quenby", "cp -a; sync -f"), ("quenby", "cp -a"), ("quenby", "rsync -a"),
                             ("quenby, flush skipped", "cp -a"), ("quenby, flush skipped", "rsync -a")],
                fresh, files)
        if "verify" in cases:
            run_case("T1 with --verify against without it", {
                "quenby --verify": (q(src, dst) + ["--verify"], env),
                "quenby": (q(src, dst), env),
            }, args.rounds, [("quenby --verify", "quenby")], fresh, files)
        if "check" in cases:
            verified = verified_copy()
            # Both read the same bytes (from the page cache after the first round) and hash them.
            run_case("--check over T1's verified destination against sha256sum -c", {
                "quenby --check": ([quenby, "--check", verified], env),
                "sha256sum -c": (["sh", "-c", each_manifest, "sh", verified], env),
            }, args.rounds, [("quenby --check", "sha256sum -c")], lambda _l: None, files)
        if "repair" in cases:
            verified = verified_copy()
            # Nothing to mend: --repair reads each copy and each source once and hashes both.
            run_case("--repair and a verified run with nothing new, against sha256sum -c", {
                "quenby --verify --repair": (q(src, verified) + ["--verify", "--repair"], env),
                "quenby --verify": (q(src, verified) + ["--verify"], env),
                "sha256sum -c": (["sh", "-c", each_manifest, "sh", verified], env),
            }, args.rounds, [("quenby --verify --repair", "sha256sum -c"), ("quenby --verify", "sha256sum -c")],
                lambda _l: None, files)
        if "recorder" in cases:
            recorder_case(work, src, os.path.join(work, "recorder-dst"), files, {
                "quenby": (q, env),
                "cp -a; sync -f": (lambda s, d: ["sh", "-c", 'cp -a "$1/." "$2" && sync -f "$2"', "sh", s, d], env),
                "rsync -a": (lambda s, d: ["rsync", "-a", s + "/", d + "/"], env),
            }, args.recorder_seconds, args.recorder_rounds, args.recorder_quiet)
        if "window" in cases:
            display = ":97"
            xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
            try:
                xenv = dict(env)
                xenv["DISPLAY"] = display
                run_case("T1 with the window shown (Xvfb) against without a display", {
                    "quenby window": (q(src, dst), xenv),
                    "quenby (no display)": (q(src, dst), env),
                }, args.rounds, [("quenby window", "quenby (no display)")], fresh, files)
            finally:
                xvfb.terminate()

    if {"t2", "lookups"} & set(cases):
        src = tree(work, "t2", channels=8, days=30, per_day=max(1, int(800 * args.scale)), size=1024)
        dst = os.path.join(work, "t2-dst")
        files = count_files(src)
        if not os.path.exists(os.path.join(dst, ".complete")):
            shutil.rmtree(dst, ignore_errors=True)
            subprocess.run(["rsync", "-a", src + "/", dst + "/"], check=True)
            open(os.path.join(dst, ".complete"), "w").close()
        scanner = ([build_tool(work, "two_stat_scanner"), src, dst], env)
        if "lookups" in cases:
            helpers = (0, 1, 2, 4)
            commands = {f"quenby, {n} look-up helpers": (q(src, dst), no_display_env(work, QUENBY_LOOKUP_THREADS=str(n)))
                        for n in helpers}
            commands["two-stat scanner"] = scanner
            run_case("T2 by number of look-up helpers", commands, args.rounds,
                     [(f"quenby, {n} look-up helpers", "two-stat scanner") for n in helpers] +
                     [(f"quenby, {n} look-up helpers", "quenby, 0 look-up helpers") for n in helpers[1:]],
                     lambda _l: None, files)
        if "t2" not in cases:
            return
        run_case("T2 no-op: destination already up to date", {
            "quenby": (q(src, dst), env),
            "rsync -a": (["rsync", "-a", src + "/", dst + "/"], env),
            "cp -au": (["cp", "-au", src + "/.", dst], env),
            "cp -au; sync -f": (["sh", "-c", 'cp -au "$1/." "$2" && sync -f "$2"', "sh", src, dst], env),
            "two-stat scanner": scanner,
        }, args.rounds, [("quenby", "two-stat scanner"), ("quenby", "rsync -a"), ("quenby", "cp -au"),
                         ("quenby", "cp -au; sync -f")],
            lambda _l: None, files)

    if "startup" in cases:
        empty = os.path.join(work, "empty-src")
        empty_dst = os.path.join(work, "empty-dst")
        os.makedirs(empty, exist_ok=True)
        rounds = max(args.rounds, 20)
        run_case("Start-up: unattended run over an empty source", {
            "quenby": (q(empty, empty_dst), env),
            "rsync -a": (["rsync", "-a", empty + "/", empty_dst + "/"], env),
        }, rounds, [("quenby", "rsync -a")], lambda _l: None, 0)
        handler = [time_to_stop_handler(quenby, empty, empty_dst, env) for _ in range(rounds)]
        print(f"exec to stop handler: median {statistics.median(handler) * 1000:.2f} ms "
              f"(min {min(handler) * 1000:.2f}, max {max(handler) * 1000:.2f}; {rounds} runs)")


def sectors_written(folder):
    """What the disk under folder has written so far, in 512-byte sectors (/sys/dev/block)."""
    device = os.stat(folder).st_dev
    stat = f"/sys/dev/block/{os.major(device)}:{os.minor(device)}/stat"
    with open(stat) as f:
        return int(f.read().split()[6])


def recorder_beside(recorder, argv, env, dst):
    """Runs the logger for its whole time while argv copies into a fresh dst again and again (none:
    the logger alone). Returns the logger's figures, the (wall, cpu) of each copy that ran entirely
    beside it, and the MB the disk wrote meanwhile (everyone's: other work on the machine shows)."""
    copies = []
    before = sectors_written(recorder[-1])
    logger = subprocess.Popen(recorder, stdout=subprocess.PIPE)
    try:
        while argv is not None and logger.poll() is None:
            shutil.rmtree(dst, ignore_errors=True)
            wall, cpu, _ = timed(argv, env)
            if logger.poll() is None:
                copies.append((wall, cpu))
    finally:
        out, _ = logger.communicate()
    written = (sectors_written(recorder[-1]) - before) * 512 / 1e6
    if logger.returncode != 0:
        raise SystemExit(f"{' '.join(recorder)} failed with {logger.returncode}")
    shutil.rmtree(dst, ignore_errors=True)
    return json.loads(out), copies, written


def wait_for_quiet(folder, rate, limit=180):
    """Waits until the disk under folder writes less than rate MB/s over 3 s; returns the wait."""
    start = time.perf_counter()
    while time.perf_counter() - start < limit:
        before = sectors_written(folder)
        time.sleep(3)
        if (sectors_written(folder) - before) * 512 / 1e6 / 3 < rate:
            break
    return time.perf_counter() - start


def recorder_case(work, src, dst, files, commands, seconds, rounds, quiet=0):
    """commands: {label: (argv(src, dst), env)}. Each round runs the logger alone and beside each
    command, in a shuffled order."""
    folder = os.path.join(work, "recorder-files")
    os.makedirs(folder, exist_ok=True)
    recorder = [build_tool(work, "recorder", "-pthread"), "--seconds", str(seconds), folder]
    rows = {"alone": None, **commands}
    figures = {label: [] for label in rows}
    waited = []
    orders = []
    for _ in range(rounds):
        order = list(rows)
        random.shuffle(order)
        orders.append(order)
        for label in order:
            settle()
            if quiet:
                waited.append(wait_for_quiet(folder, quiet))
            argv, env = (None, None) if rows[label] is None else (rows[label][0](src, dst), rows[label][1])
            figures[label].append(recorder_beside(recorder, argv, env, dst))
    print(f"\n## Recorder: 64 channels appending 4 kB every 250 ms with fdatasync, {seconds:g} s beside "
          f"each command copying T1 ({files} files) again and again ({rounds} paired rounds)")
    print(f"{'beside':16} {'p50 ms':>7} {'p99 ms':>7} {'max ms':>7} {'>100ms':>6} {'writes':>6} "
          f"{'copies':>6} {'copy wall s':>11} {'copy cpu s':>10} {'disk MB':>8}  {'p99 min-max':>13}")
    for label, runs in figures.items():
        logger = [r[0] for r in runs]
        copies = [c for r in runs for c in r[1]]

        def mid(key):
            return statistics.median(f[key] for f in logger)
        p99 = [f["p99_ms"] for f in logger]
        wall = f"{statistics.median(c[0] for c in copies):11.3f}" if copies else f"{'-':>11}"
        cpu = f"{statistics.median(c[1] for c in copies):10.3f}" if copies else f"{'-':>10}"
        spread = f"{min(p99):6.2f}-{max(p99):.2f}"
        disk = statistics.median(r[2] for r in runs)
        print(f"{label:16} {mid('p50_ms'):7.2f} {mid('p99_ms'):7.2f} {mid('max_ms'):7.1f} "
              f"{mid('over_100ms'):6g} {mid('writes'):6g} {len(copies):6d} {wall} {cpu} {disk:8.0f}  {spread:>13}")
    if rounds > 1:
        print("p99 ratios to the logger alone (medians of the per-round ratios):")
        for label in commands:
            ratio = statistics.median(a[0]["p99_ms"] / b[0]["p99_ms"]
                                      for a, b in zip(figures[label], figures["alone"]))
            print(f"  {label:16} {ratio:6.2f}")
    print("each row as run, round by round: p99 ms / writes over 100 ms / disk MB")
    for number, order in enumerate(orders):
        print(f"  {number + 1}: " + "; ".join(
            f"{label} {figures[label][number][0]['p99_ms']:.2f}/{figures[label][number][0]['over_100ms']}/"
            f"{figures[label][number][2]:.0f}" for label in order))
    if quiet:
        print(f"waited for the disk to write under {quiet:g} MB/s before each row: median "
              f"{statistics.median(waited):.0f} s, at most {max(waited):.0f} s")
    print("copy min-max wall s: " + "; ".join(
        f"{label} {min(c[0] for r in runs for c in r[1]):.3f}-{max(c[0] for r in runs for c in r[1]):.3f}"
        for label, runs in figures.items() if any(r[1] for r in runs)))
    return figures


def catches_sigterm(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16) >> (signal.SIGTERM - 1) & 1 == 1
    return False


def time_to_stop_handler(quenby, src, dst, env):
    """Seconds from starting the program to its SIGTERM handler standing (SigCgt). Parameters it
    warns about fill a standard error nobody reads yet, so it waits before any run, whatever the
    machine's speed; SIGTERM then ends it."""
    ignored = ["/Unknown%d%s" % (i, "x" * 60) for i in range(2000)]
    start = time.perf_counter()
    proc = subprocess.Popen([quenby, src, dst] + ignored, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    while not catches_sigterm(proc.pid):
        pass
    took = time.perf_counter() - start
    proc.send_signal(signal.SIGTERM)
    proc.communicate()
    return took

if __name__ == "__main__":
    main()
