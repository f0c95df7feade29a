// The designer page in Debian's headless chromium, driven by puppeteer-core,
// against a real avserve on a free 127.0.0.1 port.
//
//   node designer_test.mjs --avserve EXE --art DIR [--chromium EXE]
//
// Exit status 0 when every check holds, 1 on a failure, 77 when chromium is
// not installed.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) =>
    (a.startsWith("--") ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []));
const chromiumPath = args.chromium || "/usr/bin/chromium";
if (!fs.existsSync(chromiumPath)) {
  console.log("chromium not installed: skipped");
  process.exit(77);
}

function startServer() {
  const proc = spawn(args.avserve, ["--art", args.art, "--port", "0", "--quiet"],
                     { stdio: ["ignore", "ignore", "pipe"] });
  return new Promise((resolve, reject) => {
    let log = "";
    proc.stderr.on("data", (d) => {
      log += d;
      const m = log.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ proc, base: `http://127.0.0.1:${m[1]}` });
    });
    proc.on("exit", (code) => reject(new Error(`avserve exited with ${code}: ${log}`)));
  });
}

// Width and height from a GIF's logical screen descriptor.
function gifSize(bytes) {
  assert.equal(bytes.subarray(0, 6).toString("latin1"), "GIF89a");
  return [bytes.readUInt16LE(6), bytes.readUInt16LE(8)];
}

async function fetchBytes(url) {
  const res = await fetch(url);
  assert.equal(res.status, 200, url);
  return Buffer.from(await res.arrayBuffer());
}

// Waits until both pictures show their current URL, decoded; returns what
// chromium decoded: natural size and, through ImageDecoder, the frame count.
async function pictures(page) {
  await page.waitForFunction(() => ["anim-img", "face-img"].every((id) => {
    const img = document.getElementById(id);
    return img.complete && img.naturalWidth > 0 && img.dataset.loaded === img.getAttribute("src");
  }), { timeout: 30000 });
  return page.evaluate(async () => {
    const out = {};
    for (const id of ["anim-img", "face-img"]) {
      const img = document.getElementById(id);
      const data = await (await fetch(img.src)).arrayBuffer();
      const decoder = new ImageDecoder({ data, type: "image/gif" });
      await decoder.tracks.ready;
      const frames = decoder.tracks.selectedTrack.frameCount;
      const first = await decoder.decode({ frameIndex: 0 });
      out[id] = { src: img.getAttribute("src"), width: img.naturalWidth,
                  height: img.naturalHeight, loads: Number(img.dataset.loads), frames,
                  decodedWidth: first.image.displayWidth,
                  decodedHeight: first.image.displayHeight };
      first.image.close();
      decoder.close();
    }
    return out;
  });
}

function query(src) {
  return new URL(src, "http://x").searchParams;
}

async function formState(page) {
  return page.evaluate(() => ({
    name: document.getElementById("name").value,
    species: document.getElementById("species").value,
    gender: document.getElementById("gender").value,
    delay: document.getElementById("delay").value,
    pressed: [...document.querySelectorAll('.swatch[aria-pressed="true"]')]
      .map((b) => b.getAttribute("aria-label")),
    poses: [...document.querySelectorAll("#poses li")]
      .map((li) => li.querySelector(".direction").value + li.querySelector(".position").value),
    anim: document.getElementById("anim-img").getAttribute("src"),
    face: document.getElementById("face-img").getAttribute("src"),
  }));
}

const checks = [];
function check(name, fn) { checks.push([name, fn]); }

let server;
let browser;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "designer-"));
const downloads = path.join(tmp, "downloads");
fs.mkdirSync(downloads);
let page;
let previous;

check("the page opens with the default character drawn", async () => {
  await page.goto(server.base + "/", { waitUntil: "load" });
  await page.waitForSelector('body[data-ready="1"]');
  const p = await pictures(page);
  assert.deepEqual([p["anim-img"].width, p["anim-img"].height], [90, 110]);
  assert.equal(p["anim-img"].frames, 1);
  const face = gifSize(await fetchBytes(server.base + p["face-img"].src));
  assert.deepEqual([p["face-img"].width, p["face-img"].height], face);
  assert.deepEqual([p["face-img"].decodedWidth, p["face-img"].decodedHeight], face);
  // Swatches wear the palette colours from /v1/options.json.
  const options = await (await fetch(server.base + "/v1/options.json")).json();
  const css = await page.$eval('.slot[data-slot="hair"] .swatch[data-value="12"]',
                               (b) => getComputedStyle(b).backgroundColor);
  const hex = options.sets[1].choices[12].rgb;
  const rgb = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  assert.equal(css, `rgb(${rgb.join(", ")})`);
  previous = p;
});

check("a colour swatch redraws both pictures", async () => {
  await page.click('.slot[data-slot="fur"] .swatch[data-value="5"]');
  await page.waitForFunction(() =>
    document.getElementById("anim-img").getAttribute("src").includes("colors=5,"));
  const p = await pictures(page);
  assert.equal(query(p["anim-img"].src).get("colors"), "5,0,0,0,0,0,0,0,0,0");
  assert.equal(query(p["face-img"].src).get("colors"), "5,0,0,0,0,0,0,0,0,0");
  assert.ok(p["anim-img"].loads > previous["anim-img"].loads);
  assert.ok(p["face-img"].loads > previous["face-img"].loads);
  previous = p;
});

check("the species redraws both pictures", async () => {
  await page.select("#species", "2");
  await page.waitForFunction(() =>
    document.getElementById("face-img").getAttribute("src").includes("species=2"));
  const p = await pictures(page);
  assert.equal(query(p["anim-img"].src).get("species"), "2");
  assert.ok(p["anim-img"].loads > previous["anim-img"].loads);
  assert.ok(p["face-img"].loads > previous["face-img"].loads);
  assert.deepEqual(
    [p["face-img"].width, p["face-img"].height],
    gifSize(await fetchBytes(server.base + p["face-img"].src)));
  previous = p;
});

check("poses are added, changed, reordered and removed", async () => {
  await page.click("#add-pose");
  await page.click("#add-pose");
  await page.select("#poses li:nth-child(2) .direction", "N");
  await page.select("#poses li:nth-child(2) .position", "4");
  await page.select("#poses li:nth-child(3) .direction", "S");
  await page.select("#poses li:nth-child(3) .position", "0");
  assert.deepEqual((await formState(page)).poses, ["E1", "N4", "S0"]);
  await page.click("#poses li:nth-child(3) .up");      // E1 S0 N4
  await page.click("#poses li:nth-child(1) .remove");  // S0 N4
  const state = await formState(page);
  assert.deepEqual(state.poses, ["S0", "N4"]);
  await page.waitForFunction(() =>
    document.getElementById("anim-img").getAttribute("src").includes("frames=S0,N4"));
  const p = await pictures(page);
  assert.equal(p["anim-img"].frames, 2);
  assert.deepEqual([p["anim-img"].decodedWidth, p["anim-img"].decodedHeight], [90, 110]);
  previous = p;
});

check("a border makes the portrait 5 pixels larger", async () => {
  const before = [previous["face-img"].width, previous["face-img"].height];
  await page.click('#border-slot .swatch[data-value="4"]');
  await page.waitForFunction(() =>
    document.getElementById("face-img").getAttribute("src").includes("border=4"));
  const p = await pictures(page);
  assert.deepEqual([p["face-img"].width, p["face-img"].height], [before[0] + 5, before[1] + 5]);
  previous = p;
});

check("the embed box shows the picture URL and an <img> snippet", async () => {
  const url = await page.$eval("#embed-url", (e) => e.value);
  const html = await page.$eval("#embed-html", (e) => e.value);
  assert.equal(url, server.base + previous["anim-img"].src);
  assert.ok(html.includes('<img src="' + url.replace(/&/g, "&amp;") + '"'), html);
  assert.deepEqual(await fetchBytes(url), await fetchBytes(server.base + previous["anim-img"].src));
});

check("the share link restores the same state, Back and Forward undo", async () => {
  await page.type("#name", "Tamsin Reed");
  await page.$eval("#name", (e) => e.dispatchEvent(new Event("change")));
  const mine = await formState(page);
  assert.equal(mine.name, "Tamsin Reed");
  const link = page.url();
  assert.ok(link.includes("#"), link);
  const other = await browser.newPage();
  await other.goto(link, { waitUntil: "load" });
  await other.waitForSelector('body[data-ready="1"]');
  await pictures(other);
  assert.deepEqual(await formState(other), mine);
  await other.close();

  // The whole name was one step: Back leaves it out, Forward brings it back.
  await page.goBack();
  await page.waitForFunction(() => document.getElementById("name").value === "");
  assert.ok((await formState(page)).face.includes("border=4"));
  await page.goForward();
  await page.waitForFunction(() => document.getElementById("name").value === "Tamsin Reed");
  // Two steps back: before the name, then before the border.
  await page.goBack();
  await page.goBack();
  await page.waitForFunction(() =>
    !document.getElementById("face-img").getAttribute("src").includes("border="));
  await page.goForward();
  await page.goForward();
  await page.waitForFunction(() => document.getElementById("name").value === "Tamsin Reed");
  assert.deepEqual(await formState(page), mine);
});

check("the downloaded character file is /v1/character.ini for the state", async () => {
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  await page.click("#download-ini");
  const file = path.join(downloads, "quendrel.ini");
  for (let i = 0; i < 200 && !fs.existsSync(file); i++) await new Promise((r) => setTimeout(r, 50));
  const got = fs.readFileSync(file);
  // Built here from what was chosen, not from the page's link.
  const expected = await fetchBytes(server.base +
    "/v1/character.ini?colors=5,0,0,0,0,0,0,0,0,0&gender=0&species=2&name=Tamsin%20Reed");
  assert.deepEqual(got, expected);
  assert.equal(got.toString(), "Colors=%" + " ".repeat(9) + "\nSpec=020\nName=Tamsin Reed\n");
});

check("an uploaded character file shows up", async () => {
  const input = await page.$("#upload");
  await input.uploadFile(path.join(args.art, "feline.ini"));
  await page.waitForFunction(() =>
    document.getElementById("name").value === "Sable Moonwhisker");
  const state = await formState(page);
  assert.equal(state.species, "2");
  assert.equal(state.gender, "0");
  // " &9$+;7-84": each character's code minus 32.
  assert.equal(query(state.anim).get("colors"), "0,6,25,4,11,27,23,13,24,20");
  const p = await pictures(page);
  assert.deepEqual([p["anim-img"].width, p["anim-img"].height], [90, 110]);
  // The portrait is the one avface would draw from that file.
  const posted = await fetch(server.base + "/v1/face.gif?border=4",
    { method: "POST", body: fs.readFileSync(path.join(args.art, "feline.ini")) });
  assert.deepEqual(await fetchBytes(server.base + p["face-img"].src),
                   Buffer.from(await posted.arrayBuffer()));
});

check("pasted text loads too, and a bad file says why", async () => {
  const text = fs.readFileSync(path.join(args.art, "quendrel.ini"), "utf8");
  await page.$eval("#paste", (e, t) => { e.value = t; }, text);
  await page.click("#load-paste");
  await page.waitForFunction(() => document.getElementById("name").value === "Rowan Emberfox");
  await page.$eval("#paste", (e) => { e.value = "Name=a\nName=b\n"; });
  await page.click("#load-paste");
  await page.waitForFunction(() =>
    document.getElementById("status").textContent.includes("Could not load"));
  assert.equal((await formState(page)).name, "Rowan Emberfox");
});

check("Random always makes a complete character; Reset goes back", async () => {
  for (let i = 0; i < 5; i++) {
    await page.click("#random");
    const state = await formState(page);
    const colors = query(state.anim).get("colors").split(",").map(Number);
    assert.equal(colors.length, 10);
    const limits = [15, 15, 40, 20, 40, 30, 30, 30, 30, 30];
    colors.forEach((c, k) => assert.ok(c >= 0 && c < limits[k], state.anim));
    assert.ok(state.name.length > 0);
    assert.ok(state.poses.length >= 1);
    const p = await pictures(page);
    assert.equal(p["anim-img"].frames, state.poses.length);
  }
  await page.click("#reset");
  const state = await formState(page);
  assert.equal(query(state.anim).get("colors"), "0,0,0,0,0,0,0,0,0,0");
  assert.deepEqual(state.poses, ["E1"]);
  assert.equal(state.name, "");
  await pictures(page);
});

let failed = 0;
try {
  server = await startServer();
  browser = await puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    userDataDir: path.join(tmp, "profile"),
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  for (const [name, fn] of checks) {
    try {
      await fn();
      console.log("ok   " + name);
    } catch (e) {
      failed++;
      console.log("FAIL " + name + "\n" + (e.stack || e));
    }
  }
  if (errors.length) {
    failed++;
    console.log("FAIL the page threw: " + errors.join("; "));
  }
} finally {
  if (browser) await browser.close();
  if (server) {
    const exited = new Promise((r) => server.proc.on("exit", (code) => r(code)));
    server.proc.kill("SIGTERM");
    const code = await exited;
    if (code !== 0) { failed++; console.log("FAIL avserve exited with " + code); }
  }
  fs.rmSync(tmp, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
