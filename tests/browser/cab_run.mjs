// `atshost cab` started for a browser: its address from the first line,
// its standard error kept, its exit status when it ends.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export function startCab(atshost, args) {
  const proc = spawn(atshost, ["cab", ...args], { stdio: ["ignore", "pipe", "pipe"] });
  const run = { proc, stderr: "" };
  run.exit = new Promise((resolve) => proc.once("exit", (code, signal) => resolve(code ?? signal)));
  proc.stderr.setEncoding("utf8").on("data", (text) => { run.stderr += text; });
  run.url = new Promise((resolve, reject) => {
    createInterface({ input: proc.stdout }).once("line", (line) => {
      const m = /^cab: (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(line);
      if (m) resolve(m[1]);
      else reject(new Error("the first line is not the address: " + line));
    });
    run.exit.then((code) => reject(new Error(`atshost cab ended (${code}) before its address:\n${run.stderr}`)));
  });
  return run;
}
