if (window.qorRecording) return;
window.qorRecording = true;
// A box marked as a cookie or consent banner that lies over the page (fixed, sticky or a dialog),
// not a page about consent.
const qorBannerMark = /cookie|consent|gdpr|onetrust|didomi|usercentrics|cookiebot|trustarc|(^|[-_\s])cmp([-_\s]|$)/i;
function qorOverlay(e) {
  for (let at = e; at && at !== document.documentElement; at = at.parentElement) {
    const position = getComputedStyle(at).position;
    const role = at.getAttribute("role") || "";
    if (position === "fixed" || position === "sticky" || at.tagName === "DIALOG" || /dialog/.test(role) ||
        at.getAttribute("aria-modal") === "true") return true;
  }
  return false;
}
function qorInBanner(e) {
  for (let at = e; at && at !== document.body; at = at.parentElement) {
    const names = typeof at.className === "string" ? at.className : "";
    if (qorBannerMark.test([at.id, names, at.getAttribute("aria-label") || ""].join(" "))) return qorOverlay(at);
  }
  return false;
}
document.addEventListener("click", (event) => {
  if (!event.isTrusted) return;
  const target = event.target instanceof Element ? event.target.closest(qorPick) : null;
  if (target && (target.matches("a[href]") || target.type === "submit" || target.type === "button")) qorClicked("");
  if (window !== window.top) return;
  const e = target;
  if (!e) return;
  const tag = e.tagName.toLowerCase();
  if ((tag === "input" || tag === "select" || tag === "textarea") && e.type !== "submit" && e.type !== "button") return;
  const secret = "input[type=password],input[autocomplete=one-time-code],input[autocomplete^=cc-]";
  if (Array.from(document.querySelectorAll(secret)).some(qorVisible)) return;
  @HANDLER@(JSON.stringify({ css: qorSelector(e), tag: tag, label: qorLabel(e), page: location.href,
                             banner: qorInBanner(e) }));
}, true);
