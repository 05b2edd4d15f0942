// Time to the first drawn frame of the web build, five cold loads (cache off, a fresh
// browser context each) as a phone (390 x 844 at device scale 3): the milliseconds from the
// start of navigation to the end of the game's first frame, and their median.
//
//   python3 -m http.server -d build-web 8000 &
//   node tests/web/first_frame.js http://127.0.0.1:8000/
'use strict';
const puppeteer = require('puppeteer-core');

(async () => {
  const url = process.argv[2] || 'http://127.0.0.1:8000/';
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader']});
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setCacheEnabled(false);
    await page.emulate({
      viewport: {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true},
      userAgent: ''});
    await page.goto(url);
    await page.waitForFunction('window.varnelloStarted', {timeout: 60000});
    times.push(Math.round(await page.evaluate('window.varnelloFirstFrameMs')));
    await context.close();
  }
  await browser.close();
  const median = times.slice().sort((a, b) => a - b)[2];
  console.log(`first frame (ms): ${times.join(', ')}; median ${median}`);
})();
