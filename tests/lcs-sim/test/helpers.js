"use strict";
// Shared by the simulator's tests: the node list, node ids, a simulator with a connected client.
const assert = require("node:assert/strict");
const fs = require("fs");
const { OPCUAClient, DataType, NodeId, NodeIdType, Variant, VariantArrayType } = require("node-opcua");
const { SimProcess } = require("../lib/sim-process");

const NODES_FILE = process.env.LCS_SIM_NODES;
assert.ok(NODES_FILE, "LCS_SIM_NODES names the generated node list");
const nodes = JSON.parse(fs.readFileSync(NODES_FILE, "utf8"));
const PKI = process.env.LCS_SIM_PKI;
const NS = 4;

const lcs = (id) => new NodeId(NodeIdType.STRING, id, NS);
const topic = (name) => nodes.topics.find((t) => t.name === name);
const variableOf = (id) => nodes.variables.find((v) => v.nodeId === id);
const startSim = () => SimProcess.start(NODES_FILE, { pkiDir: PKI });

// One simulator and one connected client session per test; both always torn down.
async function withSim(body) {
    const sim = await startSim();
    const client = OPCUAClient.create({
        endpointMustExist: false,
        requestedSessionTimeout: 60000,
        connectionStrategy: { initialDelay: 50, maxDelay: 200, maxRetry: 50 }
    });
    try {
        await client.connect(sim.endpoint);
        const session = await client.createSession();
        try {
            await body(sim, session, client);
        } finally {
            await session.close().catch(() => {});
        }
    } finally {
        await client.disconnect().catch(() => {});
        await sim.stop();
    }
}

// Values that differ from the initial zeros, valid for the variable's type.
function sample(variable, seed) {
    const one = (k) => {
        switch (variable.dataType) {
            case "Boolean":
                return (seed + k) % 2 === 1;
            case "UInt64":
                return String(BigInt(seed + k) * 4294967296n + 7n);
            case "Double":
            case "Float":
                return seed + k + 0.5;
            default:
                return seed + k;
        }
    };
    return variable.array ? Array.from({ length: variable.length }, (_, k) => one(k)) : one(0);
}

function inputFor(arg, value) {
    if (arg.array) return new Variant({ dataType: DataType[arg.dataType], arrayType: VariantArrayType.Array, value });
    return new Variant({ dataType: DataType[arg.dataType], value });
}

module.exports = { nodes, lcs, topic, variableOf, startSim, withSim, sample, inputFor };
