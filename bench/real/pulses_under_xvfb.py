#!/usr/bin/env python3
# Helper of pulses_under_xvfb.sh.
#   proxy PORT UPSTREAM   forwards to the stand-in; an image job's status and a music task's
#                         poll answer "still running" for as long as the proxy runs
#   drive PID             signs in with xdotool and samples the program's CPU on each page
import http.client
import http.server
import json
import os
import re
import socketserver
import subprocess
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def proxy(port, upstream):
    running_image = json.dumps(
        {"code": 0, "msg": "ok", "data": {"materialStatus": "RUNNING", "progress": 33}}).encode()
    running_music = json.dumps({"code": 0, "msg": "ok", "data": []}).encode()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self, status, headers, body):
            self.send_response(status)
            for k, v in headers:
                if k.lower() not in ("transfer-encoding", "content-length", "connection"):
                    self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def forward(self):
            path = self.path.split("?", 1)[0]
            if re.search(r"/aiMaterialLog/(image|video)/status$", path):
                return self.answer(200, [("Content-Type", "application/json")], running_image)
            if re.search(r"/aiMusic/task/", path):
                return self.answer(200, [("Content-Type", "application/json")], running_music)
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else None
            conn = http.client.HTTPConnection("127.0.0.1", upstream, timeout=120)
            headers = {k: v for k, v in self.headers.items() if k.lower() != "host"}
            conn.request(self.command, self.path, body=body, headers=headers)
            r = conn.getresponse()
            data = r.read()
            self.answer(r.status, r.getheaders(), data)
            conn.close()

        do_GET = do_POST = do_PUT = do_DELETE = forward

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    Server(("127.0.0.1", port), Handler).serve_forever()


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def env():
    return dict(os.environ, DISPLAY=os.environ["CTRL_DISPLAY"])


def xdo(*args):
    return subprocess.run(["xdotool", *args], env=env(), check=True, capture_output=True,
                          text=True).stdout


def shot(name):
    subprocess.run(["/usr/bin/import", "-window", "root", f"{os.environ['WORK']}/{name}.png"],
                   env=env(), check=False)


def drive(pid):
    work = os.environ["WORK"]
    span = float(os.environ.get("WINDOW", "10"))
    win = None
    for _ in range(600):
        out = subprocess.run(["xdotool", "search", "--name", "VorlaneAI"], capture_output=True,
                             text=True, env=env())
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

    def click(px, py, wait=0.3):
        xdo("mousemove", str(x + px), str(y + py))
        xdo("click", "1")
        time.sleep(wait)

    def park():
        # The pointer away from anything that reacts to it.
        xdo("mousemove", str(x + w - 5), str(y + 5))

    samples = {}

    def sample(name):
        park()
        time.sleep(float(os.environ.get("SETTLE", "2")))
        a = (time.monotonic(), cpu_ticks(pid))
        if os.environ.get("PERF") == name:
            subprocess.run(["perf", "record", "--call-graph", "dwarf,16384", "-F", "2000", "-p", str(pid), "-o", f"{work}/perf.data",
                            "--", "sleep", str(span)], capture_output=True)
        elif os.environ.get("STRACE") == name:
            subprocess.run(["timeout", "-s", "INT", str(span), "strace", "-f", "-tt", "-p",
                            str(pid), "-o", f"{work}/strace.txt"], capture_output=True)
        else:
            time.sleep(span)
        b = (time.monotonic(), cpu_ticks(pid))
        samples[name] = {"seconds": b[0] - a[0], "ticks": b[1] - a[1], "from": a[0], "to": b[0]}
        shot(name)

    click(w // 2, 364)
    xdo("type", "--delay", "20", "demo@vorlane.local")
    click(w // 2, 424)
    xdo("type", "--delay", "20", "vorlane-demo")
    click(456, 476)
    click(w // 2, 532)
    time.sleep(6)
    for step in os.environ.get("STEPS", "welcome").split(","):
        if step == "welcome":
            sample("welcome")
        elif step in ("image", "music"):
            sx, sy = map(int, os.environ[f"{step.upper()}_AT"].split(","))
            click(sx, sy, 2)
            sample(f"{step} at rest")
            cx, cy = map(int, os.environ[f"{step.upper()}_PROMPT_AT"].split(","))
            click(cx, cy, 0.5)
            xdo("type", "--delay", "10", "a cat on a sunny window sill")
            time.sleep(0.5)
            xdo("key", "Return")
            time.sleep(1)
            sample(f"{step} running")
    with open(f"{work}/sample.json", "w") as f:
        json.dump(samples, f)


def report(work, run):
    samples = json.load(open(f"{work}/sample.json"))
    images = []
    if os.path.exists(f"{work}/x.log"):
        for line in open(f"{work}/x.log", errors="replace"):
            if ":<:" not in line or "PutImage" not in line:
                continue
            t = float(line.split(" ", 1)[0])
            wm = re.search(r"\bwidth=(\d+)", line) or re.search(r"total-width=(\d+)", line)
            hm = re.search(r"\bheight=(\d+)", line) or re.search(r"total-height=(\d+)", line)
            sw = re.search(r"src-width=(\d+)", line)
            sh = re.search(r"src-height=(\d+)", line)
            if sw and sh:
                size = (int(sw.group(1)), int(sh.group(1)))
            elif wm and hm:
                size = (int(wm.group(1)), int(hm.group(1)))
            else:
                size = (0, 0)
            images.append((t, size))
    out = []
    for name, s in samples.items():
        inside = [size for t, size in images if s["from"] <= t <= s["to"]]
        pixels = sum(a * b for a, b in inside)
        sizes = {}
        for size in inside:
            sizes[size] = sizes.get(size, 0) + 1
        common = sorted(sizes.items(), key=lambda kv: -kv[1])[:3]
        out.append(f"{name}: {100 * s['ticks'] / TICK / s['seconds']:.2f} % of a core "
                   f"({s['ticks'] / TICK / s['seconds'] * 10:.3f} s per 10 s); images "
                   f"{len(inside) / s['seconds']:.1f}/s, {pixels / s['seconds'] / 1000:.1f} "
                   f"kpixel/s; sizes {', '.join(f'{a}x{b}:{n}' for (a, b), n in common)}")
    print(f"run {run}: " + "; ".join(out))


if __name__ == "__main__":
    if sys.argv[1] == "proxy":
        proxy(int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1] == "drive":
        drive(int(sys.argv[2]))
    else:
        report(sys.argv[2], sys.argv[3])
