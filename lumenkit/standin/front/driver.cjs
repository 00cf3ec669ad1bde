// Drives one headless Chromium for the test kit (lumenkit/standin/browser.py): one command a
// line on stdin, one answer a line on stdout, both JSON. The page loads Vue, Element Plus,
// Vuetify, marked and ECharts from the local npm folder and then frontend.js.
"use strict";
const path = require("path");
const readline = require("readline");

const npm = path.join(process.env.LUMENKIT_NPM || "/var/cache/lumenkit-ci/npm", "node_modules");
const puppeteer = require(path.join(npm, "puppeteer-core"));
const here = __dirname;
const SCRIPTS = [
  "vue/dist/vue.global.js",
  "element-plus/dist/index.full.js",
  "vuetify/dist/vuetify.js",
  "marked/lib/marked.umd.js",
  "echarts/dist/echarts.js",
].map((f) => path.join(npm, f));
const STYLES = ["element-plus/dist/index.css", "vuetify/dist/vuetify.css"].map((f) => path.join(npm, f));

let browser;
const pages = new Map();   // page number -> puppeteer page
let pageCount = 0;
let front = null;          // the tab in front: only it gets animation frames, so only it can act

async function open() {
  const page = await browser.newPage();
  const problems = [];
  page.on("pageerror", (err) => problems.push(`page: ${err.message}`));
  page.on("console", (m) => { if (m.type() === "error") problems.push(`console: ${m.text()}`); });
  await page.goto("file://" + path.join(here, "page.html"));
  // By URL, not inlined: Chromium then keeps the packs' compiled code between tabs.
  for (const style of STYLES) await page.addStyleTag({ url: "file://" + style });
  for (const script of SCRIPTS) await page.addScriptTag({ url: "file://" + script });
  await page.addScriptTag({ path: path.join(here, "frontend.js") });
  const entry = { page, problems };
  pages.set(++pageCount, entry);
  front = entry;             // a new tab opens in front
  return pageCount;
}

// Lets the page's handlers, timers and Vue's updates run after an action.
const settle = (page, ms) => page.evaluate((ms) => new Promise((done) => setTimeout(done, ms)), ms);

async function take(entry) {
  const got = await entry.page.evaluate(() => window.lumenkit.take());
  got.errors.push(...entry.problems.splice(0));
  return got;
}

const steady = (page, selector) => page.locator(selector).setTimeout(5000);

const ops = {
  open: async () => ({ page: await open() }),
  close: async (entry, cmd) => {
    await entry.page.close();
    pages.delete(cmd.page);
    if (front === entry) front = null;
    return {};
  },
  // Text frames of the client's socket, as they were written, for the page to read in order.
  frames: async (entry, cmd) => { await entry.page.evaluate((f) => window.lumenkit.receive(f), cmd.frames); },
  // A pointer action waits, as a user does, until its element is shown and has stopped moving
  // (the packs' pop-ups grow in with a transition).
  click: async (entry, cmd) => { await steady(entry.page, cmd.selector).click(); },
  type: async (entry, cmd) => { await entry.page.type(cmd.selector, cmd.text); },
  hover: async (entry, cmd) => { await steady(entry.page, cmd.selector).hover(); },
  press: async (entry, cmd) => { await entry.page.keyboard.press(cmd.key); },
  // Files chosen in a file input, as the file chooser would set them.
  upload: async (entry, cmd) => { await (await entry.page.$(cmd.selector)).uploadFile(...cmd.paths); },
  // A function body run in the page, with `args` in scope; its value comes back.
  run: async (entry, cmd) => ({
    value: await entry.page.evaluate((body, args) => new Function("args", body)(args), cmd.body, cmd.args || []),
  }),
  html: async (entry, cmd) => ({
    value: await entry.page.evaluate((s) => {
      const found = document.querySelectorAll(s);
      return Array.from(found, (e) => e.outerHTML).join("\n");
    }, cmd.selector || "#lk-root"),
  }),
  count: async (entry, cmd) => ({ value: await entry.page.$$eval(cmd.selector, (found) => found.length) }),
  screenshot: async (entry, cmd) => { await entry.page.screenshot({ path: cmd.path, fullPage: true }); },
};

async function answer(cmd) {
  if (cmd.op === "open") return ops.open();
  const entry = pages.get(cmd.page);
  if (!entry) throw new Error(`no page ${cmd.page}`);
  if (cmd.op !== "close" && front !== entry) {
    await entry.page.bringToFront();
    front = entry;
  }
  const out = (await ops[cmd.op](entry, cmd)) || {};
  if (cmd.op === "close") return out;
  await settle(entry.page, cmd.settle === undefined ? 50 : cmd.settle);
  return { ...out, ...(await take(entry)) };
}

async function main() {
  browser = await puppeteer.launch({
    executablePath: process.env.LUMENKIT_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    // No sandbox: CI runs as root, where Chromium's sandbox will not start.
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--allow-file-access-from-files"],
  });
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    let reply;
    try {
      const cmd = JSON.parse(line);
      if (!ops[cmd.op]) throw new Error(`unknown op ${cmd.op}`);
      reply = { ok: true, ...(await answer(cmd)) };
    } catch (err) {
      reply = { ok: false, error: String(err && err.stack || err) };
    }
    process.stdout.write(JSON.stringify(reply) + "\n");
  }
  await browser.close();
}

main().catch((err) => { process.stderr.write(String(err && err.stack || err) + "\n"); process.exit(1); });
