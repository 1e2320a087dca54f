#!/usr/bin/env python3
"""Builds a call-logger recording tree: <channel>/<yyyymmdd>/<hhmmss>_<n>.wav, each with an .xml
companion, day folders for the last D days up to today, last-write times spread over their day."""
import argparse
import datetime
import os
import random


def make_tree(root, channels, days, per_day, size, seed=1):
    rng = random.Random(seed)
    audio = bytes(rng.getrandbits(8) for _ in range(min(size, 65536)))
    audio = (audio * (size // len(audio) + 1))[:size] if size else b""
    today = datetime.date.today()
    count = 0
    for c in range(1, channels + 1):
        channel = os.path.join(root, f"ch{c:02d}")
        for d in range(days):
            day = today - datetime.timedelta(days=d)
            folder = os.path.join(channel, day.strftime("%Y%m%d"))
            os.makedirs(folder, exist_ok=True)
            midnight = datetime.datetime.combine(day, datetime.time()).timestamp()
            for n in range(per_day):
                second = int(n * 86399 / max(per_day, 1))
                stamp = f"{second // 3600:02d}{second // 60 % 60:02d}{second % 60:02d}"
                mtime = midnight + second
                for name, data in ((f"{stamp}_{n}.wav", audio),
                                   (f"{stamp}_{n}.xml", b"<call channel='%d' n='%d'/>\n" % (c, n))):
                    path = os.path.join(folder, name)
                    with open(path, "wb") as f:
                        f.write(data)
                    os.utime(path, (mtime, mtime))
                    count += 1
    return count


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("root")
    parser.add_argument("--channels", type=int, default=4)
    parser.add_argument("--days", type=int, default=12)
    parser.add_argument("--per-day", type=int, default=250, help="recordings per day and channel")
    parser.add_argument("--size", type=int, default=48 * 1024, help="bytes per recording")
    args = parser.parse_args()
    count = make_tree(args.root, args.channels, args.days, args.per_day, args.size)
    print(f"{count} files under {args.root}")


if __name__ == "__main__":
    main()
