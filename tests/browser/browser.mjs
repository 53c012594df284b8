// Debian's chromium, headless, through the DevTools protocol: the driver
// never fetches a browser of its own.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import puppeteer from "puppeteer-core";

export const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

// A fresh profile each time, removed when the browser has exited; the sandbox is off
// only for root, where chromium refuses to start with it.
export async function launch() {
  const profile = mkdtempSync(path.join(tmpdir(), "chromium-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args });
  browser.process().once("exit", () => rmSync(profile, { recursive: true, force: true, maxRetries: 5 }));
  return browser;
}

// A page that records its script errors and refuses every request beyond
// the file itself, so that a report needing the network fails.
export async function openReport(browser, file) {
  const page = await browser.newPage();
  const problems = [];
  page.on("console", (m) => { if (m.type() === "error") problems.push("console: " + m.text()); });
  page.on("pageerror", (e) => problems.push("script error: " + e.message));
  await page.setRequestInterception(true);
  const url = "file://" + file;
  page.on("request", (r) => {
    if (r.url() === url) return r.continue();
    problems.push("request: " + r.url());
    r.abort();
  });
  await page.setViewport({ width: 1500, height: 1000 });
  await page.goto(url);
  await page.waitForSelector("body[data-ready=yes]", { timeout: 15000 });
  return { page, problems };
}
