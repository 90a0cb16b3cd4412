const menuRtlLanguages = ["ar", "ur"];
let menuTranslations = {};
// The English text each node and attribute first showed: a node is always
// translated from its source, never from a translation.
const menuSourceTexts = new WeakMap();
const menuSourceAttributes = new WeakMap();
let menuTranslateScheduled = false;
let menuObserver = null;

function cutMenuCode(code) {
  return String(code === undefined || code === null ? "en" : code).split("-")[0].split("_")[0].toLowerCase();
}

function setMenuTranslations(language) {
  const shared = allMenuTranslations[language] || allMenuTranslations[language + "_SA"] ||
      allMenuTranslations[language + "_sa"] || {};
  menuTranslations = Object.assign({}, shared, builtInMenuTranslations[language] || {},
                                   extraMenuTranslations[language] || {});
}

function hasMenuTranslation(text) {
  return Object.prototype.hasOwnProperty.call(menuTranslations, text);
}

function translateMenuText(value) {
  const text = value === undefined || value === null ? "" : String(value);
  const trimmed = text.trim();
  if (trimmed === "") return text;
  if (hasMenuTranslation(trimmed)) return text.replace(trimmed, menuTranslations[trimmed]);
  const count = trimmed.match(/^Place Order \((\d+)\)/);
  if (count) {
    const label = hasMenuTranslation("Place Order") ? menuTranslations["Place Order"] : "Place Order";
    return label + " (" + count[1] + ")";
  }
  if (trimmed.startsWith("📱 You (")) {
    return hasMenuTranslation("You") ? text.replace("You", menuTranslations["You"]) : text;
  }
  for (const label of ["Bill Total:", "Total Pending Items =", "Note:", "Bill:", "My Total:"]) {
    if (trimmed.startsWith(label)) {
      if (hasMenuTranslation(label)) return text.replace(label, menuTranslations[label]);
      break;
    }
  }
  if (text.includes("Order Sent Successfully")) {
    for (const phrase of ["✅ Order Sent Successfully!", "Order Sent Successfully!", "Order Sent Successfully"]) {
      if (!hasMenuTranslation(phrase)) continue;
      const translated = menuTranslations[phrase].replace(/^✅\s*/, "").replace(/!$/, "");
      return text.replace(/Order Sent Successfully!?/, translated);
    }
  }
  const waiter = "Waiter has been notified and is coming to your table!";
  if (text.includes(waiter) && hasMenuTranslation(waiter)) return text.replace(waiter, menuTranslations[waiter]);
  return text;
}

function insideUntranslated(node) {
  for (let p = node.parentNode; p; p = p.parentNode) {
    const name = p.nodeName;
    if (name === "SCRIPT" || name === "STYLE" || name === "SELECT") return true;
  }
  return false;
}

function translateMenuNode(root) {
  if (!root) return;
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) nodes.push(n);
  for (const node of nodes) {
    if (insideUntranslated(node)) continue;
    // A text the page wrote again into a node already seen is its new source.
    let entry = menuSourceTexts.get(node);
    if (!entry || node.nodeValue !== entry.shown) {
      entry = { source: node.nodeValue, shown: node.nodeValue };
      menuSourceTexts.set(node, entry);
    }
    const translated = translateMenuText(entry.source);
    if (translated !== node.nodeValue) node.nodeValue = translated;
    entry.shown = node.nodeValue;
  }
  const elements = root.querySelectorAll ? [root, ...root.querySelectorAll("[placeholder],[title],[aria-label]")] : [];
  for (const element of elements) {
    if (!element.getAttribute) continue;
    for (const attribute of ["placeholder", "title", "aria-label"]) {
      if (!element.hasAttribute(attribute)) continue;
      let remembered = menuSourceAttributes.get(element);
      if (!remembered) { remembered = {}; menuSourceAttributes.set(element, remembered); }
      if (!(attribute in remembered)) remembered[attribute] = element.getAttribute(attribute);
      const translated = translateMenuText(remembered[attribute]);
      if (element.getAttribute(attribute) !== translated) element.setAttribute(attribute, translated);
    }
  }
}

function translateKnownMenuFields() {
  const fields = { searchBox: "Search name or barcode...", customerName: "Full Name", customerPhone: "Phone Number",
                   customerAddress: "Delivery/Local Address" };
  for (const id of Object.keys(fields)) {
    const field = document.getElementById(id);
    if (field) field.setAttribute("placeholder", translateMenuText(fields[id]));
  }
  const button = document.getElementById("orderButton");
  // While an order is being sent the button says so.
  const sending = button && (button.textContent === "Sending..." || button.textContent === translateMenuText("Sending..."));
  if (button && !sending) {
    const count = button.textContent.match(/\((\d+)\)/);
    const label = translateMenuText("Place Order");
    const text = count ? label + " (" + count[1] + ")" : label;
    if (button.textContent !== text) button.textContent = text;
  }
}

function changeMenuLanguage(code) {
  let language = cutMenuCode(code);
  if (language !== "en" && !Object.prototype.hasOwnProperty.call(builtInMenuTranslations, language)) language = "en";
  activeMenuLanguage = language;
  setMenuTranslations(language);
  document.documentElement.lang = language;
  document.title = translateMenuText("Digital Restaurant Items Menu");
  document.documentElement.dir = menuRtlLanguages.includes(language) ? "rtl" : "ltr";
  const picker = document.getElementById("languagePicker");
  if (picker) picker.value = language;
  translateMenuNode(document.body);
  translateKnownMenuFields();
  if (typeof renderCategories === "function") renderCategories();
  if (typeof renderMenu === "function") renderMenu(typeof menuEntries !== "undefined" ? menuEntries : []);
  if (typeof updateTotal === "function") updateTotal();
  translateMenuNode(document.body);
  translateKnownMenuFields();
}

// The question before a line is removed asks in the guest's language.
const menuNativeConfirm = window.confirm.bind(window);
window.confirm = function (message) { return menuNativeConfirm(translateMenuText(message)); };

function scheduleMenuTranslation() {
  if (menuTranslateScheduled) return;
  menuTranslateScheduled = true;
  queueMicrotask(() => {
    menuTranslateScheduled = false;
    translateMenuNode(document.body);
    translateKnownMenuFields();
    // What this pass wrote is not a change of the page's own.
    if (menuObserver) menuObserver.takeRecords();
  });
}

document.addEventListener("DOMContentLoaded", () => {
  const picker = document.getElementById("languagePicker");
  const start = Object.prototype.hasOwnProperty.call(builtInMenuTranslations, activeMenuLanguage) ? activeMenuLanguage : "en";
  if (picker) picker.value = start;
  changeMenuLanguage(picker ? picker.value : start);
  menuObserver = new MutationObserver(scheduleMenuTranslation);
  menuObserver.observe(document.body, { childList: true, subtree: true, characterData: true });
});
