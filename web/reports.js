// The report pages: the day's and the week's figures per group (tables and charts drawn as plain
// SVG), the agents of the day and the abandoned callers of the last seven days, read from the
// report files by the server when asked. Every table can be downloaded as CSV.
'use strict';

const $ = (id) => document.getElementById(id);
const SVG = 'http://www.w3.org/2000/svg';
const VIEWS = ['halfhours', 'groups', 'week', 'weekgroups', 'agents', 'abandoned'];
// Columns shown as text, left-aligned.
const TEXT_COLUMNS = new Set(['Name', 'Caller', 'Line name', 'Time', 'Day', 'Half hour']);
const REFRESH_MS = 30000;

const state = { today: '', timer: 0, groupsListed: false };

function query() {
  const p = new URLSearchParams();
  if ($('day').value) p.set('date', $('day').value);
  if ($('group').value) p.set('group', $('group').value);
  const s = p.toString();
  return s ? `?${s}` : '';
}

async function getJson(path) {
  const r = await fetch(path, { cache: 'no-store', credentials: 'same-origin' });
  const body = await r.json().catch(() => ({}));
  return { status: r.status, body };
}

// ---- Tables ------------------------------------------------------------------------------

function fillTable(table, view) {
  table.textContent = '';
  const head = table.createTHead().insertRow();
  for (const name of view.columns) {
    const th = document.createElement('th');
    th.textContent = name;
    if (TEXT_COLUMNS.has(name)) th.className = 'text';
    head.appendChild(th);
  }
  const body = table.createTBody();
  if (view.rows.length === 0) {
    const td = body.insertRow().insertCell();
    td.parentElement.className = 'empty';
    td.colSpan = view.columns.length;
    td.textContent = 'No figures for these days.';
    return;
  }
  for (const row of view.rows) {
    const tr = body.insertRow();
    row.forEach((value, k) => {
      const td = tr.insertCell();
      td.textContent = value === null ? '' : value;
      td.dataset.column = view.columns[k];
      if (TEXT_COLUMNS.has(view.columns[k])) td.className = 'text';
    });
  }
}

// ---- Charts ------------------------------------------------------------------------------

function el(name, attrs, parent) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, String(v));
  if (parent) parent.appendChild(e);
  return e;
}

function serviceLevel(offered, late, abandoned) {
  if (offered <= 0) return null;
  return Math.max(0, Math.min(100, Math.trunc(((offered - late - abandoned) * 100) / offered)));
}

// Sums the figures of the rows per x label, in the order of `labels` (or of first appearance).
function series(view, labelOf, labels) {
  const col = (name) => view.columns.indexOf(name);
  const [off, ans, late, abn] = ['Offered', 'Answered', 'Answered late', 'Abandoned'].map(col);
  const sums = new Map((labels || []).map((l) => [l, { offered: 0, answered: 0, late: 0, abandoned: 0 }]));
  for (const row of view.rows) {
    const label = labelOf(row);
    if (!sums.has(label)) sums.set(label, { offered: 0, answered: 0, late: 0, abandoned: 0 });
    const s = sums.get(label);
    s.offered += Number(row[off]);
    s.answered += Number(row[ans]);
    s.late += Number(row[late]);
    s.abandoned += Number(row[abn]);
  }
  return [...sums.entries()].map(([label, s]) => ({ label, ...s, level: serviceLevel(s.offered, s.late, s.abandoned) }));
}

function niceMax(v) {
  if (v <= 5) return 5;
  const step = Math.pow(10, Math.floor(Math.log10(v)));
  for (const m of [1, 2, 2.5, 5, 10]) if (m * step >= v) return m * step;
  return 10 * step;
}

// Grouped bars of offered, answered and abandoned calls on the left axis, and the service level
// as a line on the right axis (0..100 %).
function drawChart(box, points) {
  box.textContent = '';
  const W = 640, H = 230, L = 40, R = 40, T = 24, B = 38;
  const svg = el('svg', { viewBox: `0 0 ${W} ${H}`, role: 'img' }, box);
  const kinds = ['offered', 'answered', 'abandoned'];
  if (points.length === 0) {
    el('text', { x: W / 2, y: H / 2, 'text-anchor': 'middle', class: 'empty' }, svg).textContent = 'No figures for these days.';
    return;
  }
  const max = niceMax(Math.max(1, ...points.map((p) => p.offered)));
  const plotW = W - L - R, plotH = H - T - B;
  const y = (v) => T + plotH - (v / max) * plotH;
  const yLevel = (v) => T + plotH - (v / 100) * plotH;
  const grid = el('g', { class: 'grid' }, svg);
  const axis = el('g', { class: 'axis' }, svg);
  for (let k = 0; k <= 5; k += 1) {
    const v = (max * k) / 5;
    el('line', { x1: L, x2: W - R, y1: y(v), y2: y(v) }, grid);
    el('text', { x: L - 4, y: y(v) + 4, 'text-anchor': 'end' }, axis).textContent = String(Math.round(v * 10) / 10);
    el('text', { x: W - R + 4, y: y(v) + 4 }, axis).textContent = `${k * 20}%`;
  }
  el('line', { x1: L, x2: W - R, y1: T + plotH, y2: T + plotH }, axis);
  const slot = plotW / points.length;
  const barW = Math.max(1, Math.min(14, (slot * 0.8) / kinds.length));
  const every = Math.ceil(points.length / 16);
  const line = [];
  points.forEach((p, i) => {
    const x0 = L + i * slot + (slot - barW * kinds.length) / 2;
    kinds.forEach((kind, k) => {
      const v = p[kind];
      const bar = el('rect', { class: `bar ${kind}`, x: x0 + k * barW, y: y(v), width: barW, height: Math.max(0, T + plotH - y(v)) }, svg);
      bar.dataset.series = kind;
      bar.dataset.x = p.label;
      bar.dataset.value = String(v);
      el('title', {}, bar).textContent = `${p.label}: ${v} ${kind}`;
    });
    const cx = L + i * slot + slot / 2;
    if (i % every === 0) el('text', { x: cx, y: T + plotH + 14, 'text-anchor': 'middle' }, axis).textContent = p.label;
    if (p.level !== null) {
      line.push(`${cx},${yLevel(p.level)}`);
      const dot = el('circle', { class: 'level-point', cx, cy: yLevel(p.level), r: 3 }, svg);
      dot.dataset.x = p.label;
      dot.dataset.value = String(p.level);
      el('title', {}, dot).textContent = `${p.label}: service level ${p.level}%`;
    }
  });
  if (line.length > 1) el('polyline', { class: 'level', points: line.join(' ') }, svg);
  const keys = [['offered', 'Offered'], ['answered', 'Answered'], ['abandoned', 'Abandoned'], ['level', 'Service level']];
  keys.forEach(([cls, text], k) => {
    const x = L + k * 120;
    el('rect', { class: `key ${cls}`, x, y: 6, width: 10, height: 10 }, svg);
    el('text', { x: x + 14, y: 15 }, axis).textContent = text;
  });
}

function weekDays(from) {
  const days = [];
  const d = new Date(`${from}T12:00:00Z`);
  for (let k = 0; k < 7; k += 1) {
    days.push(d.toISOString().slice(0, 10));
    d.setUTCDate(d.getUTCDate() + 1);
  }
  return days;
}

function halfHours() {
  const labels = [];
  for (let k = 0; k < 48; k += 1) labels.push(`${String(Math.floor(k / 2)).padStart(2, '0')}:${k % 2 ? '30' : '00'}`);
  return labels;
}

function chartPoints(name, view) {
  const col = (c) => view.columns.indexOf(c);
  switch (name) {
    case 'halfhours': return series(view, (r) => r[col('Half hour')], halfHours());
    case 'week': return series(view, (r) => r[col('Day')], weekDays(view.week.from));
    default: return series(view, (r) => `${r[col('Group')]} ${r[col('Name')] || ''}`.trim());
  }
}

// ---- The page ----------------------------------------------------------------------------

function whenText(view, kind) {
  if (kind === 'week') return `(${view.week.from} to ${view.week.to})`;
  if (kind === 'abandoned') return `(${view.abandonedFrom} to ${view.day})`;
  return `(${view.day})`;
}

function showView(name, view) {
  const section = document.querySelector(`.report[data-view="${name}"]`);
  for (const w of section.querySelectorAll('.when')) w.textContent = whenText(view, w.dataset.when);
  const notes = section.querySelector('.notes');
  notes.textContent = '';
  for (const n of view.notes) {
    const li = document.createElement('li');
    li.textContent = n;
    notes.appendChild(li);
  }
  fillTable(section.querySelector('table'), view);
  const chart = section.querySelector('.chart');
  if (chart) drawChart(chart, chartPoints(name, view));
  const csv = section.querySelector('a.csv');
  csv.href = `/api/reports/${name}.csv${query()}`;
}

function listGroups(view) {
  if (state.groupsListed) return;
  const select = $('group');
  const col = (c) => view.columns.indexOf(c);
  const named = new Map(view.rows.map((r) => [r[col('Group')], r[col('Name')]]));
  for (let g = 1; g <= 50; g += 1) {
    const o = document.createElement('option');
    o.value = String(g);
    o.textContent = named.get(String(g)) ? `${g} ${named.get(String(g))}` : String(g);
    select.appendChild(o);
  }
  state.groupsListed = true;
}

async function load() {
  clearTimeout(state.timer);
  $('readState').textContent = 'Reading...';
  const q = query();
  const answers = await Promise.all(VIEWS.map((v) => getJson(`/api/reports/${v}${q}`).catch(() => ({ status: 0, body: {} }))));
  const refused = answers.find((a) => a.status !== 200);
  if (refused) {
    if (refused.status === 401) $('loginNeeded').hidden = false;
    $('readState').textContent = refused.body.error || 'The server could not be reached.';
  } else {
    $('loginNeeded').hidden = true;
    answers.forEach((a, k) => showView(VIEWS[k], a.body));
    const day = answers[0].body.day;
    if (!$('day').value) $('day').value = day;
    if (!state.today) state.today = day;
    if (!$('group').value) listGroups(answers[3].body);
    $('readState').textContent = `Read at ${new Date().toLocaleTimeString()}`;
  }
  document.body.dataset.loaded = String(Number(document.body.dataset.loaded || 0) + 1);
  // Today's figures keep coming in; another day's stay as they are.
  if (!$('day').value || $('day').value === state.today) state.timer = setTimeout(load, REFRESH_MS);
}

$('choice').addEventListener('submit', (e) => {
  e.preventDefault();
  load();
});
$('today').addEventListener('click', () => {
  $('day').value = state.today;
  load();
});

load();
