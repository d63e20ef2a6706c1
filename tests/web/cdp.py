"""Headless Chromium driven through the DevTools protocol over a pipe (--remote-debugging-pipe: the
browser reads commands from its descriptor 3 and writes answers and events to its descriptor 4, each
message a JSON object ended by a NUL byte), with a static server for the page's folder that takes the
report the page posts."""
import base64
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def serve(site, port):
    """A server for the folder on 127.0.0.1; returns it, the reports posted to it and an event set
    when the first one arrives."""
    reports = []
    arrived = threading.Event()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=site, **kwargs)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", 0))
            reports.append(self.rfile.read(length))
            self.send_response(204)
            self.end_headers()
            arrived.set()

        def log_message(self, *args):
            pass

    Handler.extensions_map = dict(Handler.extensions_map, **{".wasm": "application/wasm", ".js": "text/javascript"})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, reports, arrived


class Browser:
    """One headless Chromium with one page, attached to through the protocol."""

    def __init__(self, profile, log):
        commands_read, self._commands = os.pipe()
        self._answers, answers_write = os.pipe()

        def descriptors():
            # Through numbers above 4 first, so that neither end is overwritten by the other.
            high = [os.dup(commands_read), os.dup(answers_write)]
            while min(high) <= 4:
                high = [os.dup(fd) for fd in high]
            os.dup2(high[0], 3)
            os.dup2(high[1], 4)

        self.proc = subprocess.Popen(
            [chromium(), "--headless", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
             "--autoplay-policy=no-user-gesture-required", "--no-first-run", "--no-default-browser-check",
             "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
             "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0", "--remote-debugging-pipe",
             "about:blank"],
            stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, preexec_fn=descriptors,
            pass_fds=(3, 4))
        os.close(commands_read)
        os.close(answers_write)
        self._next = 0
        self._waiting = {}
        self._lock = threading.Lock()
        self.console = []  # the page's console lines, in order
        self.console_changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        target = next(t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=target["targetId"], flatten=True)["sessionId"]
        self.page("Runtime.enable")
        self.page("Page.enable")
        # A headless page never has the focus of a real window: keys sent to it are only taken when
        # it believes it has.
        self.page("Emulation.setFocusEmulationEnabled", enabled=True)

    def _read(self):
        buffered = b""
        while True:
            chunk = os.read(self._answers, 1 << 16)
            if not chunk:
                break
            buffered += chunk
            while b"\0" in buffered:
                message, buffered = buffered.split(b"\0", 1)
                self._dispatch(json.loads(message))
        with self._lock:
            for slot in self._waiting.values():
                slot["event"].set()

    def _dispatch(self, message):
        if "id" in message:
            with self._lock:
                slot = self._waiting.get(message["id"])
            if slot:
                slot["answer"] = message
                slot["event"].set()
        elif message.get("method") == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in message["params"]["args"])
            with self.console_changed:
                self.console.append(text)
                self.console_changed.notify_all()

    def call(self, method, session=None, timeout=60, **params):
        with self._lock:
            self._next += 1
            ident = self._next
            slot = self._waiting[ident] = {"event": threading.Event()}
        message = {"id": ident, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        answered = slot["event"].wait(timeout)
        with self._lock:
            del self._waiting[ident]
        if not answered or "answer" not in slot:
            raise RuntimeError("%s: no answer from the browser within %g s" % (method, timeout))
        if "error" in slot["answer"]:
            raise RuntimeError("%s: %s" % (method, slot["answer"]["error"]))
        return slot["answer"]["result"]

    def page(self, method, timeout=60, **params):
        return self.call(method, session=self.session, timeout=timeout, **params)

    def evaluate(self, expression, timeout=60):
        """The value of a JavaScript expression in the page (a promise is awaited)."""
        result = self.page("Runtime.evaluate", timeout=timeout, expression=expression, awaitPromise=True,
                           returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_console(self, text, timeout):
        """Waits for a console line holding text; True when it came."""
        deadline = time.monotonic() + timeout
        with self.console_changed:
            while not any(text in line for line in self.console):
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self.console_changed.wait(left)
        return True

    def screenshot(self):
        """The page as shown, a PNG file's bytes."""
        return base64.b64decode(self.page("Page.captureScreenshot", format="png")["data"])

    def key(self, key, code, key_code, text=None):
        """Presses and releases a key, as the keyboard would."""
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": key_code, "nativeVirtualKeyCode": key_code}
        if text:
            down["text"] = text
        self.page("Input.dispatchKeyEvent", **down)
        self.page("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, windowsVirtualKeyCode=key_code,
                  nativeVirtualKeyCode=key_code)

    def click(self, x, y):
        """A left click at (x, y) of the page, in CSS pixels."""
        self.page("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        self.page("Input.dispatchMouseEvent", type="mousePressed", x=x, y=y, button="left", clickCount=1)
        self.page("Input.dispatchMouseEvent", type="mouseReleased", x=x, y=y, button="left", clickCount=1)

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except RuntimeError:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._commands)


def run_page(site, query, report_path, profile=None, port=0, timeout=120, before=None, driver=None):
    """Serves site, opens index.html?QUERY with QX_REPORT in a new browser and waits for the report.
    before(browser) runs before the page loads (scripts to add), driver(browser) while it runs: an
    exception it raises fails the run. Returns the report (a dict with wallSeconds added), or None
    when none came in time; what the browser said is in REPORT.browser.txt."""
    server, reports, arrived = serve(site, port)
    own_profile = profile is None
    profile = profile or tempfile.mkdtemp(prefix="qx_web_profile.")
    url = "http://127.0.0.1:%d/index.html?%s%sQX_REPORT=/report" % (
        server.server_address[1], query, "&" if query else "")
    log = open(report_path + ".browser.txt", "w")
    started = time.monotonic()
    browser = Browser(profile, log)
    try:
        if before:
            before(browser)
        browser.page("Page.navigate", url=url)
        if driver:
            driver(browser)
        ok = arrived.wait(max(1, timeout - (time.monotonic() - started)))
        # The browser writes IndexedDB to its profile in the background: time for that before it is
        # stopped, so the next load finds what this one stored.
        if ok and not own_profile:
            time.sleep(2)
    finally:
        browser.close()
        server.shutdown()
        log.close()
        if own_profile:
            shutil.rmtree(profile, ignore_errors=True)
    if not ok:
        return None
    report = json.loads(reports[0])
    report["wallSeconds"] = time.monotonic() - started
    report["console"] = browser.console
    return report
