#!/usr/bin/env python3
"""Times an unattended run whose settings file is large, in four shapes: one long text value, one
long binary value continued over many lines, many small values, and 70,000 text values. Reading the file must take time
and memory in proportion to its size: each shape is run at growing sizes, and the time and peak
memory per MiB should stay flat (a value over the registry's 1 MiB limit is skipped unread).

    python3 bench/settings_file.py [--quenby build/quenby] [--sizes 1,4,15]"""
import argparse
import datetime
import os
import shutil
import subprocess
import tempfile
import time

KEY = "HKEY_CURRENT_USER\\Software\\Velquist, Inc.\\Quenby"


def settings_text(shape, size):
    head = "Windows Registry Editor Version 5.00\n\n[" + KEY + "]\n"
    if shape == "long text":
        body = '"Log File"="' + "x" * size + '"\n'
    elif shape == "long binary":
        line = "  " + ",".join(["41"] * 25) + ",\\\n"
        body = '"Blob"=hex:\\\n' + line * (size // len(line)) + "  41\n"
    elif shape == "many values":
        lines = []
        used = 0
        while used < size:
            lines.append(f'"Value {len(lines)}"=dword:0000000{len(lines) % 10}\n')
            used += len(lines[-1])
        body = "".join(lines)
    else:  # 70,000 text values filling the size
        width = max(1, size // 70_000 - 20)
        body = "".join(f'"Value {i:05}"="{"x" * width}"\n' for i in range(70_000))
    return head + body + "\n"


def run(quenby, peak_rss, work, text):
    config = os.path.join(work, "config", "Velquist, Inc.")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "Quenby.reg"), "w", encoding="utf-8") as f:
        f.write(text)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    start = time.perf_counter()
    # Through a small launcher: a fork of this script would be charged for the script's own pages.
    proc = subprocess.Popen([peak_rss, quenby, os.path.join(work, "src"), os.path.join(work, "dst")], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, _ = os.wait4(proc.pid, 0)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    err, _, peak = err.rpartition("\npeak-rss-kib ")
    if os.waitstatus_to_exitcode(status) != 0 or not peak:
        raise SystemExit(f"the run failed with {os.waitstatus_to_exitcode(status)}: {err}")
    return time.perf_counter() - start, int(peak) / 1024


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quenby", default=os.path.join(here, "..", "build", "quenby"))
    parser.add_argument("--sizes", default="1,4,15", help="settings file sizes in MiB")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="quenby-settings-bench-")
    try:
        peak_rss = os.path.join(work, "peak_rss")
        subprocess.run(["c++", "-O2", "-o", peak_rss, os.path.join(here, "peak_rss.cpp")], check=True)
        day = datetime.date.today().strftime("%Y%m%d")
        os.makedirs(os.path.join(work, "src", "ch1", day))
        print(f"{'shape':<12} {'MiB':>5} {'seconds':>8} {'peak MiB':>9} {'s/MiB':>7} {'peak/MiB':>9}")
        for shape in ("long text", "long binary", "many values", "70,000 texts"):
            for mib in (float(s) for s in args.sizes.split(",")):
                text = settings_text(shape, int(mib * 1024 * 1024))
                seconds, peak = run(args.quenby, peak_rss, work, text)
                size = len(text) / (1024 * 1024)
                print(f"{shape:<12} {size:5.1f} {seconds:8.2f} {peak:9.1f} {seconds / size:7.3f} {peak / size:9.1f}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
