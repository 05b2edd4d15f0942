// The web page's frame rate during a crowded run, served and shown as the browser test does
// (tests/web/browser_test.js): a phone of 390 x 844 CSS pixels with touch, at device scale 3
// (a 1170 x 2532 canvas) and at 1 (390 x 844), in Debian's chromium headless (SwiftShader
// WebGL) and, under a display, Firefox ESR. The built-in player plays with 60 balls (the
// desktop's bench/window.sh: --autoplay --set balls=60). After start-up (the run in play
// and a few seconds more) frames are counted over a fixed stretch of wall time: the
// browser's animation frames (a requestAnimationFrame loop of the page's own) and the
// game's drawn frames and ticks (Module._varnello_frame_stats). Beside them: the time the
// game's frame callback took, the CPU of the browser's processes over the stretch, and the
// same page with the game replaced by a bare WebGL canvas cleared every frame (what the
// browser does at that size with nothing to draw), and with one full-canvas picture drawn
// over it (the browser's fill rate at that size).
//
//   node bench/web-fps.js BUILD_DIR [chromium|firefox ...]
//     WEB_FPS_PORT (default 0: a free port), WEB_FPS_SECONDS (default 15),
//     WEB_FPS_ROUNDS (default 3), WEB_FPS_SCALES (default 3,1), WEB_FPS_QUADS (default 0,1),
//     WEB_FPS_JSON (a file for every measurement), WEB_FPS_CPUS (the browser's cores)
// bench/web-fps.sh builds the page and runs this in both browsers.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require(path.join(__dirname, '../tests/web/node_modules/puppeteer-core'));
const {sendFile, requestPath} = require(path.join(__dirname, '../tests/web/static_files'));

const buildDir = path.resolve(process.argv[2] || path.join(__dirname, '../build-web'));
const KINDS = process.argv.length > 3 ? process.argv.slice(3) : ['chromium'];
const PORT = Number(process.env.WEB_FPS_PORT || 0);
const SECONDS = Number(process.env.WEB_FPS_SECONDS || 15);
const ROUNDS = Number(process.env.WEB_FPS_ROUNDS || 3);
const SCALES = (process.env.WEB_FPS_SCALES || '3,1').split(',').map(Number);
const SETTLE_MS = 4000;
// The bare page's quads a frame, one measurement each (0: cleared only).
const QUADS = (process.env.WEB_FPS_QUADS || '0,1').split(',').map(Number);  // after the run is in play: the first shots are out
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --- the site, as the browser test serves it ----------------------------------------------
// A bare page: a canvas the game's size (WebGL, no antialiasing, as the game's), cleared
// every animation frame; with ?quads=N also N full-canvas quads of a linearly filtered
// 256 x 256 picture, blended (premultiplied alpha), as the game draws its sprites: the
// browser's fill rate at that size.
const BARE = `<!doctype html><html><head><meta name="viewport" content="width=device-width,
initial-scale=1"><style>html,body{margin:0;height:100%;overflow:hidden;background:#000}
canvas{position:fixed;left:0;top:0;width:100vw;height:100vh;display:block}</style></head>
<body><canvas id="c"></canvas><script>
var quads = +(new URLSearchParams(location.search).get("quads") || 0);
var c = document.getElementById("c");
c.width = Math.round(innerWidth * devicePixelRatio);
c.height = Math.round(innerHeight * devicePixelRatio);
var gl = c.getContext("webgl", {antialias: false, alpha: false, depth: true});
function shader(type, text) {
  var s = gl.createShader(type);
  gl.shaderSource(s, text);
  gl.compileShader(s);
  return s;
}
var prog = gl.createProgram();
gl.attachShader(prog, shader(gl.VERTEX_SHADER,
  "attribute vec2 p; varying vec2 uv; void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0, 1); }"));
gl.attachShader(prog, shader(gl.FRAGMENT_SHADER,
  "precision mediump float; varying vec2 uv; uniform sampler2D t; uniform vec4 tint;" +
  "void main() { gl_FragColor = texture2D(t, uv) * tint; }"));
gl.linkProgram(prog);
gl.useProgram(prog);
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
var pixels = new Uint8Array(256 * 256 * 4);
for (var i = 0; i < 256 * 256; ++i) {
  var a = (i * 7) & 255;
  pixels.set([(i & 255) * a / 255, (i >> 8) * a / 255, 128 * a / 255, a], i * 4);
}
gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 256, 256, 0, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
gl.enable(gl.BLEND);
gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
var tint = gl.getUniformLocation(prog, "tint");
var n = 0;
function draw() {
  ++n;
  gl.clearColor((n % 60) / 60, 0.2, 0.3, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  for (var q = 0; q < quads; ++q) {
    gl.uniform4f(tint, 1, 1, 1, 0.5 + 0.1 * ((n + q) % 5));
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
window.varnelloStarted = true;
</script></body></html>`;

function serve(dir) {
  const server = http.createServer((req, res) => {
    const name = requestPath(req);
    if (name === '/bare.html') {  // with any query
      res.writeHead(200, {'Content-Type': 'text/html', 'Cache-Control': 'no-store'});
      res.end(BARE);
      return;
    }
    sendFile(dir, name, res);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(PORT, '127.0.0.1', () => resolve(server));
  });
}

// --- the browser's processes --------------------------------------------------------------
const TICK = 100;  // clock ticks a second of /proc/PID/stat (getconf CLK_TCK on Linux)

function children() {
  const kids = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!kids.has(ppid)) kids.set(ppid, []);
      kids.get(ppid).push(Number(d));
    } catch (e) {
      // gone meanwhile
    }
  }
  return kids;
}

// The CPU seconds (user + system) of a process and all its descendants, by kind of process.
function processTimes(rootPid) {
  const kids = children();
  const out = {};
  const walk = (pid) => {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cpu = (Number(f[11]) + Number(f[12])) / TICK;  // utime, stime
      // Chromium's children rewrite their command line into one string.
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ').trim();
      const type = /--type=(\S+)/.exec(cmd);
      const args = cmd.split(' ');
      let kind = pid === rootPid ? 'browser' : path.basename(args[0] || 'other');
      if (type) kind = type[1];
      else if (args.includes('-contentproc')) kind = args[args.length - 1];
      out[kind] = (out[kind] || 0) + cpu;
    } catch (e) {
      return;
    }
    for (const k of kids.get(pid) || []) walk(k);
  };
  walk(rootPid);
  return out;
}

function xTime() {
  const pid = process.env.WEB_FPS_XVFB_PID;
  if (!pid) return null;
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(f[11]) + Number(f[12])) / TICK;
}

const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];

// --- one measurement ------------------------------------------------------------------------
// WEB_FPS_CPUS (a taskset list, e.g. 0-3) keeps the browser and all it starts on those
// cores: what the browser's software rendering, which spreads over every core it may use,
// does with a phone's few.
function executable(kind, file, profileDir) {
  if (!process.env.WEB_FPS_CPUS) return file;
  const wrapper = path.join(profileDir, '..', `${path.basename(profileDir)}-${kind}.sh`);
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec taskset -c ${process.env.WEB_FPS_CPUS} ${file} "$@"\n`,
                   {mode: 0o755});
  return wrapper;
}

async function launch(kind, profileDir) {
  if (kind === 'firefox') {
    if (!process.env.DISPLAY) throw new Error('Firefox draws WebGL only with a display (DISPLAY)');
    return puppeteer.launch({
      browser: 'firefox',
      executablePath: executable(kind, process.env.FIREFOX || '/usr/bin/firefox-esr', profileDir),
      headless: false, userDataDir: profileDir,
      extraPrefsFirefox: {'dom.w3c_touch_events.enabled': 1}});
  }
  return puppeteer.launch({
    executablePath: executable(kind, process.env.CHROMIUM || '/usr/bin/chromium', profileDir),
    headless: true,
    userDataDir: profileDir,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--autoplay-policy=user-gesture-required']});
}

const USER_AGENT = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like ' +
                   'Gecko) Chrome/120.0 Mobile Safari/537.36';

function* nodes(n) {
  yield n;
  for (const c of n.children || []) yield* nodes(c);
}

// The run's state and how many balls are on the field (the game layer's bodies drawn as
// the ball picture), from the page's state dump.
async function runState(page) {
  const d = JSON.parse(await page.evaluate(() => Module.UTF8ToString(Module._varnello_dump())));
  const layer = [...nodes(d.scene)].find((n) => n.class === 'PhyGameLayer');
  if (!layer) return {state: 'none', balls: 0};
  let balls = 0;
  for (const n of nodes(layer)) if (n.body && n.tag >= 1000000 && n.visible) ++balls;
  return {state: layer.run_state, balls};
}

async function sample(page, browserPid, game) {
  const [raf, stats] = await page.evaluate((game) => [
    {count: window.webFps.count, draws: window.webFps.draws, now: performance.now(),
     attributes: window.webFps.attributes, renderer: window.webFps.renderer},
    game ? JSON.parse(Module.UTF8ToString(Module._varnello_frame_stats())) : null], game);
  return {raf, stats, cpu: processTimes(browserPid), x: xTime(), wall: Date.now()};
}

async function measure(browser, kind, site, scale, game, quads) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const viewport = {width: 390, height: 844, deviceScaleFactor: scale, isMobile: true,
                    hasTouch: true};
  if (kind === 'firefox')
    await page.setViewport(viewport);
  else
    await page.emulate({viewport, userAgent: USER_AGENT});
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // The page's own animation-frame loop: every frame the browser gives the page, and the
  // times of those in the measured stretch.
  await page.evaluateOnNewDocument(() => {
    const fps = window.webFps = {count: 0, times: null, draws: 0, attributes: null};
    // WebGL draw calls, counted (the game's batches reach the browser as these).
    for (const cls of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
      if (!cls) continue;
      for (const name of ['drawArrays', 'drawElements']) {
        const call = cls.prototype[name];
        cls.prototype[name] = function(...args) {
          ++fps.draws;
          if (!fps.attributes) {
            fps.attributes = this.getContextAttributes();
            const info = this.getExtension('WEBGL_debug_renderer_info');
            fps.renderer = info ? this.getParameter(info.UNMASKED_RENDERER_WEBGL)
                                : this.getParameter(this.RENDERER);
          }
          return call.apply(this, args);
        };
      }
    }
    const loop = (t) => {
      ++fps.count;
      if (fps.times) fps.times.push(t);
      requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
  });
  const query = `?profile=fps&autoplay&set=balls=60&seed=9`;
  await page.goto(site + (game ? query : `bare.html?quads=${quads}`));
  await page.waitForFunction('window.varnelloStarted', {timeout: 120000});
  let before = {state: 'bare', balls: 0};
  if (game) {
    const end = Date.now() + 60000;
    while ((before = await runState(page)).state !== 'Playing') {
      if (Date.now() > end) throw new Error('the built-in player did not start a run');
      await sleep(250);
    }
  }
  await sleep(SETTLE_MS);
  if (game) before = await runState(page);
  const canvas = await page.evaluate(() => {
    const c = document.querySelector('canvas');
    return [c.width, c.height];
  });
  await page.evaluate(() => { window.webFps.times = []; });
  const a = await sample(page, browser.process().pid, game);
  await sleep(SECONDS * 1000);
  const b = await sample(page, browser.process().pid, game);
  const times = await page.evaluate(() => window.webFps.times);
  const after = game ? await runState(page) : {state: 'bare', balls: 0};
  await context.close();

  const wall = (b.raf.now - a.raf.now) / 1000;
  const gaps = [];
  for (let i = 1; i < times.length; ++i) gaps.push(times[i] - times[i - 1]);
  gaps.sort((x, y) => x - y);
  const pct = (p) => gaps.length ? gaps[Math.min(gaps.length - 1, Math.floor(p * gaps.length))] : 0;
  const cpu = {};
  for (const k of Object.keys(b.cpu)) cpu[k] = (b.cpu[k] - (a.cpu[k] || 0)) / wall;
  const r = {
    kind, scale, page: game ? 'game' : `bare, ${quads} quads`, canvas: canvas.join('x'), seconds: wall,
    rafFps: (b.raf.count - a.raf.count) / wall,
    drawsPerFrame: (b.raf.draws - a.raf.draws) / Math.max(1, b.raf.count - a.raf.count),
    attributes: b.raf.attributes, renderer: b.raf.renderer,
    gapMedianMs: pct(0.5), gap95Ms: pct(0.95),
    cpu, cpuTotal: Object.values(cpu).reduce((s, v) => s + v, 0),
    xCores: a.x === null ? null : (b.x - a.x) / wall,
    load: load(), errors,
  };
  if (game) {
    const frames = b.stats.frames - a.stats.frames;
    r.gameFps = frames / wall;
    r.ticksPerSecond = (b.stats.ticks - a.stats.ticks) / wall;
    r.busyMsPerFrame = frames ? (b.stats.busy_ms - a.stats.busy_ms) / frames : 0;
    r.drawMsPerFrame = frames ? (b.stats.draw_ms - a.stats.draw_ms) / frames : 0;
    r.run = `${before.state} with ${before.balls} balls -> ${after.state} with ${after.balls}`;
  }
  return r;
}

function line(r) {
  const cpu = Object.entries(r.cpu).filter(([, v]) => v >= 0.005)
                  .sort((x, y) => y[1] - x[1]).map(([k, v]) => `${k} ${v.toFixed(2)}`).join(', ');
  const parts = [`${r.kind} scale ${r.scale} ${r.page} ${r.canvas}:`,
                 `${r.rafFps.toFixed(1)} animation frames/s`];
  if (r.page === 'game')
    parts.push(`game ${r.gameFps.toFixed(1)} fps, ${r.ticksPerSecond.toFixed(1)} ticks/s, ` +
               `frame callback ${r.busyMsPerFrame.toFixed(2)} ms (drawing ` +
               `${r.drawMsPerFrame.toFixed(2)})`);
  const at = r.attributes || {};
  if (r.renderer)
    parts.push(`${r.drawsPerFrame.toFixed(1)} draw calls a frame (${r.renderer}; antialias ` +
               `${at.antialias}, depth ${at.depth}, alpha ${at.alpha})`);
  parts.push(`frame gap median ${r.gapMedianMs.toFixed(1)} ms, 95th ${r.gap95Ms.toFixed(1)} ms`);
  parts.push(`CPU ${r.cpuTotal.toFixed(2)} cores (${cpu})` +
             (r.xCores === null ? '' : `, X ${r.xCores.toFixed(2)} cores`));
  parts.push(`load ${r.load}`);
  if (r.run) parts.push(r.run);
  if (r.errors.length) parts.push(`page errors: ${r.errors.join('; ')}`);
  return parts.join('; ');
}

async function main() {
  const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), 'varnello-fps-site-'));
  for (const f of ['index.html', 'manifest.json', 'sw.js', 'varnello.js', 'varnello.wasm',
                   'varnello.data', 'icons'])
    fs.cpSync(path.join(buildDir, f), path.join(siteDir, f), {recursive: true});
  const server = await serve(siteDir);
  const site = `http://127.0.0.1:${server.address().port}/`;
  console.log(`web-fps: ${site}, ${SECONDS} s a measurement, ${ROUNDS} round(s), host ` +
              `${os.cpus().length} x ${os.cpus()[0].model.trim()}` +
              (process.env.WEB_FPS_CPUS ? `, the browser on cores ${process.env.WEB_FPS_CPUS}` : ''));
  const results = [];
  try {
    for (const kind of KINDS) {
      const profileDir = fs.mkdtempSync(path.join(os.tmpdir(), `varnello-fps-${kind}-`));
      const browser = await launch(kind, profileDir);
      console.log(`${kind}: ${await browser.version()}`);
      try {
        for (let round = 1; round <= ROUNDS; ++round)
          for (const scale of SCALES)
            for (const quads of [null, ...(round === 1 ? QUADS : [])]) {
              // the game every round, the bare page in the first
              const r = await measure(browser, kind, site, scale, quads === null, quads);
              console.log(line(r));
              results.push(r);
            }
      } finally {
        await browser.close();
        fs.rmSync(profileDir, {recursive: true, force: true});
        fs.rmSync(`${profileDir}-${kind}.sh`, {force: true});
      }
    }
  } finally {
    server.close();
    fs.rmSync(siteDir, {recursive: true, force: true});
  }
  // One row a browser, scale and page: the median over the rounds, and the range.
  console.log('\n| browser | scale | canvas | page | fps (median) | fps (range) | ticks/s | ' +
              'frame callback ms | browser CPU, cores | load |');
  console.log('|---|---:|---|---|---:|---|---:|---:|---:|---|');
  const groups = new Map();
  for (const r of results) {
    const key = `${r.kind}|${r.scale}|${r.page}`;
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(r);
  }
  const median = (xs) => {
    const s = xs.slice().sort((a, b) => a - b);
    return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  };
  for (const rs of groups.values()) {
    const r = rs[0], fps = rs.map((x) => x.rafFps);
    const game = r.page === 'game';
    console.log(`| ${r.kind} | ${r.scale} | ${r.canvas} | ${r.page} | ${median(fps).toFixed(1)} | ` +
                `${Math.min(...fps).toFixed(1)}-${Math.max(...fps).toFixed(1)} | ` +
                `${game ? median(rs.map((x) => x.ticksPerSecond)).toFixed(1) : ''} | ` +
                `${game ? median(rs.map((x) => x.busyMsPerFrame)).toFixed(2) : ''} | ` +
                `${median(rs.map((x) => x.cpuTotal)).toFixed(2)} | ` +
                `${rs.map((x) => x.load).join(', ')} |`);
  }
  if (process.env.WEB_FPS_JSON)
    fs.writeFileSync(process.env.WEB_FPS_JSON, JSON.stringify(results, null, 2) + '\n');
  if (results.some((r) => r.errors.length)) process.exit(1);
}

main().catch((e) => {
  console.error(`web-fps: ${e.stack || e}`);
  process.exit(1);
});
