"use strict";
// Starts the simulator as a child process and talks to it over its control channel.
const { spawn } = require("child_process");
const path = require("path");
const readline = require("readline");

const SIM = path.join(__dirname, "..", "lcs-sim.js");

class SimProcess {
    static async start(nodesFile, { port = 0, timeoutMs = 60000, pkiDir } = {}) {
        const args = [SIM, "--nodes", nodesFile, "--port", String(port)];
        if (pkiDir) args.push("--pki", pkiDir);
        const child = spawn(process.execPath, args, { stdio: ["pipe", "pipe", "pipe"] });
        const sim = new SimProcess(child);
        sim.ready = await sim.next(timeoutMs);
        if (sim.ready.event !== "ready") {
            sim.kill();
            throw new Error(`simulator did not start: ${JSON.stringify(sim.ready)}\n${sim.stderr}`);
        }
        return sim;
    }

    constructor(child) {
        this.child = child;
        this.stderr = "";
        this.lines = [];
        this.waiters = [];
        this.nextId = 1;
        this.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
        child.stderr.on("data", (d) => (this.stderr += d.toString()));
        readline.createInterface({ input: child.stdout }).on("line", (line) => {
            const waiter = this.waiters.shift();
            if (waiter) waiter(line);
            else this.lines.push(line);
        });
        child.stdin.on("error", () => {});
    }

    get endpoint() {
        return this.ready.endpoint;
    }

    next(timeoutMs) {
        if (this.lines.length) return Promise.resolve(JSON.parse(this.lines.shift()));
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                this.waiters.splice(this.waiters.indexOf(waiter), 1);
                reject(new Error(`no answer from the simulator within ${timeoutMs} ms\n${this.stderr}`));
            }, timeoutMs);
            const waiter = (line) => {
                clearTimeout(timer);
                resolve(JSON.parse(line));
            };
            this.waiters.push(waiter);
        });
    }

    // Sends one request; resolves with the reply, rejects when the reply says it failed.
    async command(request, timeoutMs = 20000) {
        const id = this.nextId++;
        this.child.stdin.write(JSON.stringify({ ...request, id }) + "\n");
        const reply = await this.next(timeoutMs);
        if (reply.id !== id) throw new Error(`reply ${JSON.stringify(reply)} does not answer request ${id}`);
        if (!reply.ok) throw new Error(reply.error);
        return reply;
    }

    async stop(timeoutMs = 10000) {
        this.child.stdin.end();
        const timer = setTimeout(() => this.kill(), timeoutMs);
        const result = await this.exited;
        clearTimeout(timer);
        return result;
    }

    kill() {
        if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill("SIGKILL");
    }
}

module.exports = { SimProcess };
