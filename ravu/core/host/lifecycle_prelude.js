(function () {
  var life = window.__ravu_lifecycle;
  if (!life || typeof life !== "object") life = {};
  if (typeof life.ready !== "boolean") life.ready = false;
  if (typeof life.foreground !== "boolean") life.foreground = true;
  if (!Array.isArray(life.startupUrls)) life.startupUrls = [];
  if (!Array.isArray(life.startupFiles)) life.startupFiles = [];
  function update(name) {
    if (name === "lifecycle:ready") life.ready = true;
    else if (name === "lifecycle:foreground" || name === "lifecycle:activate" ||
             name === "lifecycle:reopen") life.foreground = true;
    else if (name === "lifecycle:background") life.foreground = false;
  }
  if (typeof window.__ravu_dispatch_event === "function" && !window.__ravu_lifecycle_wrapped) {
    var previous = window.__ravu_dispatch_event;
    window.__ravu_dispatch_event = function (name, payload) {
      update(name);
      return previous(name, payload);
    };
    window.__ravu_lifecycle_wrapped = true;
  }
  window.__ravu_lifecycle = life;
  if (!life.__readyScheduled) {
    life.__readyScheduled = true;
    setTimeout(function () {
      life.ready = true;
      if (typeof window.__ravu_dispatch_event === "function") {
        window.__ravu_dispatch_event("lifecycle:ready", {});
      }
    }, 0);
  }
})();
