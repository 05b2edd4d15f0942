// A browser killed outright keeps what the game saved. Chromium headless, or Firefox ESR
// (under a display: it draws WebGL only with one), on one user-data folder: the page writes a value into a test profile (?profile=kill&set=star=N), waits
// until the browser's storage has committed it (Module.varnelloStorage.saved()), and the
// whole browser process is killed with SIGKILL at once; a browser started again on the
// same folder must find the value. Also: a link's ?set never reaches the player's own
// profile, and a test profile stays apart from it.
//
//   node kill_test.js [BUILD_DIR] [ROUNDS] [chromium|firefox]
//
// KILL_TEST_NO_INDEXEDDB=1 hides IndexedDB from the page, which then keeps the profile in
// localStorage only, as the game did before: the kills then lose values.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const {sendFile, requestPath} = require('./static_files');

const buildDir = path.resolve(process.argv[2] || path.join(__dirname, '../../build-web'));
const ROUNDS = Number(process.argv[3] || 5);
const KIND = process.argv[4] || 'chromium';
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

function serve(dir) {
  const server = http.createServer((req, res) => sendFile(dir, requestPath(req), res));
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function launch(userDataDir) {
  if (KIND === 'firefox') {
    if (!process.env.DISPLAY) throw new Error('Firefox draws WebGL only with a display (DISPLAY)');
    return puppeteer.launch({browser: 'firefox', executablePath: FIREFOX, headless: false,
                             userDataDir});
  }
  return puppeteer.launch({
    executablePath: CHROMIUM, headless: true, userDataDir,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader']});
}

async function profileOf(page) {
  const d = JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module._varnello_dump())));
  return d.profile || {};
}

// Opens the page with `query` and waits for the game's first frame and start-up's writes.
async function open(browser, url, query, lines) {
  const page = await browser.newPage();
  if (process.env.KILL_TEST_NO_INDEXEDDB)
    await page.evaluateOnNewDocument(() => { delete window.indexedDB; window.indexedDB = undefined; });
  page.on('console', (m) => lines && lines.push(m.text()));
  page.on('pageerror', (e) => failures.push(`page error: ${e.message}`));
  await page.goto(url + query);
  await page.waitForFunction('window.varnelloStarted', {timeout: 60000});
  const end = Date.now() + 20000;
  while (Date.now() < end && (await profileOf(page)).mixpanel_cohort !== -1) await sleep(100);
  return page;
}

function descendants(pid) {
  const out = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) out.push(Number(d));
    } catch (e) {
      // gone meanwhile
    }
  }
  return out.concat(...out.map(descendants));
}

// Kills the browser's main process outright, as a phone's system does, and waits for it
// and the processes it started (Firefox's content processes notice it gone and end).
async function killOutright(browser) {
  const proc = browser.process();
  const children = descendants(proc.pid);
  const gone = new Promise((resolve) => proc.once('exit', resolve));
  proc.kill('SIGKILL');
  await gone;
  const end = Date.now() + 10000;
  while (Date.now() < end && children.some((pid) => fs.existsSync(`/proc/${pid}`))) await sleep(100);
}

async function main() {
  const server = await serve(buildDir);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnello-kill-'));
  try {
    let kept = 0;
    for (let round = 1; round <= ROUNDS; ++round) {
      const value = 1000 + round;
      let browser = await launch(userDataDir);
      const page = await open(browser, url, `?profile=kill&set=star=${value}`);
      const written = (await profileOf(page)).star;
      const failed = await page.evaluate(() => Module.varnelloStorage.saved());
      await killOutright(browser);
      browser = await launch(userDataDir);
      const again = await open(browser, url, '?profile=kill');
      const found = (await profileOf(again)).star;
      await browser.close();
      const ok = written === value && failed === null && found === value;
      if (ok) ++kept;
      console.log(`     round ${round}: wrote ${written}, committed (${failed || 'ok'}), ` +
                  `found ${found} after the kill`);
    }
    check(kept === ROUNDS, `${kept} of ${ROUNDS} committed values survived a killed browser`);

    // A link cannot change the player's own profile; a test profile stays apart from it.
    const browser = await launch(userDataDir);
    const lines = [];
    const page = await open(browser, url, '?set=star=99999&set=best=99999', lines);
    const own = await profileOf(page);
    check((own.star || 0) !== 99999 && (own.best || 0) !== 99999,
          `?set without a test profile leaves the player's profile alone (star ${own.star || 0})`);
    check(lines.some((l) => l.includes('act only on a test profile')), 'and says so');
    const test = await profileOf(await open(browser, url, '?profile=kill'));
    check(test.star === 1000 + ROUNDS, `the test profile keeps its own value (${test.star})`);
    await browser.close();
  } finally {
    server.close();
    fs.rmSync(userDataDir, {recursive: true, force: true});
  }
  if (failures.length) {
    console.log(`kill test: ${failures.length} failure(s) in ${KIND}`);
    process.exit(1);
  }
  console.log(`kill test: all passed in ${KIND}`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
