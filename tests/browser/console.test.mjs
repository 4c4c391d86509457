// Browser tests of the operator console: the real moxserver (with ccsim as its CC) and the page in
// Debian's chromium, driven by playwright-core. Each test saves a screenshot in SCREENSHOT_DIR.
//
//   MOXSERVER_BIN, MOXCTL_BIN, CCSIM_BIN, WBSIM_BIN  the programs under test
//   SCREENSHOT_DIR                        where the screenshots go (the build directory)
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

const bins = {
  moxserver: process.env.MOXSERVER_BIN,
  moxctl: process.env.MOXCTL_BIN,
  ccsim: process.env.CCSIM_BIN,
  wbsim: process.env.WBSIM_BIN,
};
for (const [name, file] of Object.entries(bins)) assert.ok(file && fs.existsSync(file), `${name} not found: set ${name.toUpperCase()}_BIN`);
const screenshots = process.env.SCREENSHOT_DIR || path.join(os.tmpdir(), 'moxserver-screenshots');
fs.mkdirSync(screenshots, { recursive: true });

// Debian's chromium, found on PATH; Playwright downloads no browser.
function findChromium() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error('chromium is not on PATH (scripts/deps.sh installs it)');
}

const browser = await chromium.launch({ executablePath: findChromium(), args: ['--no-sandbox'] });
after(() => browser.close());

// Waits until `fn` gives a true value, polling; for what another process does.
async function until(fn, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A server in a directory of its own with the demonstration configuration, every port picked by
// the system.
async function startServer(files = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mox-console-'));
  execFileSync(bins.moxctl, ['config', 'init', '--dir', dir, '--demo'], { stdio: 'ignore' });
  fs.writeFileSync(path.join(dir, 'moxserver.ini'), '[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\n');
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), text);
  const child = spawn(bins.moxserver, [], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { out += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal ? 128 : code)));
  const consolePort = await until(() => (out.match(/Operator console: http:\/\/127\.0\.0\.1:(\d+)\//) || [])[1], 'the console');
  const csPort = await until(() => (out.match(/Port Number: (\d+)/) || [])[1], 'the link port');
  const children = [];
  return {
    dir,
    url: `http://127.0.0.1:${consolePort}/`,
    csPort,
    output: () => out,
    exited,
    running: () => child.exitCode === null && child.signalCode === null,
    ccsim(script) {
      fs.writeFileSync(path.join(dir, 'cc.script'), script);
      const cc = spawn(bins.ccsim, ['--port', csPort, '--heartbeat', '1', 'script', 'cc.script'], { cwd: dir, stdio: 'ignore' });
      children.push(cc);
      return cc;
    },
    async stop() {
      for (const c of children) if (c.exitCode === null) c.kill('SIGINT');
      if (this.running()) child.kill('SIGTERM');
      await exited;
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

async function openConsole(server) {
  const page = await browser.newPage({ viewport: { width: 1500, height: 900 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(server.url);
  await page.locator('#log div').first().waitFor();
  return { page, errors };
}

test('the UI log streams into the page without a reload, and the IP wallboard port dialog changes the port', async () => {
  const server = await startServer();
  try {
    const { page, errors } = await openConsole(server);
    let navigations = 0;
    page.on('framenavigated', () => { navigations += 1; });

    assert.equal(await page.title(), 'Ardenvale Tallyline Report Database Server');
    await page.locator('#log', { hasText: 'IP Wallboard Port: 3500' }).waitFor();
    await until(async () => (await page.inputValue('#csPort')) === server.csPort, 'the Port Number box');

    // A CC connects: its lines reach the open page by themselves.
    server.ccsim('signin\nwait-acks 5000\ndelay 30000\n');
    await page.locator('#log div', { hasText: 'Connection Established.' }).waitFor();
    await page.locator('#log div', { hasText: 'SIGNIN_AGENT' }).first().waitFor();
    await page.locator('#linkUp', { hasText: 'Up' }).waitFor();
    await page.locator('#groups tr[data-group="0"] td[data-field="agentsSignedIn"]', { hasText: '30' }).waitFor();

    // The port dialog: Apply without a change, then 0, change nothing; 4123 is written and logged.
    await page.click('#portButton');
    assert.equal(await page.inputValue('#portCurrent'), '3500');
    await page.click('#portApply');
    await page.click('#portButton');
    await page.fill('#portNew', '0');
    await page.click('#portApply');
    assert.equal(fs.existsSync(path.join(server.dir, 'moxport.dat')), false);
    await page.click('#portButton');
    await page.locator('#portNew').pressSequentially('41x23');
    assert.equal(await page.inputValue('#portNew'), '4123');
    await page.click('#portApply');
    await page.locator('#log div', { hasText: 'IP Wallboard Port: 4123' }).waitFor();
    assert.equal(fs.readFileSync(path.join(server.dir, 'moxport.dat'), 'utf8'), '4123');
    await page.locator('#wallboardPort', { hasText: '4123' }).waitFor();

    // About shows the version text.
    await page.click('#aboutButton');
    assert.equal(await page.textContent('#aboutText'), 'MOXServer Version 2.5 (2.5.060)');
    await page.click('#aboutOk');

    // Clear Log empties the list, and new lines come after it.
    await page.click('#clearButton');
    await until(async () => (await page.locator('#log div', { hasText: 'Connection Established.' }).count()) === 0, 'the cleared list');
    await page.click('#portButton');
    await page.fill('#portNew', '4124');
    await page.click('#portApply');
    await page.locator('#log div', { hasText: 'IP Wallboard Port: 4124' }).waitFor();
    assert.equal(navigations, 0, 'the page was never reloaded');
    assert.deepEqual(errors, []);
    await page.screenshot({ path: path.join(screenshots, 'console-running.png') });
    await page.close();
  } finally {
    await server.stop();
  }
});

test('the exit path: login rules, the warning, and the logging-out box whose OK waits for the agents', async () => {
  const server = await startServer();
  try {
    const cc = server.ccsim('signin\nwait-acks 5000\ndelay 30000\n');
    const { page, errors } = await openConsole(server);
    await page.locator('#groups tr[data-group="0"] td[data-field="agentsSignedIn"]', { hasText: '30' }).waitFor();

    // A fourth character cannot be entered; a user type without the right is refused.
    await page.click('#exitButton');
    await page.locator('#exitUser').pressSequentially('9031');
    assert.equal(await page.inputValue('#exitUser'), '903');
    assert.equal(await page.textContent('#exitEntryError'), 'Please enter no more than 3 characters.');
    await page.fill('#exitPassword', '321');
    await page.click('#exitLoginOk');
    await page.locator('#messageText', { hasText: 'Invalid User ID or Password entered or you do not have the permission to exit.' }).waitFor();
    await page.click('#messageOk');

    // The warning's Cancel keeps the server running.
    await page.keyboard.press('Escape');   // Escape in the main window starts the exit path
    await page.locator('#exitLogin').waitFor();
    await page.fill('#exitUser', '901');
    await page.fill('#exitPassword', '456');
    await page.click('#exitLoginOk');
    await page.locator('#warningText', { hasText: 'Warning. Closing the MOX Server will result in a loss of data from the Call Center. Continue?' }).waitFor();
    await page.click('#warningCancel');
    await page.locator('#warning').waitFor({ state: 'hidden' });
    const state = await page.evaluate(async () => (await fetch('/api/exit')).json());
    assert.equal(state.stage, 'running');
    assert.ok(server.running());

    // The state the logging-out box polls is held back until the test has seen the box with its
    // OK disabled; then it flows, and OK comes on once the server has seen the agents out.
    let release;
    const gate = new Promise((r) => { release = r; });
    await page.route('**/api/exit', async (route) => { await gate; await route.continue(); });
    await page.click('#exitButton');
    await page.fill('#exitUser', '900');
    await page.fill('#exitPassword', '123');
    await page.click('#exitLoginOk');
    await page.click('#warningOk');
    await page.locator('#loggingOut').waitFor();
    assert.equal(await page.textContent('#logoutStatus'), 'Please wait...');
    assert.equal(await page.isDisabled('#loggingOutOk'), true);
    await page.screenshot({ path: path.join(screenshots, 'console-logging-out-wait.png') });
    release();
    await page.locator('#logoutStatus', { hasText: 'All Agents Logged out.' }).waitFor();
    assert.equal(await page.isEnabled('#loggingOutOk'), true);
    assert.ok(server.running(), 'the server waits for the operator to close the box');
    await page.screenshot({ path: path.join(screenshots, 'console-logging-out.png') });

    await page.click('#loggingOutOk');
    await page.locator('#ended').waitFor();
    assert.equal(await server.exited, 0);
    const log = fs.readFileSync(path.join(server.dir, 'mox.log'), 'utf8').trimEnd().split('\n');
    assert.match(log[log.length - 1], /> MOXServer shutting down$/);
    assert.deepEqual(errors, []);
    await page.screenshot({ path: path.join(screenshots, 'console-ended.png') });
    await page.close();
    await new Promise((r) => (cc.exitCode !== null ? r() : cc.on('exit', r)));
  } finally {
    await server.stop();
  }
});

test('a wallboard is drawn as the simulated board shows it', async () => {
  // Board 1 of the demonstration, a two-line board of Sales on 127.0.0.11, played by wbsim on a
  // port the system picks; the server is told that port in moxport.dat.
  const board = spawn(bins.wbsim, ['--address', '127.0.0.11', '--port', '0', '--lines', '2', '--json'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let lines = '';
  board.stdout.on('data', (d) => { lines += d; });
  const events = () => lines.split('\n').filter((l) => l.trim()).map((l) => JSON.parse(l));
  const port = await until(() => (events().find((e) => e.kind === 'listening') || {}).port, 'wbsim listening');
  const server = await startServer({ 'moxport.dat': String(port) });
  try {
    server.ccsim('signin\nwait-acks 5000\ndelay 30000\n');
    const { page, errors } = await openConsole(server);
    const card = page.locator('.board[data-board="1"]');
    await card.waitFor();
    // The page and the board agree on every row and its colours, once the figures are up.
    await until(async () => {
      const shown = events().filter((e) => e.kind === 'display' && e.valid);
      if (shown.length === 0) return false;
      const last = shown[shown.length - 1];
      if (last.rows.every((r) => r.trim() === '')) return false;
      const rows = await card.locator('.board-row').evaluateAll((els) => els.map((e) => [e.dataset.text, e.dataset.colours]));
      return JSON.stringify(rows) === JSON.stringify(last.rows.map((r, i) => [r, last.colours[i]]));
    }, 'the board as wbsim shows it');
    await card.locator('[data-field="Last send"]', { hasText: 'sent' }).waitFor();
    assert.match(await card.locator('.board-head').textContent(), /127\.0\.0\.11 - two-line, group 1 Sales/);
    assert.deepEqual(errors, []);
    await page.screenshot({ path: path.join(screenshots, 'console-wallboards.png') });
    await page.close();
  } finally {
    await server.stop();
    board.kill('SIGTERM');
  }
});

// The rows of a query on a report file, read with the sqlite3 shell as any reader would.
function fileRows(file, sql) {
  const out = execFileSync('sqlite3', ['-json', file, sql], { encoding: 'utf8' }).trim();
  return out ? JSON.parse(out) : [];
}

// The cells of a report table in the page, one array per row.
async function tableCells(page, view) {
  return page.locator(`.report[data-view="${view}"] table tbody tr:not(.empty)`).evaluateAll(
    (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
}

test('the report pages show the figures of the report files, as tables, charts and CSV', async () => {
  const server = await startServer();
  try {
    // Short calls and impatient callers, twice as many calls as the 30 agents can take: answered
    // and abandoned calls in several groups however late a loaded machine runs ccsim's timers.
    const cc = spawn(bins.ccsim, ['--port', server.csPort, '--heartbeat', '1', 'generate', '--duration', '6', '--call-rate', '1200',
      '--talk', '2', '--wrap', '1', '--ring', '1', '--patience', '3'], { cwd: server.dir, stdio: 'ignore' });
    assert.equal(await new Promise((r) => cc.on('exit', r)), 0, 'ccsim saw every record acknowledged');
    const page = await browser.newPage({ viewport: { width: 1500, height: 1000 }, acceptDownloads: true });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url);
    // Every record drained into the files: the queue is empty and, by the server's clock, no
    // drain has taken a record for two seconds (the sign-outs at ccsim's end included).
    await until(async () => {
      const s = await page.evaluate(async () => (await fetch('/api/status')).json());
      return s.queue.depth === 0 && s.queue.lastDrain !== null && Date.parse(s.now) - Date.parse(s.queue.lastDrain) >= 2000;
    }, 'the drain');

    // The button opens another page: its figures are waited for once it has loaded (before,
    // the old page or none at all may still be there).
    await Promise.all([page.waitForURL(/reports\.html/), page.click('#reportsLink')]);
    await page.waitForFunction(() => document.body.dataset.loaded === '1');
    const day = await page.inputValue('#day');
    const [y, m] = day.split('-');
    const daily = path.join(server.dir, 'stats', y, m, `D${m}${y.slice(2)}.MDB`);
    const from = `${day} 00:00:00`;

    // The day per group: every group's figures as the file has them, in the table and the chart.
    const groups = fileRows(daily, `SELECT groupNumber AS g, SUM(inCall) AS offered, SUM(noCallAnswer) AS answered,
      SUM(noAbandonCall) AS abandoned FROM [Summary Report] WHERE datetime >= '${from}' GROUP BY groupNumber ORDER BY groupNumber`);
    assert.ok(groups.length >= 2, 'traffic in several groups');
    assert.ok(groups.some((g) => g.abandoned > 0), 'some calls abandoned');
    const shown = await tableCells(page, 'groups');
    assert.deepEqual(shown.map((r) => [Number(r[0]), Number(r[2]), Number(r[3]), Number(r[5])]),
      groups.map((g) => [g.g, g.offered, g.answered, g.abandoned]));
    for (const g of groups) {
      const bar = page.locator(`[data-chart="groups"] rect.bar[data-series="offered"][data-x^="${g.g} "]`);
      assert.equal(await bar.getAttribute('data-value'), String(g.offered));
    }
    // The half hours: one row per group and half hour of the file.
    const halves = fileRows(daily, `SELECT count(*) AS n, SUM(inCall) AS offered FROM [Summary Report] WHERE datetime >= '${from}'`)[0];
    const halfRows = await tableCells(page, 'halfhours');
    assert.equal(halfRows.length, halves.n);
    assert.equal(halfRows.reduce((s, r) => s + Number(r[3]), 0), halves.offered);
    assert.equal(await page.locator('[data-chart="halfhours"] rect.bar').count(), 48 * 3);
    // The week so far holds today.
    const weekOffered = (await tableCells(page, 'weekgroups')).reduce((s, r) => s + Number(r[2]), 0);
    assert.equal(weekOffered, halves.offered);
    // The agents of the day and the abandoned callers.
    const agents = fileRows(daily, `SELECT count(*) AS n, SUM(noCallAnswer) AS answered FROM [Agent Report] WHERE datetime = '${from}'`)[0];
    const agentRows = await tableCells(page, 'agents');
    assert.equal(agentRows.length, agents.n);
    assert.equal(agentRows.reduce((s, r) => s + Number(r[5]), 0), agents.answered);
    const callers = fileRows(path.join(server.dir, 'ACD_Abn.mdb'), 'SELECT phone FROM [Abandon Report] ORDER BY datetime DESC, groupNumber');
    assert.ok(callers.length > 0);
    assert.deepEqual((await tableCells(page, 'abandoned')).map((r) => r[2]), callers.map((c) => c.phone));

    // Each table downloads as CSV: the header and the rows the page shows.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('.report[data-view="groups"] a.csv')]);
    assert.equal(download.suggestedFilename(), `moxserver-groups-${day}.csv`);
    const downloaded = fs.readFileSync(await download.path(), 'latin1');
    // moxctl prints the same table from the command line, byte for byte.
    assert.equal(execFileSync(bins.moxctl, ['report', 'view', 'groups', '--date', day, '--dir', server.dir, '--csv'], { encoding: 'latin1' }),
      downloaded);
    const csv = downloaded.split('\n');
    assert.equal(csv[0], 'Group,Name,Offered,Answered,"Answered late",Abandoned,"Service level %"');
    assert.deepEqual(csv.slice(1, -1).map((l) => l.split(',').slice(0, 4)), shown.map((r) => r.slice(0, 4)));

    for (const view of ['halfhours', 'groups', 'week', 'weekgroups', 'agents', 'abandoned'])
      await page.locator(`.report[data-view="${view}"]`).screenshot({ path: path.join(screenshots, `reports-${view}.png`) });
    await page.screenshot({ path: path.join(screenshots, 'reports.png'), fullPage: true });

    // One group: only its rows.
    const one = groups[0].g;
    await page.selectOption('#group', String(one));
    await page.click('#show');
    await until(async () => {
      const only = await tableCells(page, 'halfhours');
      return only.length > 0 && only.every((r) => Number(r[1]) === one);
    }, 'the rows of one group');
    // A day without a file says so.
    await page.fill('#day', '2001-01-01');
    await page.click('#show');
    await page.locator('.report[data-view="groups"] .notes', { hasText: /There is no report file .*D0101\.MDB yet\./ }).waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    await server.stop();
  }
});

test('a console that asks for a login shows the reports only after it', async () => {
  const server = await startServer({ 'moxserver.ini': '[Settings]\nCS Port=0\nMOX Port=0\nConsole Port=0\nConsole Login=1\n' });
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    await page.goto(`${server.url}reports.html`);
    await page.waitForFunction(() => document.body.dataset.loaded === '1');
    assert.equal(await page.isVisible('#loginNeeded'), true);
    assert.equal(await page.locator('.report table tbody tr').count(), 0);
    await page.goto(server.url);
    await page.locator('#consoleLogin').waitFor();
    await page.fill('#consoleUser', '901');
    await page.fill('#consolePassword', '456');
    await page.click('#consoleLoginOk');
    await page.locator('#log div').first().waitFor();
    await page.goto(`${server.url}reports.html`);
    await page.waitForFunction(() => document.body.dataset.loaded === '1');
    assert.equal(await page.isVisible('#loginNeeded'), false);
    await page.locator('.report[data-view="groups"] table tbody tr').first().waitFor();
    await page.close();
  } finally {
    await server.stop();
  }
});
