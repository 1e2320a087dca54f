#!/usr/bin/env python3
"""Times Quenby against cp -a and rsync -a on generated recording trees, in interleaved rounds.

For each case it prints the median wall time of every command, the median of the per-round ratios
against Quenby's reference commands, the peak resident memory, and the system calls per file from
one strace -c -f run. Trees are built once under --work and kept for later runs."""
import argparse
import os
import random
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_tree import make_tree  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def no_display_env(work):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    return env


def timed(argv, env):
    """Runs argv; returns wall seconds and peak RSS in MiB."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise SystemExit(f"{' '.join(argv)} failed with {code}: {err}")
    return wall, usage.ru_maxrss / 1024


def syscalls(argv, env, files):
    out = subprocess.run(["strace", "-c", "-f", "-o", "/dev/stdout", "-qq"] + argv, env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    # The "total" line: % time, seconds, usecs/call, calls, [errors,] "total".
    total = 0
    for line in out.splitlines():
        fields = line.split()
        if fields and fields[-1] == "total":
            total = int(fields[3])
    
    return total / files if files else 0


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


def run_case(title, commands, rounds, reference, prepare, env, files, xvfb_env=None):
    """commands: {label: argv}; prepare(label) readies the destination before each run."""
    walls = {label: [] for label in commands}
    rss = {label: [] for label in commands}
    for _ in range(rounds):
        order = list(commands)
        random.shuffle(order)
        for label in order:
            prepare(label)
            wall, peak = timed(commands[label], xvfb_env if (xvfb_env and "window" in label) else env)
            walls[label].append(wall)
            rss[label].append(peak)
    print(f"\n## {title}  ({rounds} rounds, {files} files)")
    print(f"{'command':34} {'median s':>9} {'ratio':>7} {'peak MiB':>9} {'calls/file':>11}")
    for label, argv in commands.items():
        ratio = ""
        if reference and label != reference[0]:
            pass
        if reference and label in reference[1]:
            ratios = [a / b for a, b in zip(walls[reference[0]], walls[label])]
            ratio = f"{statistics.median(ratios):.2f}"
        prepare(label)
        per_file = syscalls(argv, env, files) if "window" not in label else 0
        print(f"{label:34} {statistics.median(walls[label]):9.3f} {ratio:>7} {max(rss[label]):9.1f} "
              f"{per_file:11.1f}")
    if reference:
        print(f"(ratio: {reference[0]} / command, median over rounds)")
    return walls, rss


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--quenby", default=os.path.join(HERE, "..", "build", "quenby"))
    parser.add_argument("--work", default="/var/tmp/quenby-bench")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cases", default="t1,t2,startup,window")
    parser.add_argument("--scale", type=float, default=1.0, help="shrink the trees for a quick look")
    args = parser.parse_args()
    quenby = os.path.abspath(args.quenby)
    work = args.work
    os.makedirs(work, exist_ok=True)
    env = no_display_env(work)
    log = os.path.join(work, "run.log")
    cases = args.cases.split(",")

    def q(src, dst):
        return [quenby, src, dst, "/Maxage:40", "/Log:" + log]

    if "t1" in cases or "window" in cases:
        src = tree(work, "t1", channels=4, days=12, per_day=max(1, int(250 * args.scale)), size=48 * 1024)
        dst = os.path.join(work, "t1-dst")
        files = count_files(src)

        def fresh(_label):
            shutil.rmtree(dst, ignore_errors=True)
            subprocess.run(["sync"])

        if "t1" in cases:
            run_case("T1 full copy into an empty destination", {
                "quenby": q(src, dst),
                "cp -a": ["cp", "-a", src + "/.", dst],
                "rsync -a": ["rsync", "-a", src + "/", dst + "/"],
            }, args.rounds, ("quenby", ["cp -a", "rsync -a"]), fresh, env, files)
        if "window" in cases:
            display = ":97"
            xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
            try:
                xenv = dict(env)
                xenv["DISPLAY"] = display
                run_case("T1 with the window shown (Xvfb) against without a display", {
                    "quenby (no display)": q(src, dst),
                    "quenby window": q(src, dst),
                }, args.rounds, ("quenby window", ["quenby (no display)"]), fresh, env, files, xenv)
            finally:
                xvfb.terminate()

    if "t2" in cases:
        src = tree(work, "t2", channels=8, days=30, per_day=max(1, int(800 * args.scale)), size=1024)
        dst = os.path.join(work, "t2-dst")
        files = count_files(src)
        if not os.path.exists(os.path.join(dst, ".complete")):
            shutil.rmtree(dst, ignore_errors=True)
            subprocess.run(["rsync", "-a", src + "/", dst + "/"], check=True)
            open(os.path.join(dst, ".complete"), "w").close()
        run_case("T2 no-op: destination already up to date", {
            "quenby": q(src, dst),
            "rsync -a": ["rsync", "-a", src + "/", dst + "/"],
            "cp -au": ["cp", "-au", src + "/.", dst],
        }, args.rounds, ("quenby", ["rsync -a", "cp -au"]), lambda _l: None, env, files)

    if "startup" in cases:
        empty = os.path.join(work, "empty-src")
        os.makedirs(empty, exist_ok=True)
        walls = []
        for _ in range(max(args.rounds, 10)):
            walls.append(timed(q(empty, os.path.join(work, "empty-dst")), env)[0])
        print(f"\n## Start-up: unattended run over an empty source\nmedian {statistics.median(walls) * 1000:.0f} ms, "
              f"min {min(walls) * 1000:.0f} ms, max {max(walls) * 1000:.0f} ms over {len(walls)} runs")


if __name__ == "__main__":
    main()
