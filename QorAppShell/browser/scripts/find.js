let e = null;
try { e = document.querySelector(css); } catch (error) { e = null; }
if (!e || e.tagName.toLowerCase() !== tag) {
  e = Array.from(document.querySelectorAll(qorPick))
    .find((c) => c.tagName.toLowerCase() === tag && qorLabel(c) === label) || null;
}
if (!e) return null;
window.qorRefs = [e];
return JSON.stringify(qorDescribe(e, 0));
