// Debian's chromium, headless, through the DevTools protocol: the driver
// never fetches a browser of its own.
import puppeteer from "puppeteer-core";

export const CHROMIUM = process.env.CHROMIUM || "/usr/bin/chromium";

export function launch() {
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    // root in CI: no sandbox; no GPU in a container
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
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
