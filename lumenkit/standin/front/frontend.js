// The least of the browser front end that the component records need: it reads the text frames
// of one client's socket, in order, mounts the records they carry, each as its own Vue app with
// Element Plus and Vuetify, runs the commands, and keeps what the page sends back (onserver
// calls) and what Vue reported, for the driver to collect.
"use strict";
(() => {
  const { createApp, reactive, nextTick, watch, computed, h } = Vue;
  const outbox = [];              // {cid, event, payload}, in the order the page sent them
  const reports = { errors: [], warnings: [] };
  const mounted = new Map();      // record id -> {host, app, vm, data, record}
  const received = [];            // {func, data} of every command run, in order
  const root = () => document.getElementById("lk-root");

  // What onserver sends: JSON values as they are, DOM events and component instances as a
  // few plain fields, so a payload always survives the trip to the server.
  function plain(value, depth = 0) {
    if (value === null || typeof value !== "object") {
      return typeof value === "function" || value === undefined ? null : value;
    }
    if (value instanceof Event) {
      const out = { type: value.type };
      for (const key of ["key", "button", "clientX", "clientY"]) if (key in value) out[key] = value[key];
      if (value.target && "value" in value.target) out.value = value.target.value;
      return out;
    }
    if (value instanceof Node || depth > 8) return null;
    if (Array.isArray(value)) return value.map((v) => plain(v, depth + 1));
    if (value.$ && value.$.uid !== undefined) return null;   // a component instance
    const out = {};
    for (const [key, v] of Object.entries(value)) out[key] = plain(v, depth + 1);
    return out;
  }

  function send(cid, event, payload) {
    outbox.push({ cid, event, payload: payload === undefined ? null : plain(payload) });
  }

  // A script kept in the data, run with `data`, the DOM event being handled and the call's
  // further arguments in scope; its value is returned.
  function runScript(cid, data, key, args) {
    const script = data[key];
    if (typeof script !== "string") throw new Error(`invoke_js: no script under ${JSON.stringify(key)} in ${cid}`);
    return new Function("data", "event", "args", script)(data, window.event, args);
  }

  // A table cell drawn from a template text (`code`) with its row in scope as `item`.
  const mycell = {
    props: ["item", "code"],
    setup(props) {
      const cell = computed(() => ({ props: ["item"], template: String(props.code || "") }));
      return () => h(cell.value, { item: props.item });
    },
  };

  function install(app, cid) {
    app.use(ElementPlus);
    app.use(Vuetify.createVuetify());
    // The page's router, for the packs' own route links (breadcrumb items).
    if (window.router) app.config.globalProperties.$router = window.router;
    app.component("mycell", mycell);
    app.config.errorHandler = (err, vm, info) => reports.errors.push(`${cid}: ${info}: ${err && err.stack || err}`);
    app.config.warnHandler = (msg, vm, trace) => {
      // The template compiler reports through warn: a template that does not compile is an error.
      (/^Template compilation error/.test(msg) ? reports.errors : reports.warnings).push(`${cid}: ${msg}${trace}`);
    };
    return app;
  }

  // The template as the front end reads it: an event binding written "\@" is the plain one, and
  // a lifecycle hook written "@hook:" (the card's mount) is Vue 3's "@vue:".
  const asRead = (template) => template.replace(/\\@/g, "@").replace(/@hook:/g, "@vue:");

  function vuetifyApp(record) {
    const content = record.content || {};
    const options = content.options || {};
    const data = reactive(options.data || {});
    const cid = record.id;
    const app = createApp({
      template: asRead(content.template || ""),
      setup() {
        // A template-kind component reports the browser's edits of its data.
        if (record.type === "template") watch(data, () => send(cid, "sync_data", data), { deep: true });
        return {
          data,
          onserver: (event, payload) => send(cid, event, payload),
          invoke_js: (key, ...args) => runScript(cid, data, key, args),
        };
      },
    });
    return { app, data, visible: options.visible !== false };
  }

  function textFrom(url) {
    const comma = url.indexOf(",");
    const head = url.slice(0, comma);
    const body = url.slice(comma + 1);
    if (!head.endsWith(";base64")) return decodeURIComponent(body);
    return new TextDecoder().decode(Uint8Array.from(atob(body), (c) => c.charCodeAt(0)));
  }

  // A single-file component from its data URL: the template, the script's `module.exports`
  // (Element Plus's services in scope) and its style; `fetchData()` and `webbridge` on `this`.
  function vueFileApp(record) {
    const content = record.content || {};
    const cid = record.id;
    const source = textFrom(String(content.vuefile || ""));
    const part = (tag) => {
      const open = source.search(new RegExp(`<${tag}(\\s[^>]*)?>`));
      const close = source.lastIndexOf(`</${tag}>`);
      return open < 0 || close < 0 ? "" : source.slice(source.indexOf(">", open) + 1, close);
    };
    const module = { exports: {} };
    new Function("module", "exports", "ElMessageBox", "ElMessage", part("script"))(
      module, module.exports, ElementPlus.ElMessageBox, ElementPlus.ElMessage);
    const style = part("style");
    if (style) document.head.appendChild(Object.assign(document.createElement("style"), { textContent: style }));
    const data = reactive(content.data || {});
    const app = createApp({ ...module.exports, template: asRead(part("template")) });
    app.config.globalProperties.fetchData = () => data;
    app.config.globalProperties.webbridge = { forwardData: (vm, event, payload) => send(cid, event, payload) };
    return { app, data, visible: true };
  }

  // Kinds with no template: the least element that shows what they hold.
  function plainElement(record) {
    const content = record.content || {};
    const el = document.createElement("div");
    switch (record.type) {
      case "html":
        el.innerHTML = content.html || "";
        el.hidden = content.visible === false;
        break;
      case "markdown":
        el.innerHTML = marked.parse(String(content.markdown || ""));
        if (content.options && content.options.className) el.className = content.options.className;
        break;
      case "text":
        el.textContent = content.text == null ? "" : String(content.text);
        break;
      case "space":
        el.dataset.content = "true";
        el.style.display = "flex";
        break;
      case "sidebar":   // the page's side column, here a plain container in the flow; its style is the host's
        el.dataset.content = "true";
        break;
      case "echarts": {
        el.style.width = content.width || "100%";
        el.style.height = content.height || "400px";
        if (content.border) el.style.border = "1px solid #ddd";
        const chart = echarts.init(el);
        chart.setOption(content.option || {});
        // The chart's click, as the handler reads it: the clicked item's plain fields.
        chart.on("click", (p) => send(record.id, "click", {
          componentType: p.componentType, seriesType: p.seriesType, seriesIndex: p.seriesIndex,
          seriesName: p.seriesName, name: p.name, dataIndex: p.dataIndex, data: p.data, value: p.value,
        }));
        return { el, chart };
      }
      case "plugin": {
        // The plug-in's own page in an iframe; its size as given, its style on top.
        const frame = document.createElement("iframe");
        frame.src = content.src || "";
        if (content.width != null) frame.setAttribute("width", String(content.width));
        if (content.height != null) frame.setAttribute("height", String(content.height));
        if (content.style) frame.style.cssText = String(content.style);
        el.appendChild(frame);
        break;
      }
      case "soundpane":
      case "video": {
        const media = document.createElement(record.type === "video" ? "video" : "audio");
        const options = content.options || {};
        // The options' "src" is the current source (written by the handle), the content's the first.
        media.src = options.src || content.src || "";
        media.controls = true;
        el.appendChild(media);
        if (record.type === "video") {
          // The video's other options are its element's attributes.
          for (const [name, value] of Object.entries(options)) {
            if (name !== "src" && value !== false && value != null && typeof value !== "object") {
              media.setAttribute(name, value === true ? "" : String(value));
            }
          }
        }
        if (record.type === "soundpane") {
          for (const [dom, event] of [["play", "soundpane-play"], ["pause", "soundpane-pause"],
                                      ["ended", "soundpane-ended"], ["error", "soundpane-error"]]) {
            media.addEventListener(dom, () => send(record.id, event, { src: media.currentSrc || media.src }));
          }
        }
        return { el, media };
      }
      default:
        reports.warnings.push(`${record.id}: kind ${JSON.stringify(record.type)} is not drawn by the stand-in`);
    }
    return { el };
  }

  // Where a record goes: an area ("<parent>#<element id>") is that element of the parent; a
  // container is its element marked data-content, or its root element (so a v-show there hides
  // the contents too), or its host.
  const ownerOf = (parent) => String(parent).split("#")[0];

  function placeOf(record) {
    const parent = record.parent;
    if (parent == null) return root();
    const owner = mounted.get(ownerOf(parent));
    if (!owner) return null;
    const hash = parent.indexOf("#");
    if (hash >= 0) return owner.host.querySelector(`[id="${CSS.escape(parent.slice(hash + 1))}"]`);
    const top = owner.vm && owner.vm.$el;
    return owner.host.querySelector('[data-content="true"]') || (top instanceof Element ? top : owner.host);
  }

  async function placed(record) {
    for (let tries = 0; tries < 20; tries++) {
      const place = placeOf(record);
      if (place) return place;
      await nextTick();
      await new Promise((done) => setTimeout(done, 10));
    }
    reports.errors.push(`${record.id}: no place for it in ${JSON.stringify(record.parent)}`);
    return root();
  }

  function unmount(cid) {
    const old = mounted.get(cid);
    if (!old) return null;
    if (old.app) old.app.unmount();
    if (old.chart) old.chart.dispose();
    mounted.delete(cid);
    return old.host;
  }

  // A record sent again replaces the rendered component where it stands.
  async function mountOne(record) {
    const kids = [...mounted.values()].filter((e) => e.record && e.record.parent != null &&
                                                    ownerOf(e.record.parent) === record.id);
    const before = unmount(record.id);
    const host = document.createElement("div");
    host.className = "lk-record";
    host.dataset.lkId = record.id;
    host.dataset.lkKind = record.type;
    // The record's own inline style (show and hide write its display there).
    const options = record.content && record.content.options;
    if (options && typeof options.style === "string") host.style.cssText = options.style;
    if (before) before.replaceWith(host);
    else (await placed(record)).appendChild(host);
    let entry;
    try {
      if (record.type === "vuetify" || record.type === "template" || record.type === "vue_file") {
        const made = record.type === "vue_file" ? vueFileApp(record) : vuetifyApp(record);
        install(made.app, record.id);
        host.hidden = !made.visible;
        const target = host.appendChild(document.createElement("div"));
        entry = { host, app: made.app, data: made.data, vm: made.app.mount(target) };
      } else {
        const made = plainElement(record);
        host.appendChild(made.el);
        entry = { host, chart: made.chart, media: made.media };
      }
    } catch (err) {
      reports.errors.push(`${record.id}: ${err && err.stack || err}`);
      entry = { host };
    }
    entry.record = record;
    mounted.set(record.id, entry);
    // A container drawn anew keeps the records placed in it (a dialog's body shows a tick later).
    if (kids.length) await nextTick();
    for (const kid of kids) (placeOf(kid.record) || host).appendChild(kid.host);
    const css = record.content && record.content.options && record.content.options.data &&
      record.content.options.data._css;
    if (typeof css === "string" && css) {
      host.appendChild(Object.assign(document.createElement("style"), { textContent: css }));
    }
  }

  async function mount(records) {
    for (const record of records) await mountOne(record);
    await nextTick();
  }

  // The player's commands; a refused play() is the page's error, as it would be in a real page.
  const mediaMethods = {
    play: (m) => { m.play().catch((err) => reports.errors.push(`play: ${err}`)); },
    pause: (m) => m.pause(),
    seek: (m, p) => { m.currentTime = p.seconds; },
    reload: (m) => m.load(),
    setVolume: (m, p) => { m.volume = p.volume; },
  };

  // A "call_method" command: "eval_js" runs its script with the component's refs and args.
  function callMethod(payload) {
    const entry = mounted.get(payload.cid);
    if (!entry) throw new Error(`call_method: no component ${payload.cid}`);
    if (payload.method === "eval_js") {
      // Each of the args is also in scope under its own name (a script reads `rowIndex`).
      const args = payload.args || {};
      return new Function("inner_refs", "args", "data", ...Object.keys(args), payload.script)(
        entry.vm ? entry.vm.$refs : {}, args, entry.data, ...Object.values(args));
    }
    if (entry.chart && payload.method === "resize") return entry.chart.resize();
    if (entry.chart && payload.method === "clear") return entry.chart.clear();
    const media = entry.media;
    if (media && payload.method in mediaMethods) return mediaMethods[payload.method](media, payload);
    reports.warnings.push(`${payload.cid}: call_method ${JSON.stringify(payload.method)} is not run by the stand-in`);
    return null;
  }

  // The frame text as the server's encoder writes it: strict JSON, except that a non-finite
  // float is the bare token NaN, Infinity or -Infinity (never inside a string).
  const NUMBER = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;
  const WORDS = [["true", true], ["false", false], ["null", null],
                 ["NaN", NaN], ["Infinity", Infinity], ["-Infinity", -Infinity]];

  function parseFrame(text) {
    let at = 0;
    const fail = (what) => { throw new SyntaxError(`${what} at offset ${at}`); };
    const space = () => { while (at < text.length && " \t\n\r".includes(text[at])) at++; };
    const expect = (c) => { space(); if (text[at] !== c) fail(`expected ${JSON.stringify(c)}`); at++; };
    function string() {
      const start = at++;
      while (at < text.length && text[at] !== '"') at += text[at] === "\\" ? 2 : 1;
      if (at >= text.length) fail("unterminated string");
      at++;
      return JSON.parse(text.slice(start, at));   // the escapes and control characters, strictly
    }
    function value() {
      space();
      const c = text[at];
      if (c === "{") {
        at++;
        const out = {};
        space();
        if (text[at] === "}") { at++; return out; }
        for (;;) {
          space();
          if (text[at] !== '"') fail("expected a key");
          const key = string();
          expect(":");
          // A key "__proto__" is an own entry, as JSON.parse makes it.
          Object.defineProperty(out, key, { value: value(), writable: true, enumerable: true, configurable: true });
          space();
          if (text[at] === ",") { at++; continue; }
          expect("}");
          return out;
        }
      }
      if (c === "[") {
        at++;
        const out = [];
        space();
        if (text[at] === "]") { at++; return out; }
        for (;;) {
          out.push(value());
          space();
          if (text[at] === ",") { at++; continue; }
          expect("]");
          return out;
        }
      }
      if (c === '"') return string();
      for (const [word, v] of WORDS) if (text.startsWith(word, at)) { at += word.length; return v; }
      NUMBER.lastIndex = at;
      const number = NUMBER.exec(text);
      if (number) { at += number[0].length; return Number(number[0]); }
      return fail(c === undefined ? "unexpected end" : `unexpected ${JSON.stringify(c)}`);
    }
    const out = value();
    space();
    if (at < text.length) fail("text after the value");
    return out;
  }

  const hostOf = (cid, what) => {
    const entry = mounted.get(cid);
    if (!entry) reports.warnings.push(`${what}: no component ${JSON.stringify(cid)} on the page`);
    return entry && entry.host;
  };

  // Element Plus's services, where a page's scripts look for them.
  Object.assign(window, { ElMessage: ElementPlus.ElMessage, ElNotification: ElementPlus.ElNotification,
                          ElMessageBox: ElementPlus.ElMessageBox });

  // The commands of a "server_command" frame, by name; each is also kept in `received`.
  const commands = {
    call_method: callMethod,
    batch_process: (data) => {
      // Shown first: an id hidden after it was shown, before the batch, ends hidden (as its record).
      for (const cid of data.show || []) { const host = hostOf(cid, "batch_process"); if (host) host.style.display = "block"; }
      for (const cid of data.hide || []) { const host = hostOf(cid, "batch_process"); if (host) host.style.display = "none"; }
    },
    notify: (data) => {
      const options = { title: String(data.title ?? ""), message: String(data.msg ?? ""), duration: data.duration,
                        position: data.position, dangerouslyUseHTMLString: data.dangerouslyUseHTMLString === true };
      if (data.type) options.type = data.type;
      ElementPlus.ElNotification(options);
    },
    message: (data) => {
      const options = { message: String(data.msg ?? ""), plain: data.plain === true,
                        dangerouslyUseHTMLString: data.dangerously_use_html_string === true,
                        customClass: data.custom_class || "", duration: data.duration, showClose: data.show_close === true,
                        offset: data.offset, placement: data.placement, grouping: data.grouping === true,
                        repeatNum: data.repeat_num };
      if (data.type) options.type = data.type;
      ElementPlus.ElMessage(options);
    },
    // The stand-in has one page: a switch is only kept (see `received`) and named in the title.
    openpage: (data) => { if (data.pagetitle) document.title = String(data.pagetitle); },
    // Run in the page's global scope, as a script element would.
    experimental_js: (data) => { (0, eval)(String(data.jscode ?? "")); },
    postMessage: (data) => {
      const host = hostOf(data.componentId, "postMessage");
      const frame = host && host.querySelector("iframe");
      if (frame) frame.contentWindow.postMessage(data, "*");
    },
    debug: (data) => { console.debug("lumenkit debug", data); },
    // No system API is known to the stand-in: each request is kept and warned of.
    system_api: (data) => { reports.warnings.push(`system_api ${JSON.stringify(data.apiname)} is not run by the stand-in`); },
    // The binary frames that follow are PCM of this format; the stand-in does not play them.
    audio_metadata: () => {},
  };

  function runCommand(func, data) {
    received.push({ func, data });
    if (!Object.hasOwn(commands, func)) {
      reports.warnings.push(`command ${JSON.stringify(func)} is not run by the stand-in`);
      return null;
    }
    return commands[func](data);
  }

  // Text frames as the socket received them, in order, each as [its number on the socket, text].
  async function receive(frames) {
    for (const [n, text] of frames) {
      let frame;
      try {
        frame = parseFrame(text);
      } catch (err) {
        const shown = text.length > 300 ? `${text.slice(0, 300)}...` : text;
        throw new Error(`frame ${n} does not parse: ${err.message}: ${shown}`);
      }
      if (frame && frame.type === "server_mutation") {
        // Every record the frame carries is drawn, replacing the one drawn before.
        const records = Object.values(frame.components || {});
        await mount(records);
      } else if (frame && frame.type === "server_command") {
        runCommand(frame.func, frame.data);
        await nextTick();
      } else {
        reports.warnings.push(`frame ${n} is neither a server_mutation nor a server_command`);
      }
    }
  }

  window.addEventListener("error", (e) => reports.errors.push(`page: ${e.message}`));
  window.addEventListener("unhandledrejection", (e) => reports.errors.push(`page: ${e.reason}`));

  window.lumenkit = {
    receive,
    parseFrame,
    received,
    data: (cid) => mounted.has(cid) ? mounted.get(cid).data : undefined,
    // What happened since the last take: the page's events and Vue's reports.
    take: () => ({ events: outbox.splice(0), errors: reports.errors.splice(0), warnings: reports.warnings.splice(0) }),
  };
})();
