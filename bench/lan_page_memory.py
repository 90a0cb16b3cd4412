"""A guest's menu page left open in Debian's Chromium: it places one order,
opens the order details (which poll the table's bill every 5 s) and is left
so for the given time. Every `every` seconds the page's garbage is collected
and its JavaScript heap, DOM nodes and event listeners are noted. Prints one
JSON object; lan_menu_bench started the server and judges it.

    lan_page_memory.py <base url> <seconds>
"""

import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from cdp_browser import Browser  # noqa: E402

COUNT_BILLS = """(() => {
  window.__billCalls = 0;
  const plain = window.fetch.bind(window);
  window.fetch = (url, options) => {
    if (String(url).includes('get_table_bill')) window.__billCalls++;
    return plain(url, options);
  };
  return true;
})()"""


def sample(page, started):
    page.call("HeapProfiler.collectGarbage")
    heap = page.call("Runtime.getHeapUsage")
    dom = page.call("Memory.getDOMCounters")
    return {"t": round(time.monotonic() - started, 1), "heapUsed": heap.get("usedSize"),
            "nodes": dom.get("nodes"), "listeners": dom.get("jsEventListeners"),
            "billCalls": page.eval("window.__billCalls")}


def main():
    base, seconds = sys.argv[1], float(sys.argv[2])
    every = min(60.0, max(5.0, seconds / 10))
    out = {"samples": []}
    with Browser() as b:
        page = b.open(base + "/menu?table=T_1")
        page.wait_for("document.querySelectorAll('#menu .card').length > 0", timeout=120)
        page.eval(COUNT_BILLS)
        page.eval("document.querySelector('#menu .card .add').click()")
        page.click("#orderButton")
        page.wait_for("document.getElementById('overlay').style.display === 'flex'")
        page.click("#alertOk")
        page.wait_for("document.getElementById('liveBill').style.display === 'block'")
        page.call("HeapProfiler.enable")
        page.click("#detailsButton")
        started = time.monotonic()
        due = started
        while True:
            now = time.monotonic()
            if now >= due:
                out["samples"].append(sample(page, started))
                due += every
            if now - started >= seconds:
                break
            page.pump(min(1.0, max(0.05, due - now)))
        out["samples"].append(sample(page, started))
        out["seconds"] = round(time.monotonic() - started, 1)
        out["billCalls"] = page.eval("window.__billCalls")
    print(json.dumps(out))


if __name__ == "__main__":
    main()
