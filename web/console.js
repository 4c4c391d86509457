// The operator console: the server's main window (the UI log, Clear Log, the Port Number box,
// Exit, About, the IP wallboard port) and the live view of the link, the queue, the groups and
// the wallboards. Every change is a POST with the console's token; the figures refresh once a
// second and the log streams as server-sent events.
'use strict';

const $ = (id) => document.getElementById(id);

const state = {
  token: '',
  ended: false,
  logNext: 0,          // sequence number of the next log line to come
  events: null,        // the log's event source
  exitTicket: '',
  logoutTimer: 0,
  portChanged: false,
};

const tooLong = (n) => `Please enter no more than ${n} characters.`;

// ---- Requests ----------------------------------------------------------------------------

async function getJson(path) {
  const r = await fetch(path, { cache: 'no-store', credentials: 'same-origin' });
  const body = await r.json().catch(() => ({}));
  return { status: r.status, body };
}

async function post(path, body) {
  const r = await fetch(path, {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json', 'X-Console-Token': state.token },
    body: JSON.stringify(body || {}),
  });
  const json = await r.json().catch(() => ({}));
  return { status: r.status, body: json };
}

// ---- Message box -------------------------------------------------------------------------

function messageBox(text) {
  return new Promise((resolve) => {
    const dlg = $('messageBox');
    $('messageText').textContent = text;
    const done = () => { dlg.removeEventListener('close', done); resolve(); };
    dlg.addEventListener('close', done);
    dlg.showModal();
    $('messageOk').focus();
  });
}
$('messageOk').addEventListener('click', () => $('messageBox').close());

// ---- Entry fields: digits only, at most their length -------------------------------------

for (const input of document.querySelectorAll('input.digits')) {
  input.addEventListener('beforeinput', (e) => {
    if (!e.data) return;
    const max = input.maxLength > 0 ? input.maxLength : Infinity;
    const selected = input.selectionEnd - input.selectionStart;
    if (input.value.length - selected + e.data.replace(/\D/g, '').length > max) showEntryError(input, tooLong(max));
  });
  input.addEventListener('input', () => {
    const digits = input.value.replace(/\D/g, '');
    if (digits !== input.value) input.value = digits;
    if (input.id === 'portNew') state.portChanged = true;
  });
}

function showEntryError(input, text) {
  const form = input.closest('dialog');
  const box = form && form.querySelector('.entry-error');
  if (box) box.textContent = text;
}

// The entries of a login dialog: refused when either is longer than 3 characters.
function loginEntries(userInput, passwordInput, errorBox) {
  errorBox.textContent = '';
  for (const input of [userInput, passwordInput]) {
    if (input.value.length > 3) {
      errorBox.textContent = tooLong(3);
      input.focus();
      return null;
    }
  }
  return { userId: userInput.value, password: passwordInput.value };
}

// ---- The UI log --------------------------------------------------------------------------

function applyLog(view) {
  const list = $('log');
  const atBottom = list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
  // Lines below `first` are gone from the server's list (cut or cleared).
  while (list.firstChild && Number(list.firstChild.dataset.seq) < view.first) list.removeChild(list.firstChild);
  let seq = view.next - view.lines.length;
  const add = document.createDocumentFragment();
  for (const text of view.lines) {
    if (seq >= state.logNext) {
      const row = document.createElement('div');
      row.dataset.seq = String(seq);
      row.textContent = text;
      add.appendChild(row);
    }
    seq += 1;
  }
  list.appendChild(add);
  state.logNext = Math.max(state.logNext, view.next);
  if (atBottom) list.scrollTop = list.scrollHeight;
}

function startLogStream() {
  if (state.events) state.events.close();
  const es = new EventSource(`/api/log/stream?from=${state.logNext}`);
  state.events = es;
  es.onmessage = (e) => {
    $('streamState').textContent = '';
    applyLog(JSON.parse(e.data));
  };
  es.onerror = () => {
    if (state.ended) { es.close(); return; }
    $('streamState').textContent = 'The live log is reconnecting...';
  };
}

$('clearButton').addEventListener('click', async () => {
  const r = await post('/api/log/clear');
  if (r.status !== 200) messageBox(r.body.error || 'The log could not be cleared.');
});

// ---- The at-a-glance view ----------------------------------------------------------------

function setText(id, text, cls) {
  const el = $(id);
  el.textContent = text;
  if (cls !== undefined) el.className = cls;
}

function showStatus(s) {
  document.title = s.title;
  $('title').textContent = s.title;
  $('csPort').value = String(s.csPort);
  $('aboutTitle').textContent = s.aboutTitle;
  $('aboutText').textContent = s.about;
  const l = s.link;
  setText('linkUp', l.up ? 'Up' : 'Down', l.up ? 'up' : 'down');
  setText('linkNumbered', l.numbered ? 'Yes' : 'No');
  setText('linkRate', l.recordsPerSecond.toFixed(1));
  setText('linkHeartbeat', l.lastHeartbeat ? `${l.lastHeartbeat.slice(11)} (${l.lastHeartbeatAgeSeconds} s ago)` : 'none yet');
  setText('linkAcks', String(l.acksPending));
  setText('queueDepth', String(s.queue.depth));
  setText('queueDrain', s.queue.lastDrain || 'none yet');
  setText('queueDrainRecords', String(s.queue.lastDrainRecords));
  setText('wallboardPort', String(s.wallboardPort));
  setText('serverNow', s.now);
  state.wallboardPort = s.wallboardPort;
}

const GROUP_COLUMNS = [
  'number', 'name', 'staffed', 'agentsSignedIn', 'agentsAvailable', 'agentsBusy', 'agentsOutbound',
  'agentsWrapUpOrInbound', 'callsQueued', 'waitingOverAlarm', 'callsIncoming', 'callsOutgoing', 'inCallQuarter',
  'abandonedQuarter', 'lateQuarter', 'oldestCallWaitSeconds', 'oldestCallLineName', 'linesTotal',
];

function showGroups(view) {
  const body = $('groups').tBodies[0];
  const rows = document.createDocumentFragment();
  for (const g of view.groups) {
    const tr = document.createElement('tr');
    tr.dataset.group = String(g.number);
    if (g.number === 0) tr.className = 'system';
    for (const key of GROUP_COLUMNS) {
      const td = document.createElement('td');
      td.dataset.field = key;
      td.textContent = String(g[key]);
      if (key === 'name' || key === 'oldestCallLineName') td.className = 'name';
      if (key === 'waitingOverAlarm' && g[key] > 0) td.className = 'alarm';
      tr.appendChild(td);
    }
    rows.appendChild(tr);
  }
  body.replaceChildren(rows);
}

// A wallboard as it shows now: its rows with their colours, blinking where the board blinks.
function showWallboards(view) {
  const box = $('wallboards');
  if (!view.boards || view.boards.length === 0) {
    box.replaceChildren(Object.assign(document.createElement('p'), { className: 'none', textContent: 'No wallboard is configured.' }));
    return;
  }
  const out = document.createDocumentFragment();
  for (const b of view.boards) {
    const card = document.createElement('div');
    card.className = 'board';
    card.dataset.board = String(b.board);
    const head = document.createElement('div');
    head.className = 'board-head';
    const name = document.createElement('strong');
    name.textContent = `Board ${b.board}`;
    const where = document.createElement('span');
    where.textContent = `${b.address} - ${b.kind}, ${b.group === 0 ? 'whole centre' : `group ${b.group} ${b.groupName}`}`;
    head.append(name, where);
    const screen = document.createElement('div');
    screen.className = 'board-screen';
    b.rows.forEach((row, i) => {
      const line = document.createElement('div');
      line.className = 'board-row';
      line.dataset.row = String(i);
      line.dataset.text = row.text;
      line.dataset.colours = row.colours;
      if (i === 0 && b.scrolling) {
        // The message runs through row 1 from right to left.
        const lane = document.createElement('div');
        lane.className = 'scroll-lane';
        const span = document.createElement('span');
        span.textContent = b.scrolling;
        span.className = `scroll c-${row.parts[0] ? row.parts[0].colour : 'red'}`;
        span.style.animationDuration = `${Math.max(4, (b.scrolling.length + row.text.length) / 2)}s`;
        lane.appendChild(span);
        line.appendChild(lane);
      } else {
        for (const part of row.parts) {
          const span = document.createElement('span');
          span.textContent = part.text;
          span.className = `c-${part.colour}${part.blink ? ' blink' : ''}`;
          line.appendChild(span);
        }
      }
      screen.appendChild(line);
    });
    const foot = document.createElement('div');
    foot.className = 'board-foot';
    const pairs = [['Title', b.title], ['Showing', b.pending ? `${b.showing} (${b.pending} waiting)` : b.showing],
      ['Handshake', b.handshake], ['Last send', b.lastSend]];
    for (const [k, v] of pairs) {
      const dt = document.createElement('span');
      dt.textContent = k;
      const dd = document.createElement('span');
      dd.textContent = v || '-';
      dd.dataset.field = k;
      if (k === 'Last send') dd.className = b.lastSendOk ? 'good' : 'bad';
      if (k === 'Handshake') dd.className = b.handshakeState === 1 ? 'good' : b.handshakeState === -1 ? 'bad' : '';
      foot.append(dt, dd);
    }
    card.append(head, screen, foot);
    out.appendChild(card);
  }
  box.replaceChildren(out);
}

async function refresh() {
  if (state.ended) return;
  try {
    const [status, groups, boards] = await Promise.all([
      getJson('/api/status'), getJson('/api/groups'), getJson('/api/wallboards'),
    ]);
    if (status.status === 401) { askConsoleLogin(); return; }
    if (status.status === 200) showStatus(status.body);
    if (groups.status === 200) showGroups(groups.body);
    if (boards.status === 200) showWallboards(boards.body);
  } catch (e) {
    // The server is gone or restarting: the next tick tries again.
  }
}

// ---- About and the IP wallboard port -----------------------------------------------------

$('aboutButton').addEventListener('click', () => { $('about').showModal(); $('aboutOk').focus(); });
$('aboutOk').addEventListener('click', () => $('about').close());

$('portButton').addEventListener('click', () => {
  $('portCurrent').value = String(state.wallboardPort ?? '');
  $('portNew').value = '';
  state.portChanged = false;
  $('portDialog').showModal();
  $('portNew').focus();
});
$('portCancel').addEventListener('click', () => $('portDialog').close());
$('portDialog').querySelector('form').addEventListener('submit', async (e) => {
  e.preventDefault();
  if (!state.portChanged) { $('portDialog').close(); return; }
  const r = await post('/api/wallboard-port', { port: $('portNew').value });
  $('portDialog').close();
  if (r.status !== 200) { messageBox(r.body.error || 'The port could not be changed.'); return; }
  state.wallboardPort = r.body.port;
  setText('wallboardPort', String(r.body.port));
});

// ---- The exit path -----------------------------------------------------------------------

function openExitLogin() {
  if (state.ended || document.querySelector('dialog[open]')) return;
  $('exitUser').value = '';
  $('exitPassword').value = '';
  $('exitEntryError').textContent = '';
  $('exitLogin').showModal();
  $('exitUser').focus();
}
$('exitButton').addEventListener('click', openExitLogin);
$('exitLoginCancel').addEventListener('click', () => $('exitLogin').close());

$('exitLogin').querySelector('form').addEventListener('submit', async (e) => {
  e.preventDefault();
  const entries = loginEntries($('exitUser'), $('exitPassword'), $('exitEntryError'));
  if (!entries) return;
  const r = await post('/api/exit/login', entries);
  if (r.status === 400) { $('exitEntryError').textContent = r.body.error; return; }
  $('exitLogin').close();
  if (r.status !== 200) { await messageBox(r.body.error || 'The login failed.'); return; }
  state.exitTicket = r.body.ticket;
  $('warningText').textContent = r.body.warning;
  $('warning').showModal();
  $('warningOk').focus();
});

$('warningCancel').addEventListener('click', async () => {
  $('warning').close();
  await post('/api/exit/cancel', { ticket: state.exitTicket });
  state.exitTicket = '';
});
$('warning').addEventListener('cancel', (e) => { e.preventDefault(); $('warningCancel').click(); });

$('warningOk').addEventListener('click', async () => {
  $('warning').close();
  const r = await post('/api/exit/confirm', { ticket: state.exitTicket });
  state.exitTicket = '';
  if (r.status !== 200) { await messageBox(r.body.error || 'The server could not be stopped.'); return; }
  if (r.body.stage === 'ended') { showEnded(); return; }
  openLoggingOut();
});

// The logging-out box: OK stays disabled until the server has seen the agents logged out.
function openLoggingOut() {
  const ok = $('loggingOutOk');
  ok.disabled = true;
  $('logoutStatus').textContent = 'Please wait...';
  $('loggingOut').showModal();
  const tick = async () => {
    const r = await getJson('/api/exit').catch(() => null);
    if (r && r.status === 200 && r.body.agentsLoggedOut) {
      ok.disabled = false;
      $('logoutStatus').textContent = r.body.statusText;
      ok.focus();
      return;
    }
    if (r && r.status === 200 && r.body.stage === 'ended') { showEnded(); return; }
    state.logoutTimer = setTimeout(tick, 200);
  };
  state.logoutTimer = setTimeout(tick, 200);
}

async function finishExit() {
  clearTimeout(state.logoutTimer);
  $('loggingOut').close();
  await post('/api/exit/finish').catch(() => null);
  showEnded();
}
$('loggingOutOk').addEventListener('click', finishExit);
// Escape closes the box even while the agents are being logged out.
$('loggingOut').addEventListener('cancel', (e) => { e.preventDefault(); finishExit(); });

function showEnded() {
  state.ended = true;
  if (state.events) state.events.close();
  for (const d of document.querySelectorAll('dialog[open]')) d.close();
  $('ended').hidden = false;
}

// In the main window Enter does nothing and Escape starts the exit path.
document.addEventListener('keydown', (e) => {
  if (document.querySelector('dialog[open]')) return;
  if (e.key === 'Escape') { e.preventDefault(); openExitLogin(); }
  if (e.key === 'Enter' && e.target.tagName !== 'BUTTON') e.preventDefault();
});

// ---- Start: the session, then the log stream and the figures -----------------------------

function askConsoleLogin() {
  if ($('consoleLogin').open) return;
  $('consoleUser').value = '';
  $('consolePassword').value = '';
  $('consoleLogin').showModal();
  $('consoleUser').focus();
}
$('consoleLogin').addEventListener('cancel', (e) => e.preventDefault());
$('consoleLogin').querySelector('form').addEventListener('submit', async (e) => {
  e.preventDefault();
  const entries = loginEntries($('consoleUser'), $('consolePassword'), $('consoleEntryError'));
  if (!entries) return;
  const r = await post('/api/login', entries);
  if (r.status !== 200) { $('consoleEntryError').textContent = r.body.error || 'The login failed.'; return; }
  state.token = r.body.token;
  $('consoleLogin').close();
  run();
});

let running = false;
function run() {
  startLogStream();
  refresh();
  if (!running) {
    running = true;
    setInterval(refresh, 1000);
  }
}

async function start() {
  const s = await getJson('/api/session');
  if (s.status !== 200) { $('streamState').textContent = s.body.error || 'The console cannot be reached.'; return; }
  document.title = s.body.title;
  state.token = s.body.token;
  if (s.body.loginRequired && !s.body.loggedIn) { askConsoleLogin(); return; }
  run();
}

start();
