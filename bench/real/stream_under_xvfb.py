#!/usr/bin/env python3
# Helper of stream_under_xvfb.sh.
#   drive PID     signs in with xdotool, sends a question and samples CPU inside the stream
#   report DIR N RATE  prints the figures of one run from its logs
import json
import os
import re
import statistics
import subprocess
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def xdo(*args):
    env = dict(os.environ, DISPLAY=os.environ["CTRL_DISPLAY"])
    return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                          text=True).stdout


def shot(name):
    env = dict(os.environ, DISPLAY=os.environ["CTRL_DISPLAY"])
    subprocess.run(["/usr/bin/import", "-window", "root", f"{os.environ['WORK']}/{name}.png"],
                   env=env, check=False)


def drive(pid):
    work = os.environ["WORK"]
    xvfb = int(os.environ["XVFB_PID"])
    win = None
    for _ in range(600):
        out = subprocess.run(["xdotool", "search", "--name", "VorlaneAI"], capture_output=True,
                             text=True, env=dict(os.environ, DISPLAY=os.environ["CTRL_DISPLAY"]))
        if out.stdout.strip():
            win = out.stdout.split()[0]
            break
        time.sleep(0.1)
    if win is None:
        sys.exit("the program's window did not show")
    time.sleep(3)
    geo = xdo("getwindowgeometry", win)
    w, h = map(int, re.search(r"Geometry: (\d+)x(\d+)", geo).groups())
    x, y = map(int, re.search(r"Position: (\d+),(\d+)", geo).groups())
    shot("1-start")
    # The sign-in page of the 1280x800 window: account, password, agreement, "登录".
    def click(px, py):
        xdo("mousemove", str(x + px), str(y + py))
        xdo("click", "1")
        time.sleep(0.3)
    click(w // 2, 364)
    xdo("type", "--delay", "20", "demo@vorlane.local")
    click(w // 2, 424)
    xdo("type", "--delay", "20", "vorlane-demo")
    click(456, 476)
    click(w // 2, 532)
    time.sleep(6)
    shot("2-signed-in")
    # The composer's text field: the lower middle of the window.
    cx, cy = map(int, os.environ.get("COMPOSER_AT", f"{w // 2 + 100},{h - 110}").split(","))
    xdo("mousemove", str(x + cx), str(y + cy))
    xdo("click", "1")
    time.sleep(0.5)
    xdo("type", "--delay", "10", "How should I plan the next quarter?")
    time.sleep(0.5)
    shot("3-typed")
    xdo("key", "Return")
    t0 = time.monotonic()
    start = float(os.environ["WINDOW_START"])
    span = float(os.environ["WINDOW"])
    time.sleep(max(0.0, t0 + start - time.monotonic()))
    a = (time.monotonic(), cpu_ticks(pid), cpu_ticks(xvfb), open("/proc/loadavg").read().split()[:3])
    time.sleep(max(0.0, t0 + start + span - time.monotonic()))
    b = (time.monotonic(), cpu_ticks(pid), cpu_ticks(xvfb), open("/proc/loadavg").read().split()[:3])
    shot("4-streaming")
    with open(f"{work}/sample.json", "w") as f:
        json.dump({"t0": t0, "a": a, "b": b}, f)
    # Past the stream's end (its chunks at the rate, 2 s for the question and the reasoning).
    stream = float(os.environ["STREAM_SECONDS"]) + 2
    time.sleep(max(1.0, t0 + stream - time.monotonic()))
    shot("5-after")


def report(work, run, rate):
    s = json.load(open(f"{work}/sample.json"))
    (ta, pa, xa, la), (tb, pb, xb, lb) = s["a"], s["b"]
    # Requests that draw: images put and areas copied, each with the drawable it draws into.
    # Qt's backing store scrolls in a pixmap of its own (an area copied within one drawable) and
    # copies from it to the window; what is put into that pixmap is not yet on screen.
    requests = []
    backing = set()
    for line in open(f"{work}/x.log", errors="replace"):
        if ":<:" not in line:
            continue
        if "PutImage" in line:
            m = re.search(r" drawable=(0x[0-9a-f]+)", line)
        elif "CopyArea" in line:
            m = re.search(r"dst-drawable=(0x[0-9a-f]+)", line)
            src = re.search(r"src-drawable=(0x[0-9a-f]+)", line)
            if src:
                backing.add(src.group(1))
        else:
            continue
        requests.append((float(line.split(" ", 1)[0]), "PutImage" in line,
                         m.group(1) if m else ""))
    stamps = [t for t, put, d in requests if put and d not in backing]
    drawn = [t for t, put, d in requests if d not in backing]
    uploads = [t for t, put, d in requests if put and d in backing]
    inside = [t for t in stamps if ta <= t <= tb]
    # Requests to the window less than 2 ms apart belong to one flush of the window: a flush's
    # copy and the images after it can reach the log more than 1 ms apart.
    frames = []
    for t in (t for t in drawn if ta <= t <= tb):
        if not frames or t - frames[-1][-1] > 0.002:
            frames.append([t])
        else:
            frames[-1].append(t)
    copies = len([t for t, put, d in requests if not put and d not in backing and ta <= t <= tb])
    pixmap = len([t for t in uploads if ta <= t <= tb])
    span = tb - ta
    chunks = rate * span  # the stand-in sends on fixed due times
    gaps = [b - a for a, b in zip(inside, inside[1:])]
    after = [t for t in stamps if t > s["t0"]]
    cpu = (pb - pa) / TICK
    xcpu = (xb - xa) / TICK
    print(
        f"run {run}: window {span:.2f} s, {chunks:.0f} chunks; "
        f"images {len(inside) / span:.1f}/s, {len(inside) / chunks:.2f}/chunk; "
        f"copies to the window {copies / span:.1f}/s, images into the backing pixmap "
        f"{pixmap / span:.1f}/s; "
        f"frames {len(frames) / span:.1f}/s, {len(frames) / chunks:.2f}/chunk; "
        f"image gap median {statistics.median(gaps) * 1000 if gaps else 0:.1f} ms, "
        f"p10 {statistics.quantiles(gaps, n=10)[0] * 1000 if len(gaps) > 10 else 0:.1f} ms; "
        f"program CPU {cpu:.2f} s = {cpu / chunks * 1000:.2f} ms/chunk ({cpu / span * 100:.0f} % of a core); "
        f"X server CPU {xcpu / chunks * 1000:.2f} ms/chunk; "
        f"images after the question until {after[-1] - s['t0'] if after else 0:.1f} s; "
        f"load {' '.join(la)} -> {' '.join(lb)}")


if __name__ == "__main__":
    if sys.argv[1] == "drive":
        drive(int(sys.argv[2]))
    else:
        report(sys.argv[2], sys.argv[3], float(sys.argv[4]))
