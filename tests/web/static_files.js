// The built page's files as the browser tests and benchmarks serve them: by extension's
// type, never cached, and nothing outside the folder.
'use strict';
const fs = require('fs');
const path = require('path');

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream', '.json': 'application/json',
               '.png': 'image/png', '.ico': 'image/x-icon'};

// Answers a request for `name` (a URL path, '/' is index.html) from `dir`: the file, or 404.
function sendFile(dir, name, res) {
  const file = path.join(dir, name === '/' ? 'index.html' : name);
  if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                      'Cache-Control': 'no-store'});
  fs.createReadStream(file).pipe(res);
}

// The URL path of a request, decoded.
function requestPath(req) {
  return decodeURIComponent(new URL(req.url, 'http://x').pathname);
}

module.exports = {sendFile, requestPath};
