"""A headless Chromium driven over its DevTools protocol, for the tests of
the pages the LAN server serves. Loopback only: the browser is told to reach
nothing but the address it is given, and every wait is on a condition with a
generous limit, never a fixed sleep, so a loaded two-core machine is slow but
not flaky.

    with Browser() as b:
        page = b.open("http://127.0.0.1:1234/menu?table=Patio_A")
        page.wait_for("document.querySelectorAll('.card').length > 0")
        print(page.eval("document.title"))
"""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time

import websocket  # python3-websocket

DEFAULT_WAIT = 30.0


def chromium_path():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class BrowserError(RuntimeError):
    pass


class Page:
    def __init__(self, ws_url):
        self.ws = websocket.create_connection(ws_url, timeout=DEFAULT_WAIT, suppress_origin=True)
        self.next_id = 0
        self.events = []
        self.dialogs = []
        # What the page's confirmation dialogs are answered: True accepts.
        self.accept_dialogs = True
        self.call("Page.enable")
        self.call("Runtime.enable")

    def _handle_event(self, message):
        self.events.append(message)
        if message.get("method") == "Page.javascriptDialogOpening":
            self.dialogs.append(message["params"].get("message", ""))
            # Answered from here: the dialog blocks the page until it is.
            self._send("Page.handleJavaScriptDialog", {"accept": self.accept_dialogs})

    def _send(self, method, params=None):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params or {}}))
        return self.next_id

    def call(self, method, params=None, timeout=DEFAULT_WAIT):
        wanted = self._send(method, params)
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("no answer to " + method)
            self.ws.settimeout(left)
            message = json.loads(self.ws.recv())
            if message.get("id") == wanted:
                if "error" in message:
                    raise BrowserError(method + ": " + json.dumps(message["error"]))
                return message.get("result", {})
            if "method" in message:
                self._handle_event(message)

    def pump(self, seconds=0.05):
        """Reads the events that have come, for up to `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            self.ws.settimeout(left)
            try:
                message = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                return
            if "method" in message:
                self._handle_event(message)

    def eval(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": await_promise})
        if "exceptionDetails" in result:
            raise BrowserError("script failed: " + json.dumps(result["exceptionDetails"])[:2000])
        return result.get("result", {}).get("value")

    def wait_for(self, expression, timeout=DEFAULT_WAIT):
        """Waits until `expression` is true in the page; its last value otherwise raises."""
        deadline = time.monotonic() + timeout
        value = None
        while time.monotonic() < deadline:
            value = self.eval("Boolean(" + expression + ")")
            if value:
                return True
            self.pump(0.1)
        raise BrowserError("timed out waiting for: " + expression)

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})
        self.wait_for("document.readyState === 'complete'")

    def click(self, selector):
        self.eval("document.querySelector(" + json.dumps(selector) + ").click()")

    def screenshot(self, path, width=412, height=915):
        self.call("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": 1, "mobile": True})
        self.pump(0.3)
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass


class Browser:
    def __init__(self, allow_host="127.0.0.1"):
        path = chromium_path()
        if not path:
            raise BrowserError("chromium is not installed")
        self.profile = tempfile.mkdtemp(prefix="orbay-chromium-")
        args = [path, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--no-default-browser-check", "--disable-extensions", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--metrics-recording-only",
                "--disable-dev-shm-usage", "--remote-debugging-port=0", "--remote-allow-origins=*",
                # Nothing leaves the loopback.
                "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE " + allow_host,
                "--proxy-server=direct://", "--user-data-dir=" + self.profile, "about:blank"]
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 60
        while not (os.path.exists(port_file) and os.path.getsize(port_file) > 0):
            if self.process.poll() is not None:
                raise BrowserError("chromium ended at start")
            if time.monotonic() > deadline:
                raise BrowserError("chromium did not start")
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.readline().strip())
        self.pages = []

    def open(self, url, init_script=None):
        """A new tab at `url`; `init_script` runs in it before any script of the page."""
        import urllib.request
        request = urllib.request.Request("http://127.0.0.1:%d/json/new?about:blank" % self.port, method="PUT")
        with urllib.request.urlopen(request, timeout=DEFAULT_WAIT) as reply:
            target = json.loads(reply.read())
        page = Page(target["webSocketDebuggerUrl"])
        self.pages.append(page)
        if init_script:
            page.call("Page.addScriptToEvaluateOnNewDocument", {"source": init_script})
        page.navigate(url)
        return page

    def close(self):
        for p in self.pages:
            p.close()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
