// The way out of the page while the isolation frame is on: every message goes, wrapped, through a
// port to the frame "__ravu_isolation__", which signs it for the native side. Messages posted
// before the frame is ready wait in order.
(function () {
  'use strict';
  var ready = false;
  var port = null;
  var queue = [];

  function flush() {
    if (!ready || !port) return;
    queue.splice(0).forEach(function (wrapped) {
      port.postMessage(wrapped);
    });
  }

  window.addEventListener('message', function (event) {
    if (!event.data || event.data.__ravu_isolation_ready !== true) return;
    var frame = document.getElementById('__ravu_isolation__');
    if (!frame || event.source !== frame.contentWindow) return;
    ready = true;
    if (!port) {
      var channel = new MessageChannel();
      port = channel.port1;
      if (typeof port.start === 'function') port.start();
      frame.contentWindow.postMessage({ __ravu_isolation_init: true }, '*', [channel.port2]);
    }
    flush();
  });

  window.__ravu_transport = function (message) {
    if (window.__ravu_ipc_token) message.__ravuIpcToken = window.__ravu_ipc_token;
    queue.push({ __ravu_isolation: true, payload: message });
    flush();
  };
})();
