const qorPick = "a[href],button,input,select,textarea,[role=button],[role=link],[onclick]";
const qorSpaces = (t) => String(t || "").replace(/\s+/g, " ");
function qorLabel(e) {
  const label = e.labels && e.labels.length ? e.labels[0].innerText : "";
  const value = e.type === "password" ? "" : e.value;
  const found = [e.getAttribute("aria-label"), e.innerText, label, e.title, e.placeholder, e.alt, value]
    .find((t) => typeof t === "string" && qorSpaces(t).trim() !== "");
  return qorSpaces(found).trim().slice(0, 80);
}
function qorHint(e) {
  return [e.name, e.id, e.getAttribute("autocomplete"), e.getAttribute("inputmode")]
    .filter((t) => typeof t === "string" && t !== "").join(" ").slice(0, 120);
}
function qorVisible(e) {
  const box = e.getBoundingClientRect();
  return box.width >= 4 && box.height >= 4 && getComputedStyle(e).visibility !== "hidden";
}
const qorStable = (id) => !!id && !/\d{3,}/.test(id);
function qorSelector(e) {
  const parts = [];
  for (let at = e; at && at !== document.body && at.parentElement; at = at.parentElement) {
    if (qorStable(at.id)) { parts.unshift("#" + CSS.escape(at.id)); break; }
    const tag = at.tagName.toLowerCase();
    const same = Array.from(at.parentElement.children).filter((c) => c.tagName === at.tagName);
    parts.unshift(same.length > 1 ? tag + ":nth-of-type(" + (same.indexOf(at) + 1) + ")" : tag);
  }
  return parts.join(" > ");
}
function qorDescribe(e, ref) {
  return { ref: ref, tag: e.tagName.toLowerCase(), type: String(e.type || "").toLowerCase(),
           label: qorLabel(e), hint: qorHint(e), href: e.href ? String(e.href) : null };
}
