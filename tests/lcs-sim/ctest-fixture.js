#!/usr/bin/env node
"use strict";
// A simulator shared by several CTest tests: the FIXTURES_SETUP test starts it, the
// FIXTURES_CLEANUP test stops it (see lcs_sim_add_fixture in CMakeLists.txt).
//
// usage: node ctest-fixture.js start DIR --nodes NODES.json [--pki DIR]
//        node ctest-fixture.js stop DIR
// start writes DIR/endpoint (the endpoint URL, no newline), DIR/ready.json and DIR/pid.
// Such a simulator has no control channel; tests that steer it start their own.
const fs = require("fs");
const path = require("path");
const { spawn } = require("child_process");

const LIFETIME_MS = 60 * 60 * 1000; // never outlives a forgotten cleanup by much
const SIM = path.join(__dirname, "lcs-sim.js");

function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

function alive(pid) {
    try {
        process.kill(pid, 0);
        return true;
    } catch (err) {
        return err.code === "EPERM";
    }
}

async function start(dir, args) {
    fs.mkdirSync(dir, { recursive: true });
    for (const f of ["endpoint", "ready.json", "pid"]) fs.rmSync(path.join(dir, f), { force: true });
    const log = fs.openSync(path.join(dir, "lcs-sim.log"), "w");
    const child = spawn(process.execPath, [SIM, ...args, "--detached", String(LIFETIME_MS)], {
        detached: true,
        stdio: ["ignore", "pipe", log]
    });
    const ready = await new Promise((resolve, reject) => {
        let text = "";
        const timer = setTimeout(() => reject(new Error("simulator not ready within 60 s")), 60000);
        child.stdout.on("data", (d) => {
            text += d.toString();
            const newline = text.indexOf("\n");
            if (newline >= 0) {
                clearTimeout(timer);
                resolve(JSON.parse(text.slice(0, newline)));
            }
        });
        child.on("exit", (code) => {
            clearTimeout(timer);
            reject(new Error(`simulator ended with ${code} before it was ready`));
        });
    }).catch((err) => {
        child.kill("SIGKILL");
        throw err;
    });
    if (ready.event !== "ready") {
        child.kill("SIGKILL");
        throw new Error(`simulator failed: ${JSON.stringify(ready)}`);
    }
    fs.writeFileSync(path.join(dir, "ready.json"), JSON.stringify(ready) + "\n");
    fs.writeFileSync(path.join(dir, "pid"), String(child.pid));
    fs.writeFileSync(path.join(dir, "endpoint"), ready.endpoint);
    child.stdout.destroy();
    child.unref();
    console.log(`lcs-sim ready at ${ready.endpoint} (pid ${child.pid})`);
}

async function stop(dir) {
    const pidFile = path.join(dir, "pid");
    if (!fs.existsSync(pidFile)) {
        console.log("no simulator to stop");
        return;
    }
    const pid = Number(fs.readFileSync(pidFile, "utf8"));
    if (alive(pid)) process.kill(pid, "SIGTERM");
    for (const deadline = Date.now() + 10000; alive(pid) && Date.now() < deadline;) await sleep(50);
    if (alive(pid)) process.kill(pid, "SIGKILL");
    for (const f of ["endpoint", "ready.json", "pid"]) fs.rmSync(path.join(dir, f), { force: true });
    console.log(`lcs-sim ${pid} stopped`);
}

async function main() {
    const [action, dir, ...rest] = process.argv.slice(2);
    if (!dir || !["start", "stop"].includes(action)) {
        throw new Error("usage: ctest-fixture.js start|stop DIR [simulator options]");
    }
    if (action === "start") await start(path.resolve(dir), rest);
    else await stop(path.resolve(dir));
}

main().catch((err) => {
    console.error(`ctest-fixture: ${err.message}`);
    process.exit(1);
});
