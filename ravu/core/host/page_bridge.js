// The page's side of the framework: `window.__ravu` and the entry points through which answers,
// events and channel messages come back as evaluated script. A message leaves the page through
// `window.__ravu_transport` when an earlier script set one (the isolation bridge), else as JSON text
// to the web view's handler "__ravu__" with the window's IPC token.
(function () {
  'use strict';
  if (window.__ravu && window.__ravu.isNative) return;

  function post(message) {
    if (typeof window.__ravu_transport === 'function') {
      window.__ravu_transport(message);
      return;
    }
    if (window.__ravu_ipc_token) message.__ravuIpcToken = window.__ravu_ipc_token;
    window.webkit.messageHandlers.__ravu__.postMessage(JSON.stringify(message));
  }

  if (!Array.isArray(window.__ravu_startup_timings)) window.__ravu_startup_timings = [];
  var pending = (window.__ravu_pending = new Map());
  var channels = (window.__ravu_channels = new Map());
  var listeners = (window.__ravu_listeners = new Map());
  // A page that replaces another in the same window keeps its owner; a random start keeps a late
  // answer to the old page from settling one of this page's requests.
  window.__ravu_next_id = 1 + Math.floor(Math.random() * 4503599627370496);

  function nextId() {
    return window.__ravu_next_id++;
  }

  function timing(name, detail) {
    var now = Date.now();
    var performanceMs = window.performance && performance.now ? performance.now() : 0;
    var record = {
      name: name,
      source: 'frontend',
      timestampMs: now,
      performanceMs: performanceMs,
      timeOriginMs:
        window.performance && performance.timeOrigin ? performance.timeOrigin : now - performanceMs,
      readyState: document.readyState,
      url: window.location ? String(window.location.href) : '',
    };
    if (detail && typeof detail === 'object') {
      Object.keys(detail).forEach(function (key) {
        record[key] = detail[key];
      });
    }
    window.__ravu_startup_timings.push(record);
    try {
      window.dispatchEvent(new CustomEvent('ravu:startup-timing', { detail: record }));
    } catch (ignored) {}
    try {
      post({ type: 'ravu_startup_timing', data: record });
    } catch (ignored) {}
  }

  function settle(answer) {
    if (!answer || typeof answer !== 'object') return;
    var waiting = pending.get(answer.id);
    if (!waiting) return;
    if (waiting.timer) clearTimeout(waiting.timer);
    pending.delete(answer.id);
    if (answer.error !== undefined) {
      var error = new Error(answer.error);
      if (answer.code) error.code = answer.code;
      waiting.reject(error);
    } else {
      waiting.resolve(answer.result);
    }
  }

  window.__ravu_resolve = function (text) {
    try {
      var parsed = JSON.parse(text);
      if (Array.isArray(parsed)) parsed.forEach(settle);
      else settle(parsed);
    } catch (error) {
      console.error('Ravu resolve error:', error);
    }
  };

  function invoke(cmd, params, options) {
    return new Promise(function (resolve, reject) {
      var id = nextId();
      var waiting = { resolve: resolve, reject: reject, timer: null };
      var timeout = options && options.timeout;
      if (timeout > 0) {
        waiting.timer = setTimeout(function () {
          pending.delete(id);
          reject(new Error('TimeoutError: command timed out after ' + timeout + 'ms'));
        }, timeout);
      }
      pending.set(id, waiting);
      post({ type: 'ravu_invoke', data: { id: id, cmd: cmd, params: params || {} } });
    });
  }

  function notify(cmd, params) {
    post({ type: 'ravu_notify', data: { id: 0, cmd: cmd, params: params || {} } });
  }

  function batch(invocations) {
    if (!invocations || invocations.length === 0) return Promise.resolve([]);
    var calls = invocations.map(function (invocation) {
      var id = nextId();
      var answer = new Promise(function (resolve, reject) {
        pending.set(id, { resolve: resolve, reject: reject, timer: null });
      }).then(
        function (result) {
          return { result: result };
        },
        function (error) {
          return { error: error.message };
        },
      );
      return { id: id, cmd: invocation.cmd, params: invocation.params || {}, answer: answer };
    });
    post({
      type: 'ravu_batch',
      data: calls.map(function (call) {
        return { id: call.id, cmd: call.cmd, params: call.params };
      }),
    });
    return Promise.all(
      calls.map(function (call) {
        return call.answer;
      }),
    );
  }

  function createChannel() {
    var channel = {
      id: nextId(),
      onMessage: null,
      onClose: null,
      nextIndex: 0,
      buffer: {},
      closeIndex: null,
      toJSON: function () {
        return '__CHANNEL__:' + this.id;
      },
      send: function (data) {
        post({ type: 'ravu_channel_message', data: { channelId: this.id, payload: data } });
      },
      close: function () {
        channels.delete(this.id);
      },
    };
    channels.set(channel.id, channel);
    return channel;
  }

  // Hands the stored messages over in index order, then closes the channel once its end is reached.
  function drain(channel) {
    while (Object.prototype.hasOwnProperty.call(channel.buffer, channel.nextIndex)) {
      var message = channel.buffer[channel.nextIndex];
      delete channel.buffer[channel.nextIndex];
      channel.nextIndex += 1;
      if (typeof channel.onMessage === 'function') channel.onMessage(message);
    }
    if (channel.closeIndex !== null && channel.nextIndex >= channel.closeIndex) {
      channels.delete(channel.id);
      if (typeof channel.onClose === 'function') channel.onClose();
    }
  }

  window.__ravu_dispatch_channel = function (id, data) {
    var channel = channels.get(id);
    if (!channel) return;
    if (!data || typeof data.index !== 'number') {
      if (typeof channel.onMessage === 'function') channel.onMessage(data);
      return;
    }
    var message = data.message;
    if (message && typeof message === 'object' && typeof message.__ravu_channel_payload_id === 'number') {
      invoke('__ravu:channel-payload', { id: message.__ravu_channel_payload_id }).then(
        function (value) {
          channel.buffer[data.index] = value;
          drain(channel);
        },
        function (error) {
          console.error('Ravu channel payload fetch error:', error);
        },
      );
      return;
    }
    channel.buffer[data.index] = message;
    drain(channel);
  };

  window.__ravu_close_channel = function (id, index) {
    var channel = channels.get(id);
    if (!channel) return;
    channel.closeIndex = typeof index === 'number' ? index : channel.nextIndex;
    drain(channel);
  };

  window.__ravu_dispatch_event = function (name, payload) {
    (listeners.get(name) || []).slice().forEach(function (callback) {
      try {
        callback(payload);
      } catch (error) {
        console.error(error);
      }
    });
  };

  function listen(event, callback) {
    if (!listeners.has(event)) listeners.set(event, []);
    listeners.get(event).push(callback);
    var registered = invoke('event:listen', { event: event });
    return function () {
      var list = listeners.get(event) || [];
      var at = list.indexOf(callback);
      if (at >= 0) list.splice(at, 1);
      registered.then(function (id) {
        return invoke('event:unlisten', { id: id });
      });
    };
  }

  function emit(event, payload, target) {
    return invoke('event:emit', {
      event: event,
      payload: payload === undefined ? null : payload,
      target: target,
    });
  }

  function labelled(cmd) {
    return function (label) {
      return invoke(cmd, label ? { label: label } : {});
    };
  }

  function setMenuVisible(visible, label) {
    var params = { visible: !!visible };
    if (label) params.label = label;
    return invoke('__window:set_menu_visible', params);
  }

  // Drag regions: a press inside a marked element moves the window, and the host learns where the
  // marked elements are.
  var dragSelector = '[data-ravu-drag-region]';
  var noDragSelector = '[data-ravu-no-drag-region]';
  document.addEventListener(
    'mousedown',
    function (event) {
      if (event.button !== 0 || !event.target || !event.target.closest) return;
      if (!event.target.closest(dragSelector) || event.target.closest(noDragSelector)) return;
      event.preventDefault();
      post({ type: 'ravu_drag' });
    },
    true,
  );
  function rectangles(selector) {
    var found = [];
    document.querySelectorAll(selector).forEach(function (element) {
      var style = getComputedStyle(element);
      if (style.display === 'none' || style.visibility === 'hidden') return;
      var box = element.getBoundingClientRect();
      if (box.width <= 0 || box.height <= 0) return;
      found.push({ x: box.x, y: box.y, w: box.width, h: box.height });
    });
    return found;
  }
  function publishTo(handler, selector) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers[handler]) return;
    var rects = rectangles(selector);
    var message = window.__ravu_ipc_token
      ? JSON.stringify({ __ravuIpcToken: window.__ravu_ipc_token, rects: rects })
      : rects;
    handlers[handler].postMessage(message);
  }
  var publishing = false;
  function schedulePublish() {
    if (publishing) return;
    publishing = true;
    var frame = window.requestAnimationFrame || function (run) { return setTimeout(run, 16); };
    frame(function () {
      publishing = false;
      publishTo('__ravu_drag_regions__', dragSelector);
      publishTo('__ravu_no_drag_regions__', noDragSelector);
    });
  }
  function watchRegions() {
    new MutationObserver(schedulePublish).observe(document.documentElement, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ['data-ravu-drag-region', 'data-ravu-no-drag-region', 'style', 'class', 'hidden'],
    });
    window.addEventListener('resize', schedulePublish);
    window.addEventListener('scroll', schedulePublish, true);
    schedulePublish();
  }

  timing('document-start-script-injection');
  window.__ravu = {
    isNative: true,
    invoke: invoke,
    notify: notify,
    batch: batch,
    createChannel: createChannel,
    listen: listen,
    emit: emit,
    getWindows: function () {
      return invoke('__window:list');
    },
    getCurrentWindow: function () {
      return invoke('__window:current');
    },
    showWindow: labelled('__window:show'),
    ready: labelled('__window:show'),
    hideWindow: labelled('__window:hide'),
    openDevTools: labelled('__window:open_devtools'),
    closeDevTools: labelled('__window:close_devtools'),
    toggleDevTools: labelled('__window:toggle_devtools'),
    getTheme: labelled('__window:get_theme'),
    isMenuVisible: labelled('__window:is_menu_visible'),
    setTheme: function (theme, label) {
      var params = { theme: theme };
      if (label) params.label = label;
      return invoke('__window:set_theme', params);
    },
    setMenuVisible: setMenuVisible,
    hideMenu: function (label) {
      return setMenuVisible(false, label);
    },
    showMenu: function (label) {
      return setMenuVisible(true, label);
    },
    startDragging: function () {
      post({ type: 'ravu_drag' });
    },
    showContextMenu: function (items) {
      post({ type: 'ravu_context_menu', data: items });
    },
  };
  timing('ipc-bridge-ready');

  function contentLoaded() {
    timing('dom-content-loaded');
    watchRegions();
    var frame = window.requestAnimationFrame || function (run) { return setTimeout(run, 16); };
    frame(function () {
      frame(function () {
        timing('first-frame-content-paint');
      });
    });
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', contentLoaded, { once: true });
  } else {
    contentLoaded();
  }
})();
