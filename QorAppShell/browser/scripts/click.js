const e = window.qorRefs ? window.qorRefs[ref] : undefined;
if (!e || !e.isConnected) return "gone";
if (qorLabel(e) !== label) return "changed";
e.scrollIntoView({ block: "center" });
e.click();
return "ok";
