// The web build played in Debian's chromium, headless, as a phone: a 390 x 844 viewport at
// device scale 3 with touch. Every touch is a real one (Input.dispatchTouchEvent); the
// page's state is read through the host's dump (the same JSON as the desktop's --dump).
//
//   node browser_test.js [BUILD_DIR] [ARTIFACT_DIR]
//
// Loads the page and waits for the home screen; plays a run until game over, sending the
// page to the background once in the middle and checking that the run froze there; reloads
// and checks that the best score and the stars survived. Screenshots of the home screen, a
// run in play and game over go to ARTIFACT_DIR; timings to ARTIFACT_DIR/timings.json. Any
// error in the console fails the test.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');

const buildDir = path.resolve(process.argv[2] || path.join(__dirname, '../../build-web'));
const artifacts = path.resolve(process.argv[3] || path.join(buildDir, 'test-artifacts'));
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const RUN_LIMIT_MS = 240000;
const AIM_MS = 12000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const failures = [];
const consoleErrors = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

// --- a static server for the build folder ---------------------------------------------
const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream', '.json': 'application/json'};
function serve(dir) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (name === '/favicon.ico') {  // asked for by pages without the game's own icon link
      res.writeHead(204);
      res.end();
      return;
    }
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                        'Cache-Control': 'no-store'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// --- reading the page ---------------------------------------------------------------------
async function dump(page) {
  return JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module._varnello_dump())));
}

function* nodes(n) {
  yield n;
  for (const c of n.children || []) yield* nodes(c);
}

function findClass(d, cls) {
  for (const n of nodes(d.scene)) if (n.class === cls) return n;
  return null;
}

// The scene point (design units) in CSS pixels of the page.
async function pagePoint(page, p) {
  return JSON.parse(await page.evaluate(
      (x, y) => Module.UTF8ToString(Module._varnello_page_point(x, y)), p[0], p[1]));
}

// The game layer's cannon base (tag 10), its cannon (angle) and the lowest block shown.
function field(d) {
  const layer = findClass(d, 'PhyGameLayer');
  if (!layer) return null;
  const out = {layer, base: null, angle: 0, lowest: null};
  const top = d.visible.origin[1] + d.visible.size[1];
  for (const n of nodes(layer)) {
    if (n.tag === 10 && n.frame === 'circle.png' && !out.base) {
      out.base = n.world;
      const cannon = (n.children || []).find((c) => c.frame === 'square_half.png');
      if (cannon) out.angle = cannon.rotation;
    }
  }
  if (!out.base) return null;
  for (const n of nodes(layer)) {
    if (n.tag < 100 || n.tag > 999999 || !n.visible || !n.body || n.opacity === 0) continue;
    const [x, y] = n.world;
    if (y > top || y <= out.base[1]) continue;
    if (!out.lowest || y < out.lowest[1]) out.lowest = [x, y];
  }
  return out;
}

const isHome = (d) => {
  const f = field(d);
  return f && !findClass(d, 'UpgradeLayer') && f.layer.visible;
};
const isOver = (d) => !!findClass(d, 'UpgradeLayer');

async function waitFor(page, test, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const d = await dump(page);
    if (test(d)) return d;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(200);
  }
}

// --- touching the page --------------------------------------------------------------------
// The game measures finger angles from the launch point; a drag starts on the cannon's
// line and ends on the target's, 40 design units out.
const RADIUS = 40;
function pointAt(origin, deg) {
  const a = deg / 180 * 3.14;
  return [origin[0] + RADIUS * Math.sin(a), origin[1] + RADIUS * Math.cos(a)];
}
function angleTo(origin, p) {
  const dx = p[0] - origin[0], dy = p[1] - origin[1];
  if (dy === 0) return dx > 0 ? 90 : -90;
  return Math.atan(dx / dy) / 3.14 * 180;
}

async function touch(cdp, type, p) {
  await cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{x: p[0], y: p[1], id: 1}]});
}

async function drag(page, cdp, from, to, steps = 3) {
  const a = await pagePoint(page, from), b = await pagePoint(page, to);
  await touch(cdp, 'touchStart', a);
  await sleep(40);
  for (let i = 1; i <= steps; ++i) {
    const t = i / steps;
    await touch(cdp, 'touchMove', [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t]);
    await sleep(40);
  }
  await touch(cdp, 'touchEnd');
}

async function tap(page, cdp, p) {
  const a = await pagePoint(page, p);
  await touch(cdp, 'touchStart', a);
  await sleep(60);
  await touch(cdp, 'touchEnd');
}

// --- the steps ----------------------------------------------------------------------------
async function backgroundCheck(page) {
  const hide = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState',
                          {value: h ? 'hidden' : 'visible', configurable: true});
    Object.defineProperty(document, 'hidden', {value: h, configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await hide(true);
  const before = await dump(page);
  await sleep(2000);
  const during = await dump(page);
  check(during.frame === before.frame, `in the background no frame runs (frame ${before.frame} ` +
        `then ${during.frame})`);
  const blocksBefore = JSON.stringify(field(before).lowest);
  check(JSON.stringify(field(during).lowest) === blocksBefore, 'in the background the field stays');
  await hide(false);
  await sleep(500);
  const after = await dump(page);
  check(after.frame > during.frame, 'back in the foreground the frames run again');
  // The time away is not one huge step: the board has not jumped a row.
  const lb = field(before).lowest, la = field(after).lowest;
  if (lb && la) check(Math.abs(la[1] - lb[1]) < 20, 'the time away did not move the board on');
}

async function playRun(page, cdp, shots) {
  // The first drag on the field (close over the cannon, clear of the home screen's
  // buttons) starts the run.
  let d, f;
  const start = Date.now();
  let backgrounded = false, shotTaken = false, drags = 0;
  while (Date.now() - start < RUN_LIMIT_MS) {
    d = await dump(page);
    if (isOver(d)) return {d, drags};
    f = field(d);
    // Aimed drags for a while, then the finger rests: the board comes down and ends the run.
    if (f && Date.now() - start < AIM_MS) {
      const target = f.lowest ? angleTo(f.base, f.lowest) : (Math.random() * 80 - 40);
      const to = pointAt(f.base, Math.max(-72, Math.min(72, target)));
      await drag(page, cdp, pointAt(f.base, Math.max(-72, Math.min(72, f.angle))), to);
      ++drags;
    }
    const elapsed = Date.now() - start;
    if (!shotTaken && elapsed > 4000) {
      await page.screenshot({path: path.join(shots, 'run.png')});
      shotTaken = true;
    }
    if (!backgrounded && elapsed > 6000 && f && f.lowest) {
      await backgroundCheck(page);
      backgrounded = true;
    }
    await sleep(400);
  }
  throw new Error('the run did not end within the time limit');
}

// A phone: 390 x 844 CSS pixels at device scale 3, with touch.
const PHONE = {
  viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
  userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
             'Chrome/120.0 Mobile Safari/537.36'};

const TOUR_SCREENS = ['customize', 'daily', 'challenge'];
const TOUR_LIMIT_MS = 240000;

async function tour(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const visited = new Set();
  page.on('console', (m) => {
    if (m.type() === 'error') consoleErrors.push(m.text());
    const seen = /^autoplay: visited (\w+)/.exec(m.text());
    if (seen) {
      visited.add(seen[1]);
      console.log(`     ${m.text()}`);
    }
  });
  page.on('pageerror', (e) => consoleErrors.push(`page error: ${e.message}`));
  await page.emulate(PHONE);
  await page.goto(url + '?profile=tour&autoplay-tour&cohort=5&set=star=500&seed=3');
  const end = Date.now() + TOUR_LIMIT_MS;
  while (Date.now() < end && !TOUR_SCREENS.every((s) => visited.has(s))) await sleep(500);
  await page.screenshot({path: path.join(artifacts, 'tour.png')});
  await context.close();
  return visited;
}

// A damaged copy in the browser's storage: a profile that is no database and a leaderboard
// copy that does not even decode. The game starts afresh and both are kept aside.
async function damagedProfile(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(`page error: ${e.message}`));
  await page.emulate(PHONE);
  await page.goto(url + 'manifest.json');  // the page's origin, without the game running
  await page.evaluate(() => {
    localStorage.setItem('varnello:/profile/profile.sqlite', btoa('not a database '.repeat(300)));
    localStorage.setItem('varnello:/profile/profile.leaderboard.sqlite', '%% not base64 %%');
  });
  await page.goto(url);
  await page.waitForFunction('window.varnelloStarted', {timeout: 60000});
  await waitFor(page, isHome, 30000, 'the home screen with a damaged profile');
  const keys = await page.evaluate(() => Object.keys(localStorage));
  check(keys.some((k) => k.startsWith('varnello:/profile/profile.sqlite.broken-')),
        'a profile that is no database is kept aside and the game starts afresh');
  check(keys.includes('varnello:/profile/profile.leaderboard.sqlite.unreadable'),
        'a copy that does not decode is kept aside');
  check(keys.includes('varnello:/profile/profile.sqlite'), 'the fresh profile is stored');
  await context.close();
}

// On a computer the mouse is the finger: a drag from over the cannon starts a run, and the
// home screen's title fades out.
// The game's own output reaches the console through the page's Module.print and printErr:
// nothing on a normal start, the log with ?verbose (as --verbose on the desktop).
async function quietConsole(browser, url) {
  const gameLines = async (query) => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const lines = [];
    page.on('console', (m) => {
      if (m.type() === 'error') consoleErrors.push(m.text());
      if ((m.location().url || '').split('?')[0] === url) lines.push(m.text());
    });
    page.on('pageerror', (e) => consoleErrors.push(`page error: ${e.message}`));
    await page.emulate(PHONE);
    await page.goto(url + query);
    await page.waitForFunction('window.varnelloStarted', {timeout: 60000});
    await waitFor(page, isHome, 30000, `the home screen (${query || 'a normal start'})`);
    await sleep(1500);
    await context.close();
    return lines;
  };
  const quiet = await gameLines('');
  check(quiet.length === 0, `a normal start prints nothing${quiet.length ? ': ' + quiet[0] : ''}`);
  const verbose = await gameLines('?verbose');
  check(verbose.some((l) => l.startsWith('FRAME SIZE')), '?verbose prints the log');
}

async function mousePlays(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(`page error: ${e.message}`));
  await page.setViewport({width: 800, height: 700});
  await page.goto(url);
  await page.waitForFunction('window.varnelloStarted', {timeout: 60000});
  const titleShown = (d) => [...nodes(d.scene)].some((n) => n.frame === 'title.png' && n.opacity > 0);
  const home = await waitFor(page, (d) => isHome(d) && titleShown(d), 30000, 'the home screen');
  const f = field(home);
  const a = await pagePoint(page, pointAt(f.base, f.angle));
  const b = await pagePoint(page, pointAt(f.base, -20));
  await page.mouse.move(a[0], a[1]);
  await page.mouse.down();
  await page.mouse.move(b[0], b[1], {steps: 3});
  await page.mouse.up();
  await waitFor(page, (d) => !titleShown(d), 10000, 'the run to start under the mouse');
  check(true, 'a mouse drag starts a run');
  await context.close();
}

async function main() {
  fs.mkdirSync(artifacts, {recursive: true});
  const server = await serve(buildDir);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profileDir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnello-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, userDataDir: profileDir,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--autoplay-policy=user-gesture-required']});
  const timings = {};
  try {
    const page = await browser.newPage();
    page.on('console', (m) => {
      if (m.type() === 'error') consoleErrors.push(m.text());
      if (process.env.VERBOSE) console.log(`console ${m.type()}: ${m.text()}`);
    });
    page.on('pageerror', (e) => consoleErrors.push(`page error: ${e.message}`));
    await page.emulate(PHONE);
    const cdp = await page.createCDPSession();

    // 1. The home screen.
    const t0 = Date.now();
    await page.goto(url);
    await page.waitForFunction('window.varnelloStarted', {timeout: 60000});
    timings.firstFrameMs = Math.round(await page.evaluate('window.varnelloFirstFrameMs'));
    let d = await waitFor(page, isHome, 30000, 'the home screen');
    timings.homeMs = Date.now() - t0;
    await sleep(1500);  // the launch picture's fade is over
    await page.screenshot({path: path.join(artifacts, 'home.png')});
    check(true, `home screen up (first frame after ${timings.firstFrameMs} ms)`);

    // 2-4. A run with touches until game over, sent to the background in the middle.
    // Sound waits for the first touch.
    const soundState = () => page.evaluate(
        () => (Module.SDL2 && Module.SDL2.audioContext) ? Module.SDL2.audioContext.state : 'none');
    const soundBefore = await soundState();
    const runStart = Date.now();
    const {d: over, drags} = await playRun(page, cdp, artifacts);
    check((await soundState()) === 'running', `sound runs after the first touch (${soundBefore} before)`);
    timings.runMs = Date.now() - runStart;
    await sleep(1500);
    await page.screenshot({path: path.join(artifacts, 'gameover.png')});
    const best = over.profile.best || 0, stars = over.profile.star || 0;
    check(true, `game over after ${drags} drags, best ${best}, stars ${stars}`);
    check(best > 0, 'the run scored');

    // The upgrade screen that follows game over is left with a touch outside its picture
    // (down by the cannon, where it says to tap), and a new game's home screen follows.
    const at = field(over).base;
    await tap(page, cdp, [at[0], at[1] + 10]);
    await waitFor(page, (x) => !isOver(x) && isHome(x), 20000, 'the upgrade screen to close');
    check(true, 'a touch leaves the upgrade screen for a new game');

    // 3. A reload keeps the profile.
    await page.reload();
    await page.waitForFunction('window.varnelloStarted', {timeout: 60000});
    d = await waitFor(page, isHome, 30000, 'the home screen after the reload');
    check((d.profile.best || 0) === best, `the best score survived the reload (${d.profile.best})`);
    check((d.profile.star || 0) === stars, `the stars survived the reload (${d.profile.star})`);
    await page.close();

    // A closed tab keeps it too.
    const again = await browser.newPage();
    await again.emulate(PHONE);
    again.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
    await again.goto(url);
    await again.waitForFunction('window.varnelloStarted', {timeout: 60000});
    d = await waitFor(again, isHome, 30000, 'the home screen in a new tab');
    check((d.profile.best || 0) === best && (d.profile.star || 0) === stars,
          'the best score and the stars survived a closed tab');
    await again.close();

    await damagedProfile(browser, url);
    await quietConsole(browser, url);
    await mousePlays(browser, url);

    // 5. The rest of the game: the built-in tour player (through the game's touch input)
    // visits the store, the daily rewards and a challenge, in a fresh profile.
    const tourStart = Date.now();
    const visited = await tour(browser, url);
    timings.tourMs = Date.now() - tourStart;
    for (const screen of TOUR_SCREENS)
      check(visited.has(screen), `the tour visited ${screen}`);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profileDir, {recursive: true, force: true});
  }
  for (const e of consoleErrors) check(false, `console error: ${e}`);
  if (!consoleErrors.length) check(true, 'no error in the console');

  // What a phone downloads, compressed as a server would send it.
  let raw = 0, gz = 0;
  for (const name of ['index.html', 'varnello.js', 'varnello.wasm', 'varnello.data']) {
    const bytes = fs.readFileSync(path.join(buildDir, name));
    raw += bytes.length;
    gz += zlib.gzipSync(bytes, {level: 9}).length;
  }
  timings.transferBytes = raw;
  timings.transferGzipBytes = gz;
  fs.writeFileSync(path.join(artifacts, 'timings.json'), JSON.stringify(timings, null, 2) + '\n');
  console.log(`timings: ${JSON.stringify(timings)}`);
  if (failures.length) {
    console.log(`${failures.length} check(s) failed`);
    process.exit(1);
  }
  console.log('web test passed');
}

main().catch((e) => {
  console.error(`web test: ${e.stack || e}`);
  process.exit(1);
});
