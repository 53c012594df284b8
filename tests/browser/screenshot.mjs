// A picture of a run report for the README, as a reader first sees it:
//   node screenshot.mjs REPORT.html OUT.png
import path from "node:path";

import { launch, openReport } from "./browser.mjs";

const [report, out] = process.argv.slice(2);
const browser = await launch();
const { page, problems } = await openReport(browser, path.resolve(report));
if (problems.length) throw new Error(problems.join("\n"));
// the moment the TPWS train stop trips, with the cab beside it
const stop = await page.$$eval("#expectations button", (bs) => bs.findIndex((b) => /TPWS|train stop/i.test(b.textContent)));
if (stop >= 0) await (await page.$$("#expectations button"))[stop].click();
await page.screenshot({ path: out });
await browser.close();
