#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# live_page.py CHROMIUM URL FIRST.ppm SECOND.ppm SCALE SHOT.png: the live view's
# page in headless Chromium, driven over the DevTools protocol on a pipe
# (--remote-debugging-pipe: JSON messages ended by NUL, on fds 3 and 4), in a
# 1000 x 700 viewport. Checks, by the screenshots' pixels, that the page shows
# the screen FIRST (a 131 x 64 picture) at SCALE, then, after its push channel
# was cut and without a reload, SECOND at SCALE with FIRST at 1x in the strip of earlier screens. Writes the
# last screenshot to SHOT.png. Exits 1, saying why, on the first check that fails.
# live_page.py --shot CHROMIUM URL SHOT.png: only the screenshot, 3 s after
# the page loaded (for docs/images).
import base64
import io
import json
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops

shot_only = sys.argv[1] == "--shot"
if shot_only:
    chromium, url, shot_file = sys.argv[2:5]
else:
    chromium, url, first_file, second_file, scale_text, shot_file = sys.argv[1:7]
    scale = int(scale_text)
Width, Height = (900, 560) if len(sys.argv) > 1 and sys.argv[1] == "--shot" else (1000, 700)


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def scaled(picture, factor):
    return picture.resize((picture.width * factor, picture.height * factor), Image.NEAREST)


def find(shot, want):
    """Where `want` stands pixel for pixel in `shot`, or None."""
    spx, wpx = shot.load(), want.load()
    ww, wh = want.size
    corners = [(0, 0), (ww - 1, 0), (0, wh - 1), (ww - 1, wh - 1), (ww // 2, wh // 2)]
    for y in range(shot.height - wh + 1):
        for x in range(shot.width - ww + 1):
            if any(spx[x + cx, y + cy] != wpx[cx, cy] for cx, cy in corners):
                continue
            if ImageChops.difference(shot.crop((x, y, x + ww, y + wh)), want).getbbox() is None:
                return (x, y)
    return None


class Browser:
    def __init__(self):
        # Our ends of the two pipes, and Chromium's ends moved to fds 3 and 4.
        to_read, to_write = os.pipe()
        from_read, from_write = os.pipe()
        self.profile = tempfile.mkdtemp(prefix="corvane-chromium.")
        args = [chromium, "--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--remote-debugging-pipe",
                "--user-data-dir=" + self.profile, "--window-size=%d,%d" % (Width, Height), "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        # Out of the way of 3 and 4 first, so that neither dup2 overwrites the other.
        os.dup2(to_read, 103)
        os.dup2(from_write, 104)
        os.close(to_read)
        os.close(from_write)

        # Called before the child closes the fds it does not pass on.
        def fds():
            os.dup2(103, 3)
            os.dup2(104, 4)

        self.process = subprocess.Popen(args, pass_fds=(3, 4, 103, 104), preexec_fn=fds, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(103)
        os.close(104)
        self.out = os.fdopen(to_write, "wb", buffering=0)
        self.inp = os.fdopen(from_read, "rb", buffering=0)
        self.pending = b""
        self.next_id = 0
        self.session = None
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session and not method.startswith("Target."):
            message["sessionId"] = self.session
        self.out.write(json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.pending:
                chunk = self.inp.read(1 << 16)
                if not chunk:
                    fail("Chromium went away during " + method)
                self.pending += chunk
            raw, self.pending = self.pending.split(b"\0", 1)
            reply = json.loads(raw)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    fail(method + ": " + json.dumps(reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def open(self, address):
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.call("Page.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=Width, height=Height, deviceScaleFactor=1,
                  mobile=False)
        self.call("Page.navigate", url=address)
        self.wait_for("Page.loadEventFired", 20)

    def wait_for(self, method, seconds):
        deadline = time.monotonic() + seconds
        while not any(event.get("method") == method for event in self.events):
            if time.monotonic() > deadline:
                fail("no " + method + " within %d s" % seconds)
            self.call("Runtime.evaluate", expression="1")
            time.sleep(0.1)

    def screenshot(self):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGB")

    def navigations(self):
        return sum(1 for event in self.events if event.get("method") == "Page.frameNavigated")

    def close(self):
        try:
            self.call("Browser.close")
        except SystemExit:
            pass
        self.process.wait(timeout=20)
        subprocess.run(["rm", "-rf", self.profile], check=False)


if shot_only:
    browser = Browser()
    try:
        browser.open(url)
        time.sleep(3)
        browser.screenshot().save(shot_file)
    finally:
        browser.close()
    sys.exit(0)

first = Image.open(first_file).convert("RGB")
second = Image.open(second_file).convert("RGB")
first_big, second_big = scaled(first, scale), scaled(second, scale)
browser = Browser()
try:
    browser.open(url)
    deadline = time.monotonic() + 30
    while True:
        shot = browser.screenshot()
        if find(shot, first_big):
            break
        if find(shot, second_big):
            fail("the second screen showed before the first was seen")
        if time.monotonic() > deadline:
            shot.save(shot_file)
            others = [s for s in range(11, 0, -1) if s != scale and find(shot, scaled(first, s))]
            fail("the first screen is not on the page at %dx%s" % (scale, " (it is at %dx)" % others[0] if others
                                                                    else ""))
        time.sleep(0.2)
    loads = browser.navigations()

    # The push channel cut, as on a Wi-Fi that comes and goes: the server's
    # end of every connection killed (ss -K, root and the kernel's sock_diag
    # destroy), so the page must connect again by itself for the next screen.
    port = url.split("/")[2].rsplit(":", 1)[1]
    if os.geteuid() != 0:
        print("# not root: the push channel is not cut", file=sys.stderr)
    else:
        killed = subprocess.run(["ss", "-K", "-Htn", "state", "established", "( sport = :%s )" % port],
                                capture_output=True, text=True, check=False)
        if killed.returncode != 0 or not killed.stdout.strip():
            fail("could not cut the page's connection with ss -K: " + (killed.stderr.strip() or "nothing to cut"))

    deadline = time.monotonic() + 40
    while True:
        shot = browser.screenshot()
        if find(shot, second_big):
            break
        if time.monotonic() > deadline:
            shot.save(shot_file)
            fail("the second screen did not come to the page at %dx" % scale)
        time.sleep(0.2)
    shot.save(shot_file)
    if not find(shot, first):
        fail("the first screen is not in the strip at 1x")
    # Drained events included: the page must not have loaded again.
    browser.call("Runtime.evaluate", expression="1")
    if browser.navigations() != loads:
        fail("the page was loaded again to show the second screen")
finally:
    browser.close()
print("ok")
