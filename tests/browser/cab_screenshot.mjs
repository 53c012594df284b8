// A picture of the EMU's cab page for the README: away on its route at
// eight times the rate, the start-up test's horn answered, at speed.
//   node cab_screenshot.mjs ATSHOST EXAMPLES_DIR OUT.png
import { spawn } from "node:child_process";
import path from "node:path";
import { createInterface } from "node:readline";

import { launch } from "./browser.mjs";

const [atshost, examples, out] = process.argv.slice(2);
const cab = spawn(atshost, ["cab", "--train", path.join(examples, "emu"), path.join(examples, "emu.toml"), "--rate", "8"],
                  { stdio: ["ignore", "pipe", "inherit"] });
const url = await new Promise((resolve, reject) => {
  createInterface({ input: cab.stdout }).once("line", (line) => resolve(line.replace(/^cab: /, "")));
  cab.once("exit", (code) => reject(new Error(`atshost cab ended (${code})`)));
});
const ended = new Promise((resolve) => cab.once("exit", resolve));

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
await ended;
if (problems.length) throw new Error(problems.join("\n"));
