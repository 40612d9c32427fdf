"use strict";
// The entity graph: names as circles with their text, relations as solid lines, names printed
// together as dashed lines and possible matches as dotted ones. The application calls the
// functions below; the page reports what the person does through the "graph" channel object.

let cy = null; // the drawn graph once there is one
const page = (() => {
  const state = {
    nodes: [], edges: [], byID: new Map(), stated: false, live: false, doubleClick: 500,
    scale: 1, x: 0, y: 0, picked: "", ticking: false, lastClick: { id: null, at: 0 },
  };
  let post = () => {};
  // Only this frame has the transport; the page's policy lets no frame with a script of its own in.
  if (window.qt && window.qt.webChannelTransport) {
    new QWebChannel(window.qt.webChannelTransport, channel => {
      const bridge = channel.objects.graph;
      post = (type, value) => bridge.post({ type: String(type), value: String(value) });
    });
  }
  const svg = () => document.getElementById("graph");
  const world = () => document.getElementById("world");
  const make = (tag, cls) => {
    const e = document.createElementNS("http://www.w3.org/2000/svg", tag);
    if (cls) e.setAttribute("class", cls);
    return e;
  };
  const radius = n => 7 + Math.min(14, Math.sqrt(Math.max(0, n.documents)) * 2.2);

  const zoomValue = () => Math.min(1.5, Math.max(0.45, state.scale));
  const close = () => state.scale >= 1.1;
  function applyTransform() {
    world().setAttribute("transform", `translate(${state.x} ${state.y}) scale(${state.scale})`);
    // Names stay readable however far the graph is zoomed out; line labels show once zoomed in.
    const zoom = zoomValue(), wasClose = document.documentElement.classList.contains("close");
    const zoomed = document.documentElement.style.getPropertyValue("--zoom") !== String(zoom);
    document.documentElement.style.setProperty("--zoom", String(zoom));
    document.documentElement.classList.toggle("close", close());
    if (zoomed || wasClose !== close()) placeLabels();
  }

  // The width of a text in the page's font, at 1 px and times the size asked.
  const widths = new Map();
  const measure = document.createElement("canvas").getContext("2d");
  function textWidth(text, size, weight = 400) {
    const key = `${weight} ${text}`;
    if (!widths.has(key)) {
      measure.font = `${weight} 100px ${getComputedStyle(document.body).fontFamily}`;
      widths.set(key, measure.measureText(text).width / 100);
    }
    return widths.get(key) * size;
  }
  // What is drawn where, in the world's coordinates, bucketed so that a large graph is checked
  // against its neighbours only.
  function boxes(cell) {
    const cells = new Map();
    const each = (b, f) => {
      for (let i = Math.floor(b.x0 / cell); i <= Math.floor(b.x1 / cell); i++)
        for (let j = Math.floor(b.y0 / cell); j <= Math.floor(b.y1 / cell); j++) f(`${i} ${j}`);
    };
    return {
      add(b) { each(b, k => { if (!cells.has(k)) cells.set(k, []); cells.get(k).push(b); }); },
      free(b, skip = () => false) {
        let free = true;
        each(b, k => {
          if (free) free = !(cells.get(k) || []).some(o => !skip(o) &&
            b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1);
        });
        return free;
      },
    };
  }
  // A text's box with its anchor at x and its baseline at y, a little larger than its glyphs.
  const textBox = (x, y, width, size, anchor = "middle") => {
    const left = anchor === "middle" ? x - width / 2 : anchor === "end" ? x - width : x;
    return { x0: left - 2, x1: left + width + 2, y0: y - size, y1: y + size * 0.3 };
  };
  // Each name goes where it covers no other name and no other circle: under its circle, else over
  // it, else beside it on either side; a name with no such room is left out, whole on hover over its
  // circle. The picked name, the centre and the names found choose first, then those of more
  // documents.
  function placeNames(taken, size) {
    const rank = n => (n.id === state.picked ? 8 : 0) + (n.center ? 4 : 0) + (n.found ? 2 : 0);
    const order = state.nodes.map((n, i) => ({ n, i }))
      .sort((a, b) => rank(b.n) - rank(a.n) || b.n.documents - a.n.documents || a.i - b.i).map(o => o.n);
    for (const n of state.nodes) {
      const r = radius(n);
      taken.add({ x0: n.x - r, x1: n.x + r, y0: n.y - r, y1: n.y + r, owner: n });
    }
    for (const n of order) {
      const r = radius(n), width = textWidth(n.name, size, n.found ? 600 : 400), text = n.nameElement;
      const spot = [
        { x: 0, y: r + size * 1.05, anchor: "middle" },
        { x: 0, y: -r - size * 0.45, anchor: "middle" },
        { x: r + size * 0.4, y: size * 0.35, anchor: "start" },
        { x: -r - size * 0.4, y: size * 0.35, anchor: "end" },
      ].map(s => Object.assign(s, { area: Object.assign(textBox(n.x + s.x, n.y + s.y, width, size, s.anchor), { owner: n }) }))
        .find(s => taken.free(s.area, o => o.owner === n));
      text.classList.toggle("crowded", !spot);
      if (!spot) continue;
      taken.add(spot.area);
      text.setAttribute("x", spot.x);
      text.setAttribute("y", spot.y);
      text.style.textAnchor = spot.anchor;
    }
  }
  // Names first; then each line label shown goes where it covers no circle, no name and no other
  // label: the middle of its line, else a point further along it, else nowhere; the labels of the
  // picked name's lines choose first.
  function placeLabels() {
    const nameSize = 12 / zoomValue(), lineSize = 10 / zoomValue();
    const taken = boxes(nameSize * 6);
    placeNames(taken, nameSize);
    const labelled = state.edges.filter(e => e.labelElement && !e.hiddenLine &&
      (close() || e.labelElement.classList.contains("near")));
    for (const e of state.edges) if (e.labelElement) e.labelElement.classList.remove("crowded");
    labelled.sort((a, b) => b.labelElement.classList.contains("near") - a.labelElement.classList.contains("near"));
    for (const e of labelled) {
      const a = state.byID.get(e.source), b = state.byID.get(e.target), width = textWidth(e.label, lineSize);
      const spot = [0.5, 0.38, 0.62, 0.26, 0.74].map(t => {
        const x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t - 3;
        return { x, y, area: textBox(x, y, width, lineSize) };
      }).find(s => taken.free(s.area));
      e.labelElement.classList.toggle("crowded", !spot);
      if (!spot) continue;
      taken.add(spot.area);
      e.labelElement.setAttribute("x", spot.x);
      e.labelElement.setAttribute("y", spot.y);
    }
  }
  function zoomAround(factor, px, py) {
    if (!(factor > 0) || !isFinite(factor)) return;
    const next = Math.min(8, Math.max(0.05, state.scale * factor));
    const f = next / state.scale;
    state.x = px - (px - state.x) * f;
    state.y = py - (py - state.y) * f;
    state.scale = next;
    applyTransform();
  }
  function fitView() {
    if (!state.nodes.length) return;
    const w = svg().clientWidth || 1, h = svg().clientHeight || 1;
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (const n of state.nodes) {
      x0 = Math.min(x0, n.x); y0 = Math.min(y0, n.y);
      x1 = Math.max(x1, n.x); y1 = Math.max(y1, n.y);
    }
    // Room for the names under their circles and for the key and the buttons over the edges.
    const across = Math.max(1, w - 160), down = Math.max(1, h - 110);
    state.scale = Math.min(2, Math.max(0.05, Math.min(across / Math.max(1, x1 - x0), down / Math.max(1, y1 - y0))));
    state.x = w / 2 - state.scale * (x0 + x1) / 2;
    state.y = h / 2 - state.scale * (y0 + y1) / 2;
    applyTransform();
  }

  function layoutStep(alpha) {
    const nodes = state.nodes, k = 60;
    for (const a of nodes) { a.fx = 0; a.fy = 0; }
    for (let i = 0; i < nodes.length; i++) {
      const a = nodes[i];
      for (let j = i + 1; j < nodes.length; j++) {
        const b = nodes[j];
        let dx = a.x - b.x, dy = a.y - b.y, d2 = dx * dx + dy * dy;
        if (d2 < 0.01) { dx = Math.random() - 0.5; dy = Math.random() - 0.5; d2 = 0.5; }
        if (d2 > 250000) continue;
        const f = (k * k) / d2;
        a.fx += dx * f; a.fy += dy * f; b.fx -= dx * f; b.fy -= dy * f;
      }
    }
    for (const e of state.edges) {
      if (e.hiddenLine) continue;
      const a = state.byID.get(e.source), b = state.byID.get(e.target);
      const dx = b.x - a.x, dy = b.y - a.y, d = Math.sqrt(dx * dx + dy * dy) || 1;
      const f = (d - k * 1.6) / d * 0.08;
      a.fx += dx * f; a.fy += dy * f; b.fx -= dx * f; b.fy -= dy * f;
    }
    for (const n of nodes) {
      n.fx -= n.x * 0.01; n.fy -= n.y * 0.01;
      if (n.dragged) continue;
      n.x += Math.max(-20, Math.min(20, n.fx * alpha));
      n.y += Math.max(-20, Math.min(20, n.fy * alpha));
    }
  }
  function render() {
    for (const n of state.nodes) n.element.setAttribute("transform", `translate(${n.x} ${n.y})`);
    for (const e of state.edges) {
      const a = state.byID.get(e.source), b = state.byID.get(e.target);
      e.element.setAttribute("x1", a.x); e.element.setAttribute("y1", a.y);
      e.element.setAttribute("x2", b.x); e.element.setAttribute("y2", b.y);
    }
    placeLabels();
  }
  function reportPlacement() {
    const at = {};
    for (const n of state.nodes) at[n.id] = [Math.round(n.x), Math.round(n.y)];
    post("placement", JSON.stringify(at));
  }
  function tick() {
    if (!state.live || !state.nodes.length) { state.ticking = false; return; }
    layoutStep(0.3);
    render();
    requestAnimationFrame(tick);
  }
  function startTicking() {
    if (state.live && !state.ticking) { state.ticking = true; requestAnimationFrame(tick); }
  }
  function applyOptions() {
    for (const e of state.edges) {
      e.hiddenLine = state.stated && (e.named || e.maybe);
      e.element.classList.toggle("hidden", e.hiddenLine);
      if (e.labelElement) e.labelElement.classList.toggle("hidden", e.hiddenLine);
    }
    placeLabels();
    startTicking();
  }
  function pick(id) {
    state.picked = id;
    for (const n of state.nodes) n.element.classList.toggle("picked", n.id === id);
    for (const e of state.edges)
      if (e.labelElement) e.labelElement.classList.toggle("near", id !== "" && (e.source === id || e.target === id));
    placeLabels();
  }

  function nodeElement(n) {
    const g = make("g", `node ${n.kind}${n.center ? " center" : ""}${n.found ? " found" : ""}`);
    const circle = make("circle");
    circle.setAttribute("r", radius(n));
    const label = make("text");
    label.setAttribute("y", radius(n) + 13);
    label.textContent = n.name; // text, never markup
    n.nameElement = label;
    const title = make("title");
    title.textContent = n.name;
    g.append(circle, label, title);
    g.addEventListener("pointerdown", event => startDrag(event, n));
    g.addEventListener("click", event => {
      event.stopPropagation();
      const now = performance.now();
      if (state.lastClick.id === n.id && now - state.lastClick.at <= state.doubleClick) {
        state.lastClick = { id: null, at: 0 };
        post("open", n.id);
        return;
      }
      state.lastClick = { id: n.id, at: now };
      pick(n.id);
      post("select", n.id);
    });
    return g;
  }
  function edgeElements(e) {
    const line = make("line", `edge${e.named ? " named" : ""}${e.maybe ? " maybe" : ""}${e.role ? " role" : ""}`);
    const title = make("title");
    title.textContent = e.label;
    line.append(title);
    e.element = line;
    if (e.label) {
      const text = make("text", "edge-label");
      text.textContent = e.label;
      e.labelElement = text;
    }
  }

  let drag = null;
  function startDrag(event, n) {
    event.stopPropagation();
    drag = { node: n, moved: false };
    n.dragged = true;
  }
  function toWorld(event) {
    const box = svg().getBoundingClientRect();
    return [(event.clientX - box.left - state.x) / state.scale, (event.clientY - box.top - state.y) / state.scale];
  }

  function wire() {
    const s = svg();
    let pan = null;
    s.addEventListener("pointerdown", event => {
      if (drag) return;
      pan = { x: event.clientX, y: event.clientY, ox: state.x, oy: state.y };
      s.classList.add("panning");
      s.setPointerCapture(event.pointerId);
    });
    s.addEventListener("pointermove", event => {
      if (drag) {
        const [x, y] = toWorld(event);
        drag.node.x = x; drag.node.y = y; drag.moved = true;
        render();
        startTicking();
      } else if (pan) {
        state.x = pan.ox + event.clientX - pan.x; state.y = pan.oy + event.clientY - pan.y;
        applyTransform();
      }
    });
    const end = () => {
      if (drag) { drag.node.dragged = false; if (drag.moved) reportPlacement(); drag = null; }
      pan = null;
      s.classList.remove("panning");
    };
    s.addEventListener("pointerup", end);
    s.addEventListener("pointercancel", end);
    s.addEventListener("click", () => { if (state.picked !== "") { pick(""); post("select", ""); } });
    document.addEventListener("keydown", event => {
      if (event.key === "Escape" && state.picked !== "") { pick(""); post("select", ""); }
      if (event.key === "Enter" && state.picked !== "") post("open", state.picked);
    });
    s.addEventListener("wheel", event => {
      event.preventDefault();
      state.x -= event.deltaX; state.y -= event.deltaY;
      applyTransform();
    }, { passive: false });
  }

  return {
    state,
    options(text) {
      const o = JSON.parse(text);
      state.stated = !!o.stated;
      state.live = !!o.live;
      if (o.doubleClick > 0) state.doubleClick = o.doubleClick;
      applyOptions();
    },
    restyle(text) {
      let look = {};
      try { look = JSON.parse(text) || {}; } catch (e) { look = {}; }
      for (const [key, value] of Object.entries(look))
        if (typeof value === "string") document.documentElement.style.setProperty(`--${key}`, value);
    },
    async draw(dataText, lookText, placementText) {
      this.restyle(lookText);
      const data = JSON.parse(dataText);
      let placed = {};
      try { placed = placementText ? JSON.parse(placementText) || {} : {}; } catch (e) { placed = {}; }
      const found = new Set(data.found || []);
      const old = state.byID;
      state.nodes = data.nodes.map((n, i) => {
        const before = old.get(n.id), at = placed[n.id];
        const angle = i * 2.39996, r = 30 * Math.sqrt(i + 1);
        return Object.assign({}, n, {
          found: found.has(n.id),
          x: before ? before.x : Array.isArray(at) ? at[0] : Math.cos(angle) * r,
          y: before ? before.y : Array.isArray(at) ? at[1] : Math.sin(angle) * r,
        });
      });
      state.byID = new Map(state.nodes.map(n => [n.id, n]));
      state.edges = data.edges.filter(e => state.byID.has(e.source) && state.byID.has(e.target)).map(e => Object.assign({}, e));
      const nodeLayer = document.getElementById("nodes"), edgeLayer = document.getElementById("edges");
      nodeLayer.replaceChildren();
      edgeLayer.replaceChildren();
      for (const e of state.edges) { edgeElements(e); edgeLayer.append(e.element); if (e.labelElement) edgeLayer.append(e.labelElement); }
      for (const n of state.nodes) { n.element = nodeElement(n); nodeLayer.append(n.element); }
      applyOptions();
      const unplaced = state.nodes.some(n => !old.has(n.id) && !Array.isArray(placed[n.id]));
      if (unplaced) {
        const steps = state.nodes.length > 300 ? 60 : 150;
        for (let i = 0; i < steps; i++) layoutStep(0.5 * (1 - i / steps) + 0.02);
      }
      render();
      pick(state.byID.has(state.picked) ? state.picked : "");
      fitView();
      cy = {
        resize() { applyTransform(); },
        nodes() { return state.nodes.map(n => n.id); },
        edges() { return state.edges.map(e => e.id); },
      };
      if (unplaced) reportPlacement();
      return state.nodes.length;
    },
    zoomAt: zoomAround,
    smartZoom(x, y) {
      if (state.scale < 1.5) zoomAround(2 / state.scale, x, y);
      else fitView();
    },
    zoomBy(factor) {
      zoomAround(factor, (svg().clientWidth || 0) / 2, (svg().clientHeight || 0) / 2);
    },
    fit: fitView,
    wire,
  };
})();

function options(json) { page.options(json); }
function draw(data, look, placement) { return page.draw(data, look, placement); }
function restyle(look) { page.restyle(look); }
function zoomAt(factor, x, y) { page.zoomAt(factor, x, y); }
function smartZoom(x, y) { page.smartZoom(x, y); }
function zoomBy(factor) { page.zoomBy(factor); }
function fit() { page.fit(); }
document.addEventListener("DOMContentLoaded", () => page.wire());
