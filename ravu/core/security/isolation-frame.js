(function () {
  'use strict';

  var keyBytes = new Uint8Array(__ISOLATION_KEY__);
  var encoder = new TextEncoder();

  var K = [
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
  ];

  function rotate(x, n) {
    return (x >>> n) | (x << (32 - n));
  }

  // SHA-256 of a byte array, for frames where the browser offers no Web Cryptography.
  function sha256(data) {
    var h = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];
    var padded = new Uint8Array(((data.length + 72) >> 6) << 6);
    padded.set(data);
    padded[data.length] = 0x80;
    var view = new DataView(padded.buffer);
    var bits = data.length * 8;
    view.setUint32(padded.length - 8, Math.floor(bits / 0x100000000));
    view.setUint32(padded.length - 4, bits >>> 0);
    var w = new Uint32Array(64);
    for (var offset = 0; offset < padded.length; offset += 64) {
      var i;
      for (i = 0; i < 16; i++) w[i] = view.getUint32(offset + i * 4);
      for (i = 16; i < 64; i++) {
        var s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >>> 3);
        var s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >>> 10);
        w[i] = (w[i - 16] + s0 + w[i - 7] + s1) >>> 0;
      }
      var a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
      for (i = 0; i < 64; i++) {
        var t1 = (k + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                  K[i] + w[i]) >>> 0;
        var t2 = ((rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) >>> 0;
        k = g;
        g = f;
        f = e;
        e = (d + t1) >>> 0;
        d = c;
        c = b;
        b = a;
        a = (t1 + t2) >>> 0;
      }
      h[0] = (h[0] + a) >>> 0;
      h[1] = (h[1] + b) >>> 0;
      h[2] = (h[2] + c) >>> 0;
      h[3] = (h[3] + d) >>> 0;
      h[4] = (h[4] + e) >>> 0;
      h[5] = (h[5] + f) >>> 0;
      h[6] = (h[6] + g) >>> 0;
      h[7] = (h[7] + k) >>> 0;
    }
    var digest = new Uint8Array(32);
    var out = new DataView(digest.buffer);
    for (var j = 0; j < 8; j++) out.setUint32(j * 4, h[j]);
    return digest;
  }

  function hmacSha256(key, message) {
    if (key.length > 64) key = sha256(key);
    var inner = new Uint8Array(64 + message.length);
    var outer = new Uint8Array(64 + 32);
    for (var i = 0; i < 64; i++) {
      var byte = i < key.length ? key[i] : 0;
      inner[i] = byte ^ 0x36;
      outer[i] = byte ^ 0x5c;
    }
    inner.set(message, 64);
    outer.set(sha256(inner), 64);
    return sha256(outer);
  }

  function hex(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i++) text += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
    return text;
  }

  function ownSigner(text) {
    return Promise.resolve(hex(hmacSha256(keyBytes, encoder.encode(text))));
  }

  // A function from a text to its signature, by the browser's Web Cryptography when it exists.
  function makeSigner() {
    var subtle = window.crypto && window.crypto.subtle;
    if (!subtle || !subtle.importKey) return Promise.resolve(ownSigner);
    return subtle.importKey('raw', keyBytes, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign'])
      .then(function (key) {
        return function (text) {
          return subtle.sign('HMAC', key, encoder.encode(text)).then(function (mac) {
            return hex(new Uint8Array(mac));
          });
        };
      }, function () {
        return ownSigner;
      });
  }

  function deliver(envelope) {
    var text = JSON.stringify(envelope);
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.__ravu__) {
      handlers.__ravu__.postMessage(text);
    } else if (window.chrome && window.chrome.webview) {
      window.chrome.webview.postMessage(text);
    } else if (window.__ravu_android__) {
      window.__ravu_android__.postMessage(text);
    }
  }

  makeSigner().then(function (sign) {
    var initialised = false;
    window.addEventListener('message', function (event) {
      var data = event.data;
      if (initialised || !data || data.__ravu_isolation_init !== true) return;
      if (event.source !== window.parent || !event.ports || event.ports.length !== 1) return;
      initialised = true;
      var port = event.ports[0];
      port.onmessage = function (message) {
        var body = message.data;
        if (!body || body.__ravu_isolation !== true) return;
        var payload = JSON.stringify(body.payload);
        sign(payload).then(function (mac) {
          deliver({ __isolation_hmac: mac, __isolation_payload: payload });
        });
      };
      port.start();
    });
    window.parent.postMessage({ __ravu_isolation_ready: true }, '*');
  });
})();
