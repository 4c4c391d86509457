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
