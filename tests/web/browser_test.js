// The web build played in a real browser as a phone: a 390 x 844 viewport at device scale 3
// with touch. Chromium (Debian's chromium, through the DevTools protocol) and Firefox ESR
// (Debian's firefox-esr, through WebDriver BiDi) run the same steps; every touch is a real
// one (Input.dispatchTouchEvent, or a BiDi touch pointer); the page's state is read through
// the host's dump (the same JSON as the desktop's --dump).
//
//   node browser_test.js [BUILD_DIR] [ARTIFACT_DIR] [chromium|firefox]
//
// Loads the page and waits for the home screen; plays a run until game over, sending the
// page to the background once in the middle and checking that the run froze there, and that
// game over vibrated; reloads and checks that the best score and the stars survived. Swipes
// the store's and the challenge list (a slow drag moves them a row or more, a fling further);
// loads in landscape and in portrait and turns the phone both ways (the whole field is on
// screen each time); takes the server away and reloads (the offline copy plays), then
// deploys a new build (it replaces the old copy, whose cache goes); keeps the session's
// recording in pieces up to its limit, and fills the browser's storage (the recording says
// so once, the profile is kept, and where IndexedDB is full too the game shows that progress
// is not being saved). In Chromium also: the
// browser's installability check, a damaged profile, a quiet console, the mouse and the
// built-in tour. Where a browser lacks something, one line says so. Screenshots go to
// ARTIFACT_DIR; timings to ARTIFACT_DIR/timings.json. Any error in the console fails.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');
const {sendFile, requestPath} = require('./static_files');

const buildDir = path.resolve(process.argv[2] || path.join(__dirname, '../../build-web'));
const artifacts = path.resolve(process.argv[3] || path.join(buildDir, 'test-artifacts'));
const KIND = process.argv[4] || 'chromium';
const FIREFOX = KIND === 'firefox';
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const FIREFOX_BIN = process.env.FIREFOX || '/usr/bin/firefox-esr';
const RUN_LIMIT_MS = 240000;
const AIM_MS = 12000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const failures = [];
const consoleErrors = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}
// What this browser cannot do, said once, in one line; the rest is checked.
function lacks(what) {
  console.log(`note ${KIND}: ${what}`);
}

// --- the site: a copy of the build, so a test can deploy a new one -------------------------
const SITE_FILES = ['index.html', 'manifest.json', 'sw.js', 'varnello.js', 'varnello.wasm',
                    'varnello.data', 'icons'];

class Site {
  constructor(dir) {
    this.dir = dir;
    this.sockets = new Set();
    this.port = 0;
  }
  // Listens on 127.0.0.1 (a secure context, as localhost is: the offline copy works there),
  // on the same port again after a stop.
  start() {
    this.server = http.createServer((req, res) => {
      const name = requestPath(req);
      if (name === '/favicon.ico') {  // asked for by pages without the game's own icon link
        res.writeHead(204);
        res.end();
        return;
      }
      sendFile(this.dir, name, res);
    });
    this.server.on('connection', (s) => {
      this.sockets.add(s);
      s.on('close', () => this.sockets.delete(s));
    });
    return new Promise((resolve) => this.server.listen(this.port, '127.0.0.1', () => {
      this.port = this.server.address().port;
      this.url = `http://127.0.0.1:${this.port}/`;
      resolve();
    }));
  }
  // The network is gone: no server, every open connection cut.
  stop() {
    const closed = new Promise((resolve) => this.server.close(resolve));
    for (const s of this.sockets) s.destroy();
    return closed;
  }
}

function copySite(from, to) {
  fs.mkdirSync(to, {recursive: true});
  for (const f of SITE_FILES) fs.cpSync(path.join(from, f), path.join(to, f), {recursive: true});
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
const titleShown = (d) => [...nodes(d.scene)].some((n) => n.frame === 'title.png' && n.opacity > 0);

async function waitFor(page, test, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const d = await dump(page);
    if (test(d)) return d;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(200);
  }
}

async function started(page, what) {
  await page.waitForFunction('window.varnelloStarted', {timeout: 60000});
  return waitFor(page, isHome, 30000, what || 'the home screen');
}

// --- touching the page --------------------------------------------------------------------
// One finger on the page, as the browser's own touch input: the DevTools protocol's touch
// events in Chromium, a WebDriver BiDi touch pointer in Firefox.
const fingers = new WeakMap();
function finger(page) {
  if (fingers.has(page)) return fingers.get(page);
  let f;
  if (FIREFOX) {
    const context = page.mainFrame().browsingContext;
    const send = (actions) => context.performActions(
        [{type: 'pointer', id: 'finger', parameters: {pointerType: 'touch'}, actions}]);
    const to = (p) => ({type: 'pointerMove', x: Math.round(p[0]), y: Math.round(p[1])});
    f = {start: (p) => send([to(p), {type: 'pointerDown', button: 0}]),
         move: (p) => send([to(p)]),
         end: () => send([{type: 'pointerUp', button: 0}]),
         // Moves 16 ms apart and the lift, in one go: the browser runs them in real time.
         swipe: (ps) => send([...ps.map((p) => ({...to(p), duration: 16})),
                              {type: 'pointerUp', button: 0}])};
  } else {
    let cdp = null;
    const send = async (type, p) => {
      cdp = cdp || await page.createCDPSession();
      await cdp.send('Input.dispatchTouchEvent',
                     {type, touchPoints: p ? [{x: p[0], y: p[1], id: 1}] : []});
    };
    f = {start: (p) => send('touchStart', p), move: (p) => send('touchMove', p),
         end: () => send('touchEnd'),
         // The moves and the lift sent together, not each waited for: a slowly drawing
         // page would otherwise see a fast finger's moves frames apart.
         swipe: (ps) => Promise.all([...ps.map((p) => send('touchMove', p)), send('touchEnd')])};
  }
  fingers.set(page, f);
  return f;
}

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

// A drag between two scene points: `steps` moves `stepMs` apart, the finger resting
// `holdMs` before it lifts. A `fling` sends its moves and the lift at once.
async function drag(page, from, to, {steps = 3, stepMs = 40, holdMs = 0, fling = false} = {}) {
  const a = await pagePoint(page, from), b = await pagePoint(page, to);
  const f = finger(page);
  await f.start(a);
  await sleep(stepMs);
  if (fling) {
    const points = [];
    for (let i = 1; i <= steps; ++i)
      points.push([a[0] + (b[0] - a[0]) * i / steps, a[1] + (b[1] - a[1]) * i / steps]);
    await f.swipe(points);
    return;
  }
  for (let i = 1; i <= steps; ++i) {
    const t = i / steps;
    await f.move([a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t]);
    if (stepMs) await sleep(stepMs);
  }
  if (holdMs) await sleep(holdMs);
  await f.end();
}

async function tap(page, p) {
  const a = await pagePoint(page, p);
  const f = finger(page);
  await f.start(a);
  await sleep(60);
  await f.end();
}

// A phone: 390 x 844 CSS pixels at device scale 3, with touch; the same phone turned.
const PORTRAIT = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const LANDSCAPE = {width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
                   isLandscape: true};
const USER_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like ' +
                   'Gecko) Chrome/120.0 Mobile Safari/537.36';

async function asPhone(page, viewport = PORTRAIT) {
  // Firefox takes the viewport and its touch events but keeps its own user agent.
  if (FIREFOX)
    await page.setViewport(viewport);
  else
    await page.emulate({viewport, userAgent: USER_AGENT});
}

// Errors in the console fail the test, from every page.
function watch(page, onLine) {
  page.on('console', (m) => {
    if (m.type() === 'error') consoleErrors.push(m.text());
    if (process.env.VERBOSE) console.log(`console ${m.type()}: ${m.text()}`);
    if (onLine) onLine(m);
  });
  page.on('pageerror', (e) => consoleErrors.push(`page error: ${e.message}`));
}

async function freshPage(browser, viewport = PORTRAIT, onLine) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  watch(page, onLine);
  if (viewport) await asPhone(page, viewport);
  return {context, page};
}

function buttonAt(d, frameName) {
  const b = [...nodes(d.scene)].find((n) => n.frame === frameName && n.opacity === 255);
  return b ? b.world : null;
}

// The whole field is on screen: the upright box of 180 x 320 units round the visible centre
// (where every screen lays itself out) lies inside the visible area, and the visible area
// lies inside the canvas, as large as it goes (it spans the canvas one way).
async function fieldWhole(page, what) {
  const d = await dump(page);
  const [ox, oy] = d.visible.origin, [vw, vh] = d.visible.size;
  const cx = ox + vw / 2, cy = oy + vh / 2;
  const boxInside = cx - 90 >= ox - 0.01 && cx + 90 <= ox + vw + 0.01 && cy - 160 >= oy - 0.01 &&
                    cy + 160 <= oy + vh + 0.01;
  const [w, h] = await page.evaluate(() => [innerWidth, innerHeight]);
  const corners = await Promise.all([[ox, oy], [ox + vw, oy], [ox, oy + vh], [ox + vw, oy + vh]]
                                        .map((c) => pagePoint(page, c)));
  const onCanvas =
      corners.every(([x, y]) => x >= -0.5 && y >= -0.5 && x <= w + 0.5 && y <= h + 0.5);
  const spanW = Math.abs(corners[1][0] - corners[0][0]), spanH = Math.abs(corners[2][1] - corners[0][1]);
  const fills = Math.abs(spanW - w) < 1.5 || Math.abs(spanH - h) < 1.5;
  const fmt = (p) => `${Math.round(p[0])},${Math.round(p[1])}`;
  check(boxInside && onCanvas && fills,
        `${what}: the whole field is on screen (visible ${vw.toFixed(1)} x ${vh.toFixed(1)} ` +
        `units, corners ${corners.map(fmt).join(' ')} in ${w} x ${h})`);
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

async function playRun(page, shots) {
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
      await drag(page, pointAt(f.base, Math.max(-72, Math.min(72, f.angle))), to);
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

// The two scrolling lists under a real finger: a slow drag carries the list with it by a
// row or more and leaves it there; the same distance swiped fast keeps it going further.
const LISTS = [
  {button: 'b_theme.png', screen: 'StoreLayer', row: 66, name: 'the store\'s ball list'},
  {button: 'b_challenge.png', screen: 'ChallengeLayer', row: 60, name: 'the challenge list'}];

async function listSwipes(browser) {
  for (const l of LISTS) {
    const {context, page} = await freshPage(browser);
    await page.goto(site.url);
    const home = await started(page);
    await sleep(1000);
    await tap(page, buttonAt(home, l.button));
    const listOf = (d) => {
      const screen = findClass(d, l.screen);
      if (!screen) return null;
      const [ox] = d.visible.origin, [vw] = d.visible.size;
      // The list in view (the store keeps its other list off to the side).
      return [...nodes(screen)].find(
          (n) => n.type === 'ScrollView' && n.world[0] > ox && n.world[0] < ox + vw);
    };
    let d = await waitFor(page, (x) => !!listOf(x), 20000, `${l.screen} to open`);
    await sleep(800);  // the screen's fade-in
    const innerY = async () => listOf(await dump(page)).children[0].pos[1];
    const centre = listOf(d).world;
    const from = [centre[0], centre[1] - 60], to = [centre[0], centre[1] + 60];
    const y0 = await innerY();
    // Slow: 24 moves 40 ms apart, then the finger rests before it lifts.
    await drag(page, from, to, {steps: 24, stepMs: 40, holdMs: 400});
    await sleep(1200);
    const slow = (await innerY()) - y0;
    check(slow >= l.row, `${l.name}: a slow drag moves it ${slow.toFixed(1)} units (a row is ` +
          `${l.row})`);
    await page.screenshot({path: path.join(artifacts, `swipe-${l.screen}.png`)});
    // Back to the top, then the same distance as a fling: 4 quick moves, lifted at once.
    await drag(page, to, from, {steps: 24, stepMs: 40, holdMs: 400});
    await sleep(1200);
    const y1 = await innerY();
    await drag(page, from, to, {steps: 4, stepMs: 16, fling: true});
    await sleep(2000);
    const fling = (await innerY()) - y1;
    check(fling > slow + l.row / 2,
          `${l.name}: a fling moves it further (${fling.toFixed(1)} units, the drag ` +
          `${slow.toFixed(1)})`);
    await page.screenshot({path: path.join(artifacts, `fling-${l.screen}.png`)});
    await context.close();
  }
}

// Loaded on its side and upright, and turned both ways after: the whole field each time,
// and a touch still lands where it is drawn (the customize button opens the store).
async function orientations(browser) {
  for (const [first, then] of [['landscape', 'portrait'], ['portrait', 'landscape']]) {
    const views = {portrait: PORTRAIT, landscape: LANDSCAPE};
    const {context, page} = await freshPage(browser, views[first]);
    await page.goto(site.url);
    await started(page);
    await sleep(1200);
    await fieldWhole(page, `loaded in ${first}`);
    await page.screenshot({path: path.join(artifacts, `load-${first}.png`)});
    await asPhone(page, views[then]);
    await sleep(1000);
    await fieldWhole(page, `${first} turned to ${then}`);
    await page.screenshot({path: path.join(artifacts, `turned-${first}-to-${then}.png`)});
    const d = await dump(page);
    await tap(page, buttonAt(d, 'b_theme.png'));
    await waitFor(page, (x) => !!findClass(x, 'StoreLayer'), 20000,
                  `the store to open after turning to ${then}`);
    check(true, `${first} turned to ${then}: a touch on the customize button opens the store`);
    await context.close();
  }
  // A desktop browser's window, wider than high, with the mouse.
  const {context, page} = await freshPage(browser, null);
  await page.setViewport({width: 1280, height: 800});
  await page.goto(site.url);
  await started(page);
  await sleep(1200);
  await fieldWhole(page, 'a desktop window of 1280 x 800');
  await page.screenshot({path: path.join(artifacts, 'desktop-1280x800.png')});
  await context.close();
}

// Installing: the manifest, its icons and Chromium's own installability check.
async function installable(browser) {
  const manifest = JSON.parse(fs.readFileSync(path.join(site.dir, 'manifest.json'), 'utf8'));
  const pngSize = (file) => {
    const b = fs.readFileSync(path.join(site.dir, file));
    const png = b.slice(1, 4).toString() === 'PNG';
    return png ? [b.readUInt32BE(16), b.readUInt32BE(20)] : null;
  };
  const icons = manifest.icons || [];
  const has = (size, purpose) => icons.some((i) => {
    const s = pngSize(i.src);
    return i.sizes === `${size}x${size}` && s && s[0] === size && s[1] === size &&
           (i.purpose || 'any').split(' ').includes(purpose);
  });
  check(has(192, 'any') && has(512, 'any') && has(512, 'maskable'),
        'the manifest names PNG icons of 192 and 512 px, one of 512 maskable, of those sizes');
  check(manifest.display === 'fullscreen' && manifest.orientation === 'portrait' &&
        /^#[0-9a-f]{6}$/i.test(manifest.theme_color || ''),
        `the manifest asks for the full screen, upright, theme ${manifest.theme_color}`);
  const page0 = fs.readFileSync(path.join(site.dir, 'index.html'), 'utf8');
  for (const [rel, size] of [['icon', 32], ['apple-touch-icon', 180]]) {
    const m = new RegExp(`<link rel="${rel}" href="([^"]+)"`).exec(page0);
    const s = m && pngSize(m[1]);
    check(!!s && s[0] === size, `the page links a ${rel} of ${size} px (${m ? m[1] : 'none'})`);
  }
  if (FIREFOX) {
    lacks('no installability check of its own (the manifest and icons are checked as files)');
    return;
  }
  // In the browser's own profile: a private window installs nothing.
  const page = await browser.newPage();
  watch(page);
  await asPhone(page);
  await page.goto(site.url);
  await started(page);
  await page.waitForFunction(() => navigator.serviceWorker.controller, {timeout: 60000});
  const cdp = await page.createCDPSession();
  const app = await cdp.send('Page.getAppManifest');
  check(app.errors.length === 0, `Chromium reads the manifest without errors` +
        `${app.errors.length ? ': ' + app.errors.map((e) => e.message).join('; ') : ''}`);
  const {installabilityErrors: errors} = await cdp.send('Page.getInstallabilityErrors');
  check(errors.length === 0, `Chromium's installability check reports no errors` +
        `${errors.length ? ': ' + errors.map((e) => e.errorId).join(', ') : ''}`);
  await page.screenshot({path: path.join(artifacts, 'installable.png')});
  await page.close();
}

// The offline copy: after the first visit the game plays with no server at all; a new
// build deployed to the server replaces the copy on a later visit, its old cache deleted.
async function offline(browser) {
  const {context, page} = await freshPage(browser);
  await page.goto(site.url);
  await started(page);
  const workerReady = await page
      .waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller,
                       {timeout: 60000})
      .then(() => true, () => false);
  check(workerReady, 'the first visit puts the page under its offline copy');
  if (!workerReady) {
    await context.close();
    return;
  }
  const caches = () => page.evaluate(() => caches.keys());
  const version = /const VERSION = '([^']+)'/.exec(
      fs.readFileSync(path.join(site.dir, 'sw.js'), 'utf8'))[1];
  let keys = await caches();
  check(keys.length === 1 && keys[0] === `varnello-${version}`,
        `one cache, of this build (${keys.join(', ')})`);

  await site.stop();
  await page.reload();
  let d = await started(page, 'the home screen with the server gone');
  const f = field(d);
  await drag(page, pointAt(f.base, f.angle), pointAt(f.base, -20));
  await waitFor(page, (x) => !titleShown(x), 10000, 'a run to start offline');
  check(true, 'with the server gone a reload plays: the home screen, and a run under the finger');
  await page.screenshot({path: path.join(artifacts, 'offline.png')});
  await site.start();

  // A new build: another worker version and a page that says so.
  const next = `${version}-next`;
  const sw = path.join(site.dir, 'sw.js'), index = path.join(site.dir, 'index.html');
  fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').replace(version, next));
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>', '<!-- next build -->\n<title>'));
  await page.reload();
  await started(page, 'the home screen as the new build arrives');
  const end = Date.now() + 60000;
  while (Date.now() < end) {
    keys = await caches();
    if (keys.length === 1 && keys[0] === `varnello-${next}`) break;
    await sleep(300);
  }
  check(keys.length === 1 && keys[0] === `varnello-${next}`,
        `the new build's copy replaces the old one, whose cache is gone (${keys.join(', ')})`);
  await page.reload();
  d = await started(page, 'the home screen of the new build');
  check((await page.content()).includes('<!-- next build -->'), 'the next start plays the new build');
  await context.close();
}

// The game runs in fixed ticks of 1/60 s, so a phone drawing 30, 60 or 120 frames a second
// plays the same game. Each page gets a clock of the test's own: its requestAnimationFrame
// and performance.now show it frames of exactly 1/30, 1/60 or 1/120 s, as fast as it can
// draw them. A seeded run of the built-in player is stopped after the same game time at
// each rate, and its boards (every block and ball, the score) must be the same.
const RATES = [30, 60, 120];
const RATE_SECONDS = 12;  // the launch picture, the home screen, then about 10 s of play

async function frameRates(browser) {
  const boards = {};
  for (const rate of RATES) {
    const {context, page} = await freshPage(
        browser, {width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true});
    await page.evaluateOnNewDocument((rate, frames) => {
      // Time stands still between frames but for a creep of a microsecond a call, at most
      // 2 ms (SDL waits for its clock to pass its first millisecond).
      let now = performance.now(), calls = 0;
      const queue = [];
      performance.now = () => now + Math.min(++calls * 0.001, 2);
      window.requestAnimationFrame = (cb) => queue.push(cb);
      window.cancelAnimationFrame = () => {};
      const clock = window.varnelloClock = {shown: 0, done: false};
      const step = () => {
        const due = queue.splice(0);
        if (due.length) {
          // Frames are counted from the game's first one; the last is held back.
          if (clock.shown === frames) {
            clock.done = true;
            queue.push(...due);
            return;
          }
          now += 1000 / rate;
          calls = 0;
          ++clock.shown;
          for (const cb of due) cb(now);
        }
        setTimeout(step, 0);
      };
      setTimeout(step, 0);
    }, rate, rate * RATE_SECONDS);
    await page.goto(site.url + `?profile=rate${rate}&autoplay&seed=5`);
    await page.waitForFunction('window.varnelloClock.done', {timeout: 180000, polling: 500});
    const d = await dump(page);
    const layer = findClass(d, 'PhyGameLayer');
    const board = [];
    for (const n of layer ? nodes(layer) : []) {
      if (!n.body || n.tag < 100) continue;
      const text = (n.children || []).map((c) => c.text).filter((t) => t !== undefined);
      board.push([n.tag, n.world.map((v) => v.toFixed(3)).join(','), n.opacity, text.join('')]);
    }
    boards[rate] = {tick: d.tick, state: layer ? layer.run_state : 'none',
                    score: JSON.stringify(d.profile), board: JSON.stringify(board)};
    console.log(`     ${rate} frames a second: tick ${d.tick}, run ${boards[rate].state}, ` +
                `${board.length} bodies`);
    await page.screenshot({path: path.join(artifacts, `rate-${rate}.png`)});
    await context.close();
  }
  const [a, ...rest] = RATES.map((r) => boards[r]);
  check(a.state === 'Playing' && rest.every((b) => b.tick === a.tick),
        `after ${RATE_SECONDS} s at ${RATES.join(', ')} frames a second the game is at the ` +
        `same tick (${RATES.map((r) => boards[r].tick).join(', ')}), a run in play`);
  check(rest.every((b) => b.board === a.board && b.score === a.score),
        `the seeded run's board is the same at ${RATES.join(', ')} frames a second`);
}

const TOUR_SCREENS = ['customize', 'daily', 'challenge'];
const TOUR_LIMIT_MS = 240000;

async function tour(browser) {
  const visited = new Set();
  const {context, page} = await freshPage(browser, PORTRAIT, (m) => {
    const seen = /^autoplay: visited (\w+)/.exec(m.text());
    if (seen) {
      visited.add(seen[1]);
      console.log(`     ${m.text()}`);
    }
  });
  await page.goto(site.url + '?profile=tour&autoplay-tour&cohort=5&set=star=500&seed=3');
  const end = Date.now() + TOUR_LIMIT_MS;
  while (Date.now() < end && !TOUR_SCREENS.every((s) => visited.has(s))) await sleep(500);
  await page.screenshot({path: path.join(artifacts, 'tour.png')});
  await context.close();
  return visited;
}

// The session's recording as the browser keeps it: in pieces (made small here: 1 KB, at most
// 8 KB kept, where a page keeps 64 KB pieces and 1 MB), the copy replaying whole; past the
// limit the copy stays at its last whole one, the console says so once, and that copy
// replays to its recorded state.
const recordingHead = (page) => page.evaluate(() => {
  const key = Object.keys(localStorage).find((k) => k === 'varnello-recording:/profile/test-rec.sqlite');
  const head = key ? localStorage.getItem(key) : null;
  const m = head && /^chunks (\d+)\n/.exec(head);
  let bytes = head ? head.length : 0;
  for (let i = 0; m && i < +m[1]; ++i) bytes += (localStorage.getItem(`${key}#${i}`) || '').length;
  return {pieces: m ? +m[1] : -1, bytes};
});

async function recordingKept(browser) {
  const warnings = [];
  const {context, page} = await freshPage(browser, PORTRAIT, (m) => {
    if (/recording/.test(m.text())) warnings.push(m.text());
  });
  await page.evaluateOnNewDocument(() => {
    window.varnelloRecordingPiece = 1024;
    window.varnelloRecordingKept = 8192;
  });
  await page.goto(site.url + '?profile=rec&autoplay&seed=6');
  await started(page, 'the home screen of a recorded session');
  const end = Date.now() + 120000;
  while (Date.now() < end && !warnings.length) await sleep(500);
  await sleep(2500);  // two more copies would have been stored
  const head = await recordingHead(page);
  check(warnings.length === 1,
        `past its limit the recording is said to be kept no further, once (${warnings.length}: ` +
        `${warnings[0] || 'none'})`);
  check(head.pieces >= 4 && head.bytes <= 8192 + 16,
        `the copy is kept in pieces, within the limit (${head.pieces} pieces, ${head.bytes} bytes)`);
  const replay = await context.newPage();
  watch(replay);
  await asPhone(replay);
  await replay.goto(site.url + '?profile=rec&replay=last');
  await replay.waitForFunction('window.varnelloStarted', {timeout: 60000});
  await replay.waitForFunction('Module._varnello_replay_status() >= 0', {timeout: 180000});
  const status = await replay.evaluate('Module._varnello_replay_status()');
  check(status === 0, 'the copy in pieces replays to its recorded state (?replay=last)');
  await context.close();
}

// The browser's storage full. localStorage filled to its quota before the game starts: the
// recording is refused, which the console says once, and the game plays on, its profile kept
// in IndexedDB: no notice, and the start-up's writes committed. Then IndexedDB's quota too
// (in Chromium, which can lower an origin's quota): the notice that progress is not being
// saved, for the disk is full, is shown, and goes once there is room again.
function saveNotice(d) {
  for (const n of nodes(d.scene))
    if (n.tag === 7770001)
      for (const c of nodes(n)) if (c.text) return c.text;
  return null;
}

async function storageFull(browser) {
  const warnings = [];
  const {context, page} = await freshPage(browser, PORTRAIT, (m) => {
    if (m.type() === 'warn' || m.type() === 'warning') warnings.push(m.text());
  });
  await page.goto(site.url + 'manifest.json');  // the page's origin, without the game running
  const fill = () => {
    let size = 1 << 20, total = 0, i = 0;
    while (size >= 16) {
      try {
        localStorage.setItem(`filler-${i}`, 'x'.repeat(size));
        total += size;
        ++i;
      } catch (e) {
        size >>= 1;
      }
    }
    return total;
  };
  const filled = await page.evaluate(fill);
  await page.goto(site.url + '?profile=full&autoplay&set=star=7&seed=4');
  await started(page, 'the home screen with localStorage full');
  await sleep(4000);  // a few seconds' copies of the recording
  const refused = warnings.filter((w) => /recording/.test(w));
  check(refused.length === 1,
        `with localStorage full (${filled} characters of filler) the console says once that ` +
        `the recording is not kept (${refused.length}: ${refused[0] || 'none'})`);
  let d = await dump(page);
  const committed = await page.evaluate(() => Module.varnelloStorage.saved());
  check(d.profile.star === 7 && committed === null && !saveNotice(d),
        `the profile is kept in IndexedDB meanwhile: committed (${committed || 'ok'}), no notice ` +
        `(${saveNotice(d) || 'none'})`);
  if (FIREFOX) {
    lacks('no way to lower an origin\'s IndexedDB quota: the notice is checked in Chromium');
    await context.close();
    return;
  }
  await context.close();
  // Both full, in a fresh context: Chromium takes a lower quota for an origin before the
  // origin's IndexedDB is first used (after, it keeps the quota it found).
  const second = await freshPage(browser, PORTRAIT, (m) => {
    if (process.env.VERBOSE) console.log('second: ' + m.text());
  });
  const cdp = await second.page.createCDPSession();
  // The origin as Chromium names it here: with its slash (without, the call does nothing).
  const origin = site.url;
  await second.page.goto(site.url + 'manifest.json');
  await cdp.send('Storage.overrideQuotaForOrigin', {origin, quotaSize: 1});
  await second.page.evaluate(fill);
  await second.page.goto(site.url + '?profile=full&set=star=8');
  await second.page.waitForFunction('window.varnelloStarted', {timeout: 60000});
  d = await waitFor(second.page, (x) => !!saveNotice(x), 10000, 'the notice that progress is not saved')
          .catch(() => null);
  check(!!d && saveNotice(d) === 'Progress is not being saved: the disk is full',
        `with IndexedDB's quota full too the game says so: "${d ? saveNotice(d) : 'no notice'}"`);
  await second.page.screenshot({path: path.join(artifacts, 'storage-full.png')});
  // Room again: the filler goes, and the next write is kept.
  await cdp.send('Storage.overrideQuotaForOrigin', {origin});
  await second.page.evaluate(() => {
    for (const k of Object.keys(localStorage)) if (k.startsWith('filler-')) localStorage.removeItem(k);
  });
  await second.page.goto(site.url + '?profile=full&set=star=9');
  await second.page.waitForFunction('window.varnelloStarted', {timeout: 60000});
  await sleep(1500);
  d = await dump(second.page);
  check(d.profile.star === 9 && !saveNotice(d),
        `with room again the notice goes (${saveNotice(d) || 'none'}; star ${d.profile.star})`);
  await second.context.close();
}

// A damaged copy in the browser's storage: a profile that is no database and a leaderboard
// copy that does not even decode. The game starts afresh and both are kept aside.
async function damagedProfile(browser) {
  const {context, page} = await freshPage(browser);
  await page.goto(site.url + 'manifest.json');  // the page's origin, without the game running
  await page.evaluate(() => {
    localStorage.setItem('varnello:/profile/profile.sqlite', btoa('not a database '.repeat(300)));
    localStorage.setItem('varnello:/profile/profile.leaderboard.sqlite', '%% not base64 %%');
  });
  await page.goto(site.url);
  await started(page, 'the home screen with a damaged profile');
  const keys = await page.evaluate(() => Object.keys(localStorage));
  check(keys.some((k) => k.startsWith('varnello:/profile/profile.sqlite.broken-')),
        'a profile that is no database is kept aside and the game starts afresh');
  check(keys.includes('varnello:/profile/profile.leaderboard.sqlite.unreadable'),
        'a copy that does not decode is kept aside');
  check(keys.includes('varnello:/profile/profile.sqlite'), 'the fresh profile is stored');
  await context.close();
}

// The game's own output reaches the console through the page's Module.print and printErr:
// nothing on a normal start, the log with ?verbose (as --verbose on the desktop).
async function quietConsole(browser) {
  const gameLines = async (query) => {
    const lines = [];
    const {context, page} = await freshPage(browser, PORTRAIT, (m) => {
      if ((m.location().url || '').split('?')[0] === site.url) lines.push(m.text());
    });
    await page.goto(site.url + query);
    await started(page, `the home screen (${query || 'a normal start'})`);
    await sleep(1500);
    await context.close();
    return lines;
  };
  const quiet = await gameLines('');
  check(quiet.length === 0, `a normal start prints nothing${quiet.length ? ': ' + quiet[0] : ''}`);
  const verbose = await gameLines('?verbose');
  check(verbose.some((l) => l.startsWith('FRAME SIZE')), '?verbose prints the log');
}

// On a computer the mouse is the finger: a drag from over the cannon starts a run, and the
// home screen's title fades out.
async function mousePlays(browser) {
  const {context, page} = await freshPage(browser, null);
  await page.setViewport({width: 800, height: 700});
  await page.goto(site.url);
  await page.waitForFunction('window.varnelloStarted', {timeout: 60000});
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

// The phone's first visit: a run with real touches until game over, the background in the
// middle, then a reload and a closed tab that keep the profile.
// The session is kept in the browser's storage as it goes: ?replay=last plays it back in
// another tab and ends in the state it was in when it was last stored.
async function replayLast(browser, played) {
  const page = await browser.newPage();
  watch(page);
  await asPhone(page);
  const start = Date.now();
  await page.goto(site.url + '?replay=last');
  await page.waitForFunction('window.varnelloStarted', {timeout: 60000});
  await page.waitForFunction('Module._varnello_replay_status() >= 0', {timeout: 180000});
  const status = await page.evaluate('Module._varnello_replay_status()');
  await page.screenshot({path: path.join(artifacts, 'replay.png')});
  check(status === 0, `?replay=last replays the run to its recorded state (${Date.now() - start} ms)`);
  await page.close();
  await played.bringToFront();
}

async function playAndKeep(browser, timings) {
  const url = site.url;
  const page = await browser.newPage();
  watch(page);
  await asPhone(page);
  // The game's vibrations, as the page asks the browser for them.
  await page.evaluateOnNewDocument(() => {
    window.varnelloVibrations = [];
    if (navigator.vibrate)
      navigator.vibrate = (p) => {
        window.varnelloVibrations.push(p);
        return true;
      };
  });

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
  const {d: over, drags} = await playRun(page, artifacts);
  timings.runMs = Date.now() - runStart;
  await sleep(1500);
  await page.screenshot({path: path.join(artifacts, 'gameover.png')});
  const best = over.profile.best || 0, stars = over.profile.star || 0;
  check(true, `game over after ${drags} drags, best ${best}, stars ${stars}`);
  check(best > 0, 'the run scored');
  const vibrations = await page.evaluate(() => navigator.vibrate ? window.varnelloVibrations : null);
  if (vibrations === null)
    lacks('no navigator.vibrate: the game over vibration is not checked');
  else
    check(vibrations.some((v) => v === 400), `game over vibrates the phone for 0.4 s ` +
          `(navigator.vibrate: ${JSON.stringify(vibrations)})`);

  await replayLast(browser, page);

  // The upgrade screen that follows game over is left with a touch outside its picture
  // (down by the cannon, where it says to tap), and a new game's home screen follows.
  const at = field(over).base;
  // That touch also starts a sound context of the test's own: where even that one cannot
  // run, the machine has no sound device to check the game's sound with.
  await page.evaluate(() => window.addEventListener('touchend', () => {
    window.probeSound = new AudioContext();
    window.probeSound.resume();
  }, {once: true, capture: true}));
  await tap(page, [at[0], at[1] + 10]);
  await waitFor(page, (x) => !isOver(x) && isHome(x), 20000, 'the upgrade screen to close');
  check(true, 'a touch leaves the upgrade screen for a new game');
  const sound = await soundState();
  const probe = await page.evaluate(() => window.probeSound ? window.probeSound.state : 'none');
  if (sound !== 'running' && probe !== 'running')
    lacks(`no sound device here (an AudioContext started on a touch stays ${probe}): the ` +
          'game\'s sound is not checked');
  else
    check(sound === 'running', `sound runs after the first touch (${soundBefore} before)`);

  // 3. A reload keeps the profile.
  await page.reload();
  d = await started(page, 'the home screen after the reload');
  check((d.profile.best || 0) === best, `the best score survived the reload (${d.profile.best})`);
  check((d.profile.star || 0) === stars, `the stars survived the reload (${d.profile.star})`);
  await page.close();

  // A closed tab keeps it too.
  const again = await browser.newPage();
  watch(again);
  await asPhone(again);
  await again.goto(url);
  d = await started(again, 'the home screen in a new tab');
  check((d.profile.best || 0) === best && (d.profile.star || 0) === stars,
        'the best score and the stars survived a closed tab');
  await again.close();
}

async function launch(profileDir) {
  if (FIREFOX) {
    // WebGL needs a display: scripts/test-web-firefox.sh runs this under Xvfb.
    if (!process.env.DISPLAY) throw new Error('Firefox draws WebGL only with a display (DISPLAY)');
    return puppeteer.launch({
      browser: 'firefox', executablePath: FIREFOX_BIN, headless: false, userDataDir: profileDir,
      extraPrefsFirefox: {
        // Touch events as on a phone; the vibrator is off by default on a desktop.
        'dom.w3c_touch_events.enabled': 1,
        'dom.vibrator.enabled': true,
      }});
  }
  return puppeteer.launch({
    executablePath: CHROMIUM, headless: true, userDataDir: profileDir,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--autoplay-policy=user-gesture-required']});
}

let site = null;
// VARNELLO_WEB_ONLY=run,swipes,... runs only those steps (while working on one).
const ONLY = process.env.VARNELLO_WEB_ONLY ? process.env.VARNELLO_WEB_ONLY.split(',') : null;

async function main() {
  fs.mkdirSync(artifacts, {recursive: true});
  const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnello-site-'));
  copySite(buildDir, siteDir);
  site = new Site(siteDir);
  await site.start();
  const profileDir = fs.mkdtempSync(path.join(os.tmpdir(), `varnello-${KIND}-`));
  const browser = await launch(profileDir);
  console.log(`browser: ${await browser.version()}`);
  const timings = {};
  try {
    if (!ONLY || ONLY.includes('run')) await playAndKeep(browser, timings);
    const steps = {swipes: listSwipes, orientations, installable, offline, rates: frameRates,
                   recording: recordingKept, storageFull,
                   damagedProfile, quietConsole, mousePlays};
    for (const [name, step] of Object.entries(steps))
      if (!ONLY || ONLY.includes(name)) await step(browser);

    // 5. The rest of the game: the built-in tour player (through the game's touch input)
    // visits the store, the daily rewards and a challenge, in a fresh profile. It drives the
    // game, not the browser: once, in Chromium.
    if (ONLY && !ONLY.includes('tour')) {
      // not asked for
    } else if (FIREFOX) {
      lacks('the built-in tour runs in Chromium only (it drives the game, not the browser)');
    } else {
      const tourStart = Date.now();
      const visited = await tour(browser);
      timings.tourMs = Date.now() - tourStart;
      for (const screen of TOUR_SCREENS)
        check(visited.has(screen), `the tour visited ${screen}`);
    }
  } finally {
    await browser.close();
    await site.stop();
    fs.rmSync(profileDir, {recursive: true, force: true});
    fs.rmSync(siteDir, {recursive: true, force: true});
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
    console.log(`${KIND}: ${failures.length} check(s) failed`);
    process.exit(1);
  }
  console.log(`web test passed in ${KIND}`);
}

// A step that waits for something that never comes leaves nothing for Node to do, and Node
// would end quietly with status 0: that is no pass.
let finished = false;
process.on('exit', (code) => {
  if (!finished && code === 0) {
    console.log(`web test: ${KIND} stopped before the end`);
    process.exitCode = 1;
  }
});

main().then(() => { finished = true; }, (e) => {
  finished = true;
  console.error(`web test: ${e.stack || e}`);
  process.exit(1);
});
