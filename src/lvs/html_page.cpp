// The fixed style and script of the HTML error map. The script reads the
// page's JSON data and draws everything from it: the file works offline
// and from any directory, and the browser does the drawing work.

#include "lvs/html_report.hpp"

namespace plover::lvs {

const char* const kHtmlStyle = R"CSS(
:root { --instance: #8a94a6; --route: #b9c2d0; --bg: #fbfbfc; }
* { box-sizing: border-box; }
body { margin: 0; font: 13px/1.35 system-ui, sans-serif; color: #1d2330; background: var(--bg);
  display: flex; flex-direction: column; height: 100vh; }
header { padding: 8px 14px; border-bottom: 1px solid #d8dce3; background: #fff; }
h1 { font-size: 17px; margin: 0 0 6px; }
h1.failed { color: #b3261e; } h1.passed { color: #1b7f3b; }
#counts { border-collapse: collapse; display: inline-table; margin-right: 18px; vertical-align: top; }
#counts th, #counts td { border: 1px solid #d8dce3; padding: 1px 8px; text-align: center; }
#run { display: inline-grid; grid-template-columns: auto auto; gap: 0 10px; margin: 0; vertical-align: top; }
#run dt { color: #5b6473; } #run dd { margin: 0; font-family: ui-monospace, monospace; word-break: break-all; }
main { flex: 1; display: flex; min-height: 0; }
#mapbox { flex: 3; display: flex; flex-direction: column; min-width: 0; border-right: 1px solid #d8dce3; }
#tools { padding: 4px 8px; color: #5b6473; }
#map { flex: 1; width: 100%; min-height: 0; background: #fff; cursor: grab; touch-action: none; }
#outlines { fill: none; stroke: var(--instance); stroke-width: 1px; vector-effect: non-scaling-stroke; }
#routes { fill: none; stroke: var(--route); stroke-width: 0.7px; vector-effect: non-scaling-stroke; }
#details rect { fill: rgba(138, 148, 166, 0.12); stroke: var(--instance); stroke-width: 1px;
  vector-effect: non-scaling-stroke; }
#details text { fill: #3f4756; font-size: var(--label); }
.marker { --c: #d62728; cursor: pointer; }
.marker * { fill: none; stroke: var(--c); stroke-width: 2px; vector-effect: non-scaling-stroke; }
.marker .handle { r: var(--handle); fill: var(--c); fill-opacity: 0.35; }
.marker polygon { fill: var(--c); fill-opacity: 0.3; }
.marker.sel * { stroke-width: 4px; } .marker.sel .handle { fill-opacity: 0.9; }
.marker.off, tr.off { display: none; }
.lane { fill: #5b6473; }
.k-instance { --c: #d62728; } .k-net { --c: #1f77b4; } .k-port { --c: #9467bd; } .k-open { --c: #ff7f0e; }
.k-short { --c: #e41a8c; }
.s-known, .s-waived { opacity: 0.55; }
#listbox { flex: 2; display: flex; flex-direction: column; min-width: 0; }
#filters { padding: 4px 8px; display: flex; gap: 6px; align-items: center; }
#search { flex: 1; min-width: 80px; }
#tablewrap { flex: 1; overflow: auto; }
#errors { border-collapse: collapse; width: 100%; }
#errors th { position: sticky; top: 0; background: #eef0f4; text-align: left; padding: 3px 6px; }
#errors td { padding: 2px 6px; border-bottom: 1px solid #eceef2; vertical-align: top; }
#errors td:first-child { white-space: nowrap; border-left: 4px solid var(--c); font-family: ui-monospace, monospace; }
#errors tbody tr { cursor: pointer; } #errors tbody tr:hover { background: #f3f6fb; }
#errors tr.sel { background: #fff4d6; }
body:not(.has-status) .opt-status, body:not(.has-explanation) .opt-explanation { display: none; }
)CSS";

// Runs at once, so the data and the elements it looks up must stand before it in the page.
// Instances are flat runs of five numbers (two corners, an index into cells), routes runs of four.
// An error's index ties its box, row and marker together, so filtering hides rows instead of
// removing them. World y runs up, the viewBox down: box [0,0,10,5] without margin gives x 0, y -5,
// w 10, h 5. Zooming keeps the pointer's spot: at x 10, view x 0 and factor 0.5, the new x is 5.
const char* const kHtmlScript = R"JS(
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('plover-data').textContent);
  var svg = document.getElementById('map');
  var markersGroup = document.getElementById('markers');
  var details = document.getElementById('details');
  var tbody = document.querySelector('#errors tbody');
  var errors = data.errors, inst = data.instances, names = data.names, cells = data.cells;
  var DETAIL_LIMIT = 1500;

  function esc(text) {
    return String(text).replace(/[&<>"]/g, function (c) {
      return c === '&' ? '&amp;' : c === '<' ? '&lt;' : c === '>' ? '&gt;' : '&quot;';
    });
  }
  function grow(box, x, y) {
    if (x < box[0]) box[0] = x; if (y < box[1]) box[1] = y;
    if (x > box[2]) box[2] = x; if (y > box[3]) box[3] = y;
  }

  // Bounds of everything drawn, in layout coordinates (y up).
  var bounds = [Infinity, Infinity, -Infinity, -Infinity];
  var i, j;
  for (i = 0; i < inst.length; i += 5) { grow(bounds, inst[i], inst[i + 1]); grow(bounds, inst[i + 2], inst[i + 3]); }
  for (i = 0; i < data.routes.length; i += 2) grow(bounds, data.routes[i], data.routes[i + 1]);
  var boxes = errors.map(function (error) {
    var box = [Infinity, Infinity, -Infinity, -Infinity];
    error.g.forEach(function (shape) {
      for (var k = 1; k + 1 < shape.length; k += 2) grow(box, shape[k], shape[k + 1]);
    });
    if (box[0] <= box[2]) { grow(bounds, box[0], box[1]); grow(bounds, box[2], box[3]); return box; }
    return null;
  });
  if (!(bounds[0] <= bounds[2])) bounds = [-50, -50, 50, 50];

  // Errors with no place in the layout (an instance only the schematic has,
  // without a placement) get a marker each in a row under the layout.
  var unplaced = [];
  boxes.forEach(function (box, e) { if (!box) unplaced.push(e); });
  var lane = null;
  if (unplaced.length) {
    var size = Math.max(bounds[2] - bounds[0], bounds[3] - bounds[1], 10) / 80, columns = 60;
    var top = bounds[1] - 4 * size;
    unplaced.forEach(function (e, k) {
      var x = bounds[0] + (k % columns) * 1.6 * size, y = top - Math.floor(k / columns) * 1.6 * size;
      boxes[e] = [x, y - size, x + size, y];
      errors[e].g = [['b', x, y - size, x + size, y]];
    });
    lane = { x: bounds[0], y: top + size, size: size };
    grow(bounds, bounds[0], top - Math.ceil(unplaced.length / columns) * 1.6 * size);
  }

  // The outlines and the routing: one path each, however many instances.
  var parts = [];
  for (i = 0; i < inst.length; i += 5)
    parts.push('M' + inst[i] + ' ' + inst[i + 1] + 'H' + inst[i + 2] + 'V' + inst[i + 3] + 'H' + inst[i] + 'Z');
  document.getElementById('outlines').setAttribute('d', parts.join(''));
  parts = [];
  var r = data.routes;
  for (i = 0; i < r.length; i += 4) parts.push('M' + r[i] + ' ' + r[i + 1] + 'L' + r[i + 2] + ' ' + r[i + 3]);
  document.getElementById('routes').setAttribute('d', parts.join(''));

  // One marker per error that has a place, and one table row per error.
  var hasStatus = false, hasExplanation = false, categories = {};
  var marks = [], rows = [];
  errors.forEach(function (error, e) {
    categories[error.c] = (categories[error.c] || 0) + 1;
    if (error.s) hasStatus = true;
    if (error.x) hasExplanation = true;
    var cls = 'k-' + error.k + (error.s ? ' s-' + error.s : '');
    rows.push('<tr data-e="' + e + '" class="' + cls + '"><td>' + esc(error.c.replace(/^LVS\./, '')) + '</td><td>' +
      esc(error.t) + (error.i ? '<br><small>' + esc(error.i) + '</small>' : '') + '</td><td class="opt-status">' +
      esc(error.s || '') + (error.r ? ': ' + esc(error.r) : '') + '</td><td class="opt-explanation">' +
      esc(error.x || '') + '</td></tr>');
    var box = boxes[e];
    if (!box) return;
    var shapes = '<title>' + esc(error.t) + '</title>';
    error.g.forEach(function (s) {
      if (s[0] === 'b') shapes += '<rect x="' + Math.min(s[1], s[3]) + '" y="' + Math.min(s[2], s[4]) + '" width="' +
        Math.abs(s[3] - s[1]) + '" height="' + Math.abs(s[4] - s[2]) + '"/>';
      else if (s[0] === 'e') shapes += '<line x1="' + s[1] + '" y1="' + s[2] + '" x2="' + s[3] + '" y2="' + s[4] + '"/>';
      else if (s[0] === 'g') shapes += '<polygon points="' + s.slice(1).join(' ') + '"/>';
    });
    shapes += '<circle class="handle" cx="' + (box[0] + box[2]) / 2 + '" cy="' + (box[1] + box[3]) / 2 + '"/>';
    marks.push('<g class="marker ' + cls + '" data-e="' + e + '">' + shapes + '</g>');
  });
  if (lane)
    marks.push('<text class="lane" transform="scale(1,-1)" x="' + lane.x + '" y="' + (-lane.y) + '" font-size="' +
      lane.size + '">not placed in the layout</text>');
  markersGroup.innerHTML = marks.join('');
  tbody.innerHTML = rows.join('');
  if (hasStatus) document.body.classList.add('has-status');
  if (hasExplanation) document.body.classList.add('has-explanation');
  var categorySelect = document.getElementById('category');
  Object.keys(categories).sort().forEach(function (c) {
    var option = document.createElement('option');
    option.value = c;
    option.textContent = c.replace(/^LVS\./, '') + ' (' + categories[c] + ')';
    categorySelect.appendChild(option);
  });
  var rowOf = {}, markOf = {};
  Array.prototype.forEach.call(tbody.rows, function (row) { rowOf[row.dataset.e] = row; });
  Array.prototype.forEach.call(markersGroup.querySelectorAll('.marker'), function (m) { markOf[m.dataset.e] = m; });

  // The view: a viewBox in the SVG's frame, where y runs down (world y up).
  var view;
  function scale() {
    var width = svg.clientWidth || 800, height = svg.clientHeight || 600;
    return Math.min(width / view.w, height / view.h);
  }
  var pending = false;
  function setView(next) {
    view = next;
    svg.setAttribute('viewBox', view.x + ' ' + view.y + ' ' + view.w + ' ' + view.h);
    var px = 1 / scale();
    svg.style.setProperty('--handle', (5 * px) + 'px');
    svg.style.setProperty('--label', (11 * px) + 'px');
    if (!pending) { pending = true; requestAnimationFrame(drawDetails); }
  }
  function viewOf(box, margin) {
    var w = Math.max(box[2] - box[0], 1e-3), h = Math.max(box[3] - box[1], 1e-3);
    var pad = Math.max(w, h) * margin;
    return { x: box[0] - pad, y: -box[3] - pad, w: w + 2 * pad, h: h + 2 * pad };
  }
  function fit() { setView(viewOf(bounds, 0.04)); }

  // Level of detail: below DETAIL_LIMIT visible instances, each is drawn
  // with its name and a tooltip; above it the outlines alone.
  function drawDetails() {
    pending = false;
    var x1 = view.x, x2 = view.x + view.w, y1 = -(view.y + view.h), y2 = -view.y, seen = [];
    for (var k = 0; k < inst.length && seen.length <= DETAIL_LIMIT; k += 5)
      if (inst[k] <= x2 && inst[k + 2] >= x1 && inst[k + 1] <= y2 && inst[k + 3] >= y1) seen.push(k);
    if (seen.length > DETAIL_LIMIT) { details.innerHTML = ''; return; }
    details.innerHTML = seen.map(function (k) {
      var name = esc(names[k / 5]) + ' (' + esc(cells[inst[k + 4]]) + ')';
      return '<rect x="' + inst[k] + '" y="' + inst[k + 1] + '" width="' + (inst[k + 2] - inst[k]) + '" height="' +
        (inst[k + 3] - inst[k + 1]) + '"><title>' + name + '</title></rect><text transform="scale(1,-1)" x="' +
        inst[k] + '" y="' + (-inst[k + 3]) + '" dy="1em">' + esc(names[k / 5]) + '</text>';
    }).join('');
  }

  var selected = null;
  function select(e, scroll) {
    if (selected !== null) {
      if (rowOf[selected]) rowOf[selected].classList.remove('sel');
      if (markOf[selected]) markOf[selected].classList.remove('sel');
    }
    selected = e;
    if (rowOf[e]) { rowOf[e].classList.add('sel'); if (scroll) rowOf[e].scrollIntoView({ block: 'nearest' }); }
    if (markOf[e]) markOf[e].classList.add('sel');
  }
  tbody.addEventListener('click', function (event) {
    var row = event.target.closest('tr');
    if (!row) return;
    var e = +row.dataset.e, box = boxes[e];
    select(e, false);
    if (!box) return;
    var w = box[2] - box[0], h = box[3] - box[1], cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    var half = Math.max(w, h, Math.max(bounds[2] - bounds[0], bounds[3] - bounds[1]) / 200, 2) * 1.5;
    setView(viewOf([cx - half, cy - half, cx + half, cy + half], 0));
  });
  markersGroup.addEventListener('click', function (event) {
    var mark = event.target.closest('.marker');
    if (mark) select(+mark.dataset.e, true);
  });

  // Filtering by category and by text.
  var timer = null;
  function applyFilter() {
    var category = categorySelect.value, needle = document.getElementById('search').value.toLowerCase(), shown = 0;
    errors.forEach(function (error, e) {
      var hay = (error.c + ' ' + error.t + ' ' + (error.i || '') + ' ' + (error.s || '')).toLowerCase();
      var off = (category && error.c !== category) || (needle && hay.indexOf(needle) < 0);
      if (!off) shown++;
      rowOf[e].classList.toggle('off', !!off);
      if (markOf[e]) markOf[e].classList.toggle('off', !!off);
    });
    document.getElementById('shown').textContent = shown + ' of ' + errors.length;
  }
  categorySelect.addEventListener('change', applyFilter);
  document.getElementById('search').addEventListener('input', function () {
    clearTimeout(timer);
    timer = setTimeout(applyFilter, 120);
  });
  document.getElementById('fit').addEventListener('click', fit);

  // Zoom about the pointer with the wheel; pan by dragging.
  function toWorld(event) {
    var rect = svg.getBoundingClientRect(), s = scale();
    var ox = (rect.width - view.w * s) / 2, oy = (rect.height - view.h * s) / 2;
    return { x: view.x + (event.clientX - rect.left - ox) / s, y: view.y + (event.clientY - rect.top - oy) / s };
  }
  svg.addEventListener('wheel', function (event) {
    event.preventDefault();
    var at = toWorld(event), f = Math.pow(1.0015, event.deltaY);
    setView({ x: at.x - (at.x - view.x) * f, y: at.y - (at.y - view.y) * f, w: view.w * f, h: view.h * f });
  }, { passive: false });
  var drag = null;
  svg.addEventListener('pointerdown', function (event) {
    drag = { x: event.clientX, y: event.clientY, view: view };
    svg.setPointerCapture(event.pointerId);
  });
  svg.addEventListener('pointermove', function (event) {
    if (!drag) return;
    var s = scale();
    setView({ x: drag.view.x - (event.clientX - drag.x) / s, y: drag.view.y - (event.clientY - drag.y) / s,
      w: drag.view.w, h: drag.view.h });
  });
  svg.addEventListener('pointerup', function () { drag = null; });

  fit();
  applyFilter();
  requestAnimationFrame(function () {
    window.ploverDrawMs = performance.now();
    document.body.dataset.drawn = 'true';
  });
})();
)JS";

}  // namespace plover::lvs
