// A picture of the EMU's cab page for the README: away on its route at
// eight times the rate, the start-up test's horn answered, at speed.
//   node cab_screenshot.mjs ATSHOST EXAMPLES_DIR OUT.png
import path from "node:path";

import { launch } from "./browser.mjs";
import { startCab } from "./cab_run.mjs";

const [atshost, examples, out] = process.argv.slice(2);
const cab = startCab(atshost, ["--train", path.join(examples, "emu"), path.join(examples, "emu.toml"), "--rate", "8"]);
const url = await cab.url;

const browser = await launch();
const page = await browser.newPage();
const problems = [];
page.on("pageerror", (e) => problems.push(e.message));
await page.setViewport({ width: 1400, height: 1000 });
await page.goto(url);
await page.waitForSelector("body[data-ready=yes]");
await page.waitForFunction(() => window.cab.frame);
// the driver's way out: reverser forward, the start-up horn answered,
// brake off, full power
await page.keyboard.press("ArrowUp");
await page.waitForFunction(() => window.cab.audioLog.some((a) => a.call === "play" && a.loop));
await page.keyboard.press("Space");
for (let i = 0; i < 8; i++) await page.keyboard.press("Comma");
for (let i = 0; i < 4; i++) await page.keyboard.press("KeyZ");
await page.waitForFunction(() => window.cab.frame.host.kmph > 70, { timeout: 60000 });
await page.click("#pause");
await page.waitForFunction(() => window.cab.frame && document.getElementById("pause").textContent === "run");
await page.screenshot({ path: out });
await browser.close();
if ((await cab.exit) !== 0) problems.push(cab.stderr);
if (problems.length) throw new Error(problems.join("\n"));
