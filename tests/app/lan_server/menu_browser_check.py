"""Walks the guests' web menu in a real browser as a guest would and prints
what was seen as one JSON object; the C++ test that started the server and
filled the catalogue judges it.

    menu_browser_check.py <base url> <english|arabic> <screenshot folder>
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from cdp_browser import Browser  # noqa: E402

# The page's timers run ten times faster, and the periods it asks for are
# kept to be checked.
FAST_TIMERS = """(() => {
  window.__periods = [];
  const plain = window.setInterval.bind(window);
  window.setInterval = (f, ms, ...rest) => { window.__periods.push(ms); return plain(f, ms / 10, ...rest); };
})();"""

COUNT_BILLS = """(() => {
  window.__billCalls = 0;
  const plain = window.fetch.bind(window);
  window.fetch = (url, options) => {
    if (String(url).includes('get_table_bill')) window.__billCalls++;
    return plain(url, options);
  };
  return true;
})()"""

CARD_PRICES = """Object.fromEntries(Array.from(document.querySelectorAll('#menu .card')).map(
  c => [c.querySelector('.name').textContent, c.querySelector('.price').textContent]))"""


def card_button(entry, which):
    return ("Array.from(document.querySelectorAll('#menu .card')).find(c => c.dataset.entry === "
            + json.dumps(entry) + ").querySelector(" + json.dumps(which) + ").click()")


def choose_language(page, code):
    page.eval("(() => { const p = document.getElementById('languagePicker'); p.value = " + json.dumps(code) +
              "; if (p.value !== " + json.dumps(code) + ") { const o = document.createElement('option'); o.value = " +
              json.dumps(code) + "; p.appendChild(o); p.value = " + json.dumps(code) +
              "; } p.dispatchEvent(new Event('change')); return true; })()")


def english(base, shots):
    seen = {}
    with Browser() as b:
        page = b.open(base + "/menu?table=Patio_A", init_script=FAST_TIMERS)
        page.wait_for("document.querySelectorAll('#menu .card').length >= 5")
        seen["badge"] = page.eval("document.getElementById('tableBadge').textContent")
        seen["idLine"] = page.eval("document.getElementById('deviceLine').textContent")
        seen["prices"] = page.eval(CARD_PRICES)
        seen["htmlLang"] = page.eval("document.documentElement.getAttribute('lang')")
        seen["htmlDir"] = page.eval("document.documentElement.getAttribute('dir')")
        page.pump(0.5)
        seen["dialogsAfterLoad"] = list(page.dialogs)
        page.eval(COUNT_BILLS)

        page.eval(card_button("p-tea", ".add"))
        page.eval(card_button("p-tea", ".qty button:last-child"))
        page.eval(card_button("p-tea", ".qty button:last-child"))
        seen["orderButton"] = page.eval("document.getElementById('orderButton').textContent")
        page.eval("(() => { const card = Array.from(document.querySelectorAll('#menu .card')).find(c => "
                  "c.dataset.entry === 'p-tea'); const t = card.querySelector('textarea'); "
                  "t.value = 'no sugar'; t.dispatchEvent(new Event('input')); return true; })()")
        choose_language(page, "fr")
        page.wait_for("document.getElementById('orderButton').textContent.startsWith('Passer')")
        seen["orderButtonFrench"] = page.eval("document.getElementById('orderButton').textContent")
        choose_language(page, "de")
        page.wait_for("document.getElementById('orderButton').textContent.startsWith('Place Order')")
        seen["orderButtonUnknownLanguage"] = page.eval("document.getElementById('orderButton').textContent")
        seen["langAfterUnknown"] = page.eval("document.documentElement.lang")
        choose_language(page, "en")
        page.eval(card_button("p-coffee_Small", ".add"))
        seen["orderButtonFour"] = page.eval("document.getElementById('orderButton').textContent")

        page.click("#orderButton")
        page.wait_for("document.getElementById('overlay').style.display === 'flex'")
        seen["submitMessage"] = page.eval("document.getElementById('alertText').textContent")
        page.click("#alertOk")
        seen["orderButtonAfterSubmit"] = page.eval("document.getElementById('orderButton').textContent")
        seen["orderButtonDisabled"] = page.eval("document.getElementById('orderButton').disabled")

        page.wait_for("document.getElementById('liveBill').style.display === 'block'")
        page.click("#detailsButton")
        before = page.eval("window.__billCalls")
        page.wait_for("window.__billCalls >= " + str(before + 2), timeout=40)
        seen["billPollsSeen"] = True
        seen["periods"] = page.eval("window.__periods")
        seen["billGroups"] = page.eval("Array.from(document.querySelectorAll('.billTitle span')).map(s => s.textContent)")
        seen["billLines"] = page.eval("Array.from(document.querySelectorAll('.billLine .what')).map(s => s.textContent)")
        page.screenshot(os.path.join(shots, "menu_en.png"))
        page.click("#detailsButton")
        seen["timerStopped"] = page.eval("billTimer === null")

        page.click("#detailsButton")
        page.wait_for("document.querySelectorAll('.billLine .bin').length > 0")
        page.click(".billLine .bin")
        page.wait_for("document.getElementById('overlay').style.display === 'flex' && "
                      "document.getElementById('alertText').textContent !== ''")
        page.wait_for("document.getElementById('alertText').textContent.includes('removed')")
        seen["removeDialog"] = list(page.dialogs)
        seen["removeMessage"] = page.eval("document.getElementById('alertText').textContent")
        page.click("#alertOk")
        page.click("#detailsButton")

        odd = b.open(base + "/menu?table=" + "a%22b%5Cc%3C%2Fscript%3E_x")
        odd.wait_for("document.querySelectorAll('#menu .card').length >= 1")
        seen["oddBadge"] = odd.eval("document.getElementById('tableBadge').textContent")
        seen["oddScriptIntact"] = odd.eval("typeof submitOrder === 'function' && typeof changeMenuLanguage === 'function'")
        bare = b.open(base + "/menu")
        bare.wait_for("document.getElementById('tableBadge').textContent !== ''")
        seen["bareBadge"] = bare.eval("document.getElementById('tableBadge').textContent")
        seen["dialogsAtEnd"] = list(page.dialogs) + list(odd.dialogs) + list(bare.dialogs)
    return seen


FIXED_TEXTS = ["Digital Item Menu", "Search name or barcode...", "Show Order Details", "Full Name", "Phone Number",
               "Delivery/Local Address", "New Order Total", "Place Order", "ADD", "OK", "All", "No Image",
               "📝 Add Customer Details (Optional)", "Change language"]


def arabic(base, shots):
    seen = {}
    with Browser() as b:
        page = b.open(base + "/menu?table=Patio_A")
        page.wait_for("document.querySelectorAll('#menu .card').length >= 5")
        page.pump(0.3)
        seen["htmlLang"] = page.eval("document.documentElement.getAttribute('lang')")
        seen["htmlDir"] = page.eval("document.documentElement.getAttribute('dir')")
        seen["title"] = page.eval("document.title")
        # Every text and attribute on the page that still reads as one of the
        # page's fixed English texts.
        seen["englishLeft"] = page.eval("(() => { const fixed = " + json.dumps(FIXED_TEXTS) + "; const left = []; "
                                        "const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT); "
                                        "for (let n = w.nextNode(); n; n = w.nextNode()) { "
                                        "if (n.parentNode.closest('script,style,select')) continue; "
                                        "if (fixed.includes(n.nodeValue.trim())) left.push(n.nodeValue.trim()); } "
                                        "for (const e of document.querySelectorAll('[placeholder],[title],[aria-label]')) "
                                        "for (const a of ['placeholder','title','aria-label']) "
                                        "if (fixed.includes(e.getAttribute(a))) left.push(a + ':' + e.getAttribute(a)); "
                                        "return left; })()")
        seen["orderButton"] = page.eval("document.getElementById('orderButton').textContent")
        seen["categoryName"] = page.eval("Array.from(document.querySelectorAll('.group h2')).map(h => h.textContent)")
        page.eval(card_button("p-tea", ".add"))
        page.eval(card_button("p-tea", ".qty button:last-child"))
        seen["orderButtonTwo"] = page.eval("document.getElementById('orderButton').textContent")
        page.screenshot(os.path.join(shots, "menu_ar.png"))
        page.click("#orderButton")
        page.wait_for("document.getElementById('overlay').style.display === 'flex'")
        seen["submitMessage"] = page.eval("document.getElementById('alertText').textContent")
        page.click("#alertOk")
        page.wait_for("document.getElementById('liveBill').style.display === 'block'")
        page.click("#detailsButton")
        page.wait_for("document.querySelectorAll('.billLine .bin').length > 0")
        seen["billTitles"] = page.eval("Array.from(document.querySelectorAll('.billTitle span')).map(s => s.textContent)")
        page.accept_dialogs = False
        page.click(".billLine .bin")
        for _ in range(300):
            page.pump(0.1)
            if page.dialogs:
                break
        seen["removeQuestion"] = list(page.dialogs)
    return seen


def main():
    base, mode, shots = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(shots, exist_ok=True)
    seen = english(base, shots) if mode == "english" else arabic(base, shots)
    print(json.dumps(seen, ensure_ascii=False))


if __name__ == "__main__":
    main()
