if (window.qorRecording) return;
window.qorRecording = true;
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
  @HANDLER@(JSON.stringify({ css: qorSelector(e), tag: tag, label: qorLabel(e), page: location.href }));
}, true);
