"use strict";
// Monitored items, dropped connections and the control channel's life.
const test = require("node:test");
const assert = require("node:assert/strict");
const { OPCUAClient, AttributeIds, StatusCodes, ClientMonitoredItem } = require("node-opcua");
const { lcs, startSim, withSim } = require("./helpers");

test("monitored items see values set through the control channel", async () => {
    await withSim(async (sim, session) => {
        const id = "IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.econtrolstate";
        const subscription = await session.createSubscription2({ requestedPublishingInterval: 50, publishingEnabled: true });
        const item = ClientMonitoredItem.create(subscription, { nodeId: lcs(id), attributeId: AttributeIds.Value },
            { samplingInterval: 10, queueSize: 10 });
        const seen = [];
        const arrived = (value) => new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`value ${value} not notified; seen ${seen}`)), 5000);
            const check = () => seen.includes(value) && (clearTimeout(timer), resolve());
            item.on("changed", (dv) => { seen.push(dv.value.value); check(); });
            check();
        });
        await arrived(0);
        assert.equal((await sim.command({ cmd: "stats" })).monitoredItems, 1);
        await sim.command({ cmd: "set", nodeId: id, value: 5 });
        await arrived(5);
        await subscription.terminate();
    });
});

test("dropping connections closes the client's connection; with downMs new ones are refused for a while", async () => {
    const sim = await startSim();
    const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { initialDelay: 50, maxDelay: 100, maxRetry: 100 } });
    const events = [];
    client.on("connection_lost", () => events.push("lost"));
    client.on("connection_reestablished", () => events.push("back"));
    try {
        await client.connect(sim.endpoint);
        const session = await client.createSession();
        const waitFor = (name) => new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`no ${name}; events ${events}`)), 10000);
            client.once(name, () => { clearTimeout(timer); resolve(); });
        });

        assert.deepEqual(await sim.command({ cmd: "stats" }), { id: 1, ok: true, channels: 1, sessions: 1, subscriptions: 0, monitoredItems: 0 });
        let lost = waitFor("connection_lost");
        let back = waitFor("connection_reestablished");
        await sim.command({ cmd: "drop" });
        await lost;
        await back;

        lost = waitFor("connection_lost");
        back = waitFor("connection_reestablished");
        const dropped = Date.now();
        await sim.command({ cmd: "drop", downMs: 800 });
        await lost;
        await back;
        assert.ok(Date.now() - dropped >= 700, "reconnected while connections were refused");
        assert.deepEqual(events, ["lost", "back", "lost", "back"]);
        const dv = await session.read({ nodeId: lcs("IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.econtrolstate"), attributeId: AttributeIds.Value });
        assert.equal(dv.statusCode, StatusCodes.Good);
        await session.close();
    } finally {
        await client.disconnect().catch(() => {});
        await sim.stop();
    }
});

test("dropping with closeSessions ends sessions and subscriptions, which the client re-creates", async () => {
    await withSim(async (sim, session) => {
        const id = "IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.econtrolstate";
        const subscription = await session.createSubscription2({ requestedPublishingInterval: 50, publishingEnabled: true });
        const item = ClientMonitoredItem.create(subscription, { nodeId: lcs(id), attributeId: AttributeIds.Value },
            { samplingInterval: 10, queueSize: 10 });
        const seen = [];
        item.on("changed", (dv) => seen.push(dv.value.value));
        const until = async (what, condition) => {
            for (const deadline = Date.now() + 15000; !(await condition());) {
                if (Date.now() > deadline) throw new Error(`${what} did not happen`);
                await new Promise((resolve) => setTimeout(resolve, 50));
            }
        };
        const stats = async () => {
            const { id: _id, ok, ...counts } = await sim.command({ cmd: "stats" });
            return counts;
        };
        await until("the first notification", () => seen.length > 0);
        assert.deepEqual(await stats(), { channels: 1, sessions: 1, subscriptions: 1, monitoredItems: 1 });

        await sim.command({ cmd: "drop", closeSessions: true });
        const afterDrop = await stats();
        assert.equal(afterDrop.subscriptions, 0);
        assert.equal(afterDrop.monitoredItems, 0);
        await until("a new session with its monitored item", async () => {
            const s = await stats();
            return s.sessions === 1 && s.subscriptions === 1 && s.monitoredItems === 1;
        });
        await sim.command({ cmd: "set", nodeId: id, value: 9 });
        await until("the notification of 9", () => seen.includes(9));
    });
});

test("the simulator ends when its control channel closes, and answers bad lines with an error", async () => {
    const sim = await startSim();
    try {
        sim.child.stdin.write("not json\n");
        assert.deepEqual(await sim.next(5000), { ok: false, error: "bad request: Unexpected token 'o', \"not json\" is not valid JSON" });
        sim.child.stdin.write("[1]\n");
        assert.deepEqual(await sim.next(5000), { ok: false, error: "bad request: request must be a JSON object" });
    } finally {
        assert.deepEqual(await sim.stop(), { code: 0, signal: null });
    }
});

test("bad options are refused before anything listens", () => {
    const { spawnSync } = require("child_process");
    const path = require("path");
    const sim = path.join(__dirname, "..", "lcs-sim.js");
    const cases = [
        [["--host", "0.0.0.0"], "host 0.0.0.0 is not a loopback address"],
        [["--port", "70000"], "bad port 70000"],
        [["--detached", "0"], "bad lifetime 0"],
        [["--verbose", "1"], "unknown option --verbose"],
        [["--port"], "missing value after --port"]
    ];
    for (const [args, error] of cases) {
        const run = spawnSync(process.execPath, [sim, "--nodes", "unused.json", ...args], { timeout: 60000, encoding: "utf8" });
        assert.equal(run.status, 2, args.join(" "));
        assert.deepEqual(JSON.parse(run.stdout), { event: "failed", error });
    }
});
