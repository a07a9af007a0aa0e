// Injected by the shell at document start into the main frame of its own web views only.
(() => {
  "use strict";
  const handler = window.webkit.messageHandlers.varnelle;
  const post = (op, payload) =>
    handler.postMessage({ op, payload: JSON.stringify(payload ?? null) }).then(
      (answer) => JSON.parse(answer),
      (error) => {
        throw error instanceof Error ? error.message : String(error);
      },
    );

  const listeners = new Map();  // subscription id -> { event, handler }
  const dispatch = (event, payload) => {
    for (const entry of listeners.values()) {
      if (entry.event === event) {
        try { entry.handler(payload); } catch (error) { console.error(error); }
      }
    }
  };
  Object.defineProperty(window, Symbol.for("varnelle.dispatch"), { value: dispatch });

  const api = {
    invoke: (command, args) => post("command", { command, args: args ?? {} }),
    listen: async (event, listener) => {
      const id = await post("event.listen", { event });
      listeners.set(id, { event, handler: listener });
      return id;
    },
    unlisten: async (id) => {
      listeners.delete(id);
      await post("event.unlisten", { id });
    },
    menu: Object.freeze({
      create: (items) => post("menu.create", { items }),
      popup: (id, position, options) => post("menu.popup", { id, position, options }),
      release: (id) => post("menu.release", { id }),
    }),
    window: Object.freeze({
      minimize: () => post("window.minimize"),
      toggleMaximize: () => post("window.toggleMaximize"),
      isMaximized: () => post("window.isMaximized"),
      toggleFullscreen: () => post("window.toggleFullscreen"),
      isFullscreen: () => post("window.isFullscreen"),
      close: () => post("window.close"),
      startDragging: () => post("window.startDragging"),
    }),
  };
  Object.defineProperty(window, "__varnelle", { value: Object.freeze(api), enumerable: false });

  // Drag regions: a press on the marked element itself moves the window, a double click
  // toggles maximize. Presses on its children count only when they let events through.
  window.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    const region = event.target instanceof Element ? event.target : null;
    if (!region || region.getAttribute("data-varnelle-drag-region") !== "self") return;
    event.preventDefault();
    if (event.detail === 2) api.window.toggleMaximize().catch(() => {});
    else if (event.detail === 1) api.window.startDragging().catch(() => {});
  }, true);
})();
