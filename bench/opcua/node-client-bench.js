#!/usr/bin/env node
"use strict";
// Round trips of node-opcua's own client against the controller simulator: a Read of the 119
// nodes of SaMeasurements_fast, and a Call of the warping harness' RPC_SetPower.
//
// usage: node node-client-bench.js --nodes NODES.json [--endpoint opc.tcp://127.0.0.1:PORT]
//                                  [--iterations N] [--warmup N] [--json]
// Without --endpoint it starts a simulator of its own. --json prints one JSON line of figures
// (microseconds) instead of the table, for a benchmark that compares clients.
const fs = require("fs");
const path = require("path");
const { createRequire } = require("module");

// node-opcua warns through console.log; stdout is kept for the figures.
console.log = console.error;
console.warn = console.error;
const out = (line) => process.stdout.write(line + "\n");

// node-opcua is installed with the simulator.
const SIM_DIR = path.join(__dirname, "..", "..", "tests", "lcs-sim");
const simRequire = createRequire(path.join(SIM_DIR, "package.json"));
const { OPCUAClient, AttributeIds, DataType, NodeId, NodeIdType, StatusCodes, Variant } = simRequire("node-opcua");
const { SimProcess } = require(path.join(SIM_DIR, "lib", "sim-process"));

function parseArgs(argv) {
    const options = { nodes: null, endpoint: null, iterations: 1000, warmup: 100, json: false };
    for (let i = 0; i < argv.length; ++i) {
        const key = argv[i];
        if (key === "--json") {
            options.json = true;
            continue;
        }
        const value = argv[++i];
        if (value === undefined) throw new Error(`missing value after ${key}`);
        if (key === "--nodes") options.nodes = value;
        else if (key === "--endpoint") options.endpoint = value;
        else if (key === "--iterations" || key === "--warmup") {
            const n = Number(value);
            if (!Number.isInteger(n) || n < (key === "--warmup" ? 0 : 1)) throw new Error(`bad ${key} ${value}`);
            options[key.slice(2)] = n;
        } else throw new Error(`unknown option ${key}`);
    }
    if (!options.nodes) throw new Error("--nodes FILE is required");
    return options;
}

function summary(samplesNs) {
    const us = samplesNs.map((ns) => Number(ns) / 1000).sort((a, b) => a - b);
    const at = (q) => us[Math.min(us.length - 1, Math.floor(q * us.length))];
    const mean = us.reduce((a, b) => a + b, 0) / us.length;
    return { iterations: us.length, meanUs: mean, p50Us: at(0.5), p90Us: at(0.9), p99Us: at(0.99), minUs: us[0], maxUs: us[us.length - 1] };
}

async function measure(options, operation) {
    for (let i = 0; i < options.warmup; ++i) await operation();
    const samples = [];
    for (let i = 0; i < options.iterations; ++i) {
        const start = process.hrtime.bigint();
        await operation();
        samples.push(process.hrtime.bigint() - start);
    }
    return summary(samples);
}

async function run(options, endpoint) {
    const nodes = JSON.parse(fs.readFileSync(options.nodes, "utf8"));
    const lcs = (id) => new NodeId(NodeIdType.STRING, id, 4);
    const fast = nodes.topics.find((t) => t.name === "SaMeasurements_fast");
    const toRead = fast.fields.map((f) => ({ nodeId: lcs(f.nodeId), attributeId: AttributeIds.Value }));
    const setPower = nodes.services.find((s) => s.name === "SaCmds").commands.find((c) => c.name === "RPC_SetPower");
    const call = {
        objectId: lcs(setPower.objectId),
        methodId: lcs(setPower.methodId),
        inputArguments: [new Variant({ dataType: DataType.Boolean, value: true })]
    };

    const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 3 } });
    await client.connect(endpoint);
    try {
        const session = await client.createSession();
        const read119 = await measure(options, async () => {
            const values = await session.read(toRead, 0);
            if (values.length !== 119 || values.some((v) => v.statusCode !== StatusCodes.Good)) throw new Error("Read failed");
        });
        const callSetPower = await measure(options, async () => {
            const result = await session.call(call);
            if (result.statusCode !== StatusCodes.Good) throw new Error(`Call failed: ${result.statusCode.name}`);
        });
        await session.close();
        return { client: "node-opcua", endpoint, read119, call: callSetPower };
    } finally {
        await client.disconnect();
    }
}

function printTable(figures) {
    const row = (label, s) =>
        `${label.padEnd(22)} ${s.meanUs.toFixed(1).padStart(9)} ${s.p50Us.toFixed(1).padStart(9)} ` +
        `${s.p90Us.toFixed(1).padStart(9)} ${s.p99Us.toFixed(1).padStart(9)}  (${s.iterations} round trips)`;
    out(`node-opcua client against ${figures.endpoint}`);
    out(`${"round trip".padEnd(22)} ${"mean us".padStart(9)} ${"p50 us".padStart(9)} ${"p90 us".padStart(9)} ${"p99 us".padStart(9)}`);
    out(row("Read of 119 nodes", figures.read119));
    out(row("Call RPC_SetPower", figures.call));
}

async function main() {
    const options = parseArgs(process.argv.slice(2));
    let sim = null;
    let endpoint = options.endpoint;
    if (!endpoint) {
        sim = await SimProcess.start(options.nodes);
        endpoint = sim.endpoint;
    }
    try {
        const figures = await run(options, endpoint);
        if (options.json) out(JSON.stringify(figures));
        else printTable(figures);
    } finally {
        if (sim) await sim.stop();
    }
}

main()
    .then(() => process.exit(0))
    .catch((err) => {
        console.error(`node-client-bench: ${err.message}`);
        process.exit(1);
    });
