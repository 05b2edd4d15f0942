// The game's offline copy. scripts/build-web.sh writes the build's version and its file
// list in place of the two markers below, so every new build is a new worker with a cache
// of its own. The first visit stores every file; later visits are served from that cache,
// with or without a network. A new build installs beside the running one and takes over
// when the page asks (index.html does once it is running); the older caches go then.
'use strict';

const VERSION = '@VERSION@';
const FILES = [@FILES@];
const PREFIX = 'varnello-';
const CACHE = PREFIX + VERSION;

self.addEventListener('install', (event) => {
  // Revalidated with the server, so a file kept in the browser's own cache from an older
  // build cannot slip into this build's copy.
  event.waitUntil(caches.open(CACHE).then(
      (cache) => cache.addAll(FILES.map((f) => new Request(f, {cache: 'no-cache'})))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((keys) => Promise.all(
                                keys.filter((k) => k.startsWith(PREFIX) && k !== CACHE)
                                    .map((k) => caches.delete(k))))
                      .then(() => self.clients.claim()));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let name = url.pathname.slice(scope.pathname.length);
  if (name === '') name = 'index.html';
  if (!FILES.includes(name)) return;
  // The page's options live in its query string: one copy of the page serves them all.
  event.respondWith(caches.open(CACHE)
                        .then((cache) => cache.match(name))
                        .then((hit) => hit || fetch(request)));
});
