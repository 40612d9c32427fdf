const e = window.qorRefs ? window.qorRefs[ref] : undefined;
if (!e || !e.isConnected) return "gone";
const complete = String(e.autocomplete || "");
if (e.type === "password" || /one-time-code|cc-|password/.test(complete)) return "secret";
if (e.tagName.toLowerCase() === "select") {
  const option = Array.from(e.options).find((o) => o.text.trim() === String(text).trim());
  if (!option) return "no such option";
  e.value = option.value;
} else {
  const proto = e.tagName.toLowerCase() === "textarea" ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, "value").set.call(e, text);
}
e.dispatchEvent(new Event("input", { bubbles: true }));
e.dispatchEvent(new Event("change", { bubbles: true }));
return "ok";
