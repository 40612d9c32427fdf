// Find in page for the person (arguments query, step: 0 searches anew, 1 and -1 move): selects
// and shows the current match, marks every match, and answers how many there are. The matches are
// kept in this world, out of the page's sight, until the page changes under them.
const qorFolded = (text) => Array.from(text, (c) => { const l = c.toLowerCase(); return l.length === c.length ? l : c; }).join("");
const qorMarks = () => window.CSS && CSS.highlights && typeof Highlight === "function";
if (!window.qorFindStyle && qorMarks()) {
  window.qorFindStyle = new CSSStyleSheet();
  window.qorFindStyle.replaceSync("::highlight(quorrel-find){background-color:#fde68a;color:#111}" +
    "::highlight(quorrel-find-current){background-color:#f59e0b;color:#111}");
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, window.qorFindStyle];
}
const clear = () => {
  window.qorFind = undefined;
  if (qorMarks()) { CSS.highlights.delete("quorrel-find"); CSS.highlights.delete("quorrel-find-current"); }
  const selection = getSelection();
  if (selection && selection.rangeCount) selection.removeAllRanges();
  return JSON.stringify({ count: 0, current: 0 });
};
if (!query) return clear();
let state = window.qorFind;
const stale = !state || state.query !== query || state.ranges.some((r) => !r.startContainer.isConnected);
if (step === 0 || stale) {
  const nodes = [];
  const starts = [];
  let text = "";
  const skipped = "script,style,noscript,template,head";
  const walker = document.createTreeWalker(document.body || document.documentElement, NodeFilter.SHOW_TEXT, {
    acceptNode: (n) => {
      const parent = n.parentElement;
      if (!parent || parent.closest(skipped)) return NodeFilter.FILTER_REJECT;
      return parent.getClientRects().length ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_REJECT;
    },
  });
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    nodes.push(n);
    starts.push(text.length);
    text += n.data;
  }
  const haystack = qorFolded(text);
  const needle = qorFolded(query);
  const place = (at) => {
    let low = 0, high = starts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (starts[middle] <= at) low = middle; else high = middle - 1;
    }
    return [nodes[low], at - starts[low]];
  };
  const ranges = [];
  for (let at = haystack.indexOf(needle); at >= 0 && ranges.length < 1000; at = haystack.indexOf(needle, at + needle.length)) {
    const range = document.createRange();
    range.setStart(...place(at));
    const [endNode, endOffset] = place(at + needle.length - 1);
    range.setEnd(endNode, endOffset + 1);
    ranges.push(range);
  }
  state = window.qorFind = { query: query, ranges: ranges, current: step < 0 ? ranges.length - 1 : 0 };
} else if (state.ranges.length) {
  state.current = (state.current + step + state.ranges.length) % state.ranges.length;
}
const count = state.ranges.length;
if (!count) {
  clear();
  window.qorFind = state;
  return JSON.stringify({ count: 0, current: 0 });
}
const range = state.ranges[state.current];
const selection = getSelection();
selection.removeAllRanges();
selection.addRange(range);
if (qorMarks()) {
  CSS.highlights.set("quorrel-find", new Highlight(...state.ranges));
  CSS.highlights.set("quorrel-find-current", new Highlight(range));
}
const element = range.startContainer.parentElement;
if (element) element.scrollIntoView({ block: "center", inline: "nearest" });
return JSON.stringify({ count: count, current: state.current + 1 });
