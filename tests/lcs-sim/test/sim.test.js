"use strict";
// The simulator against node-opcua's own client, over loopback.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const {
    OPCUAClient,
    AttributeIds,
    BrowseDirection,
    DataType,
    DataValue,
    NodeId,
    NodeIdType,
    StatusCodes,
    Variant,
    VariantArrayType,
    ClientMonitoredItem
} = require("node-opcua");
const { SimProcess } = require("../lib/sim-process");

const NODES_FILE = process.env.LCS_SIM_NODES;
assert.ok(NODES_FILE, "LCS_SIM_NODES names the generated node list");
const nodes = JSON.parse(fs.readFileSync(NODES_FILE, "utf8"));
const PKI = process.env.LCS_SIM_PKI;
const NS = 4;

const lcs = (id) => new NodeId(NodeIdType.STRING, id, NS);
const topic = (name) => nodes.topics.find((t) => t.name === name);
const variableOf = (id) => nodes.variables.find((v) => v.nodeId === id);

// One simulator and one connected client session per test; both always torn down.
async function withSim(body) {
    const sim = await SimProcess.start(NODES_FILE, { pkiDir: PKI });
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

test("generated node list has the interface's topics, commands and data-access nodes", () => {
    const fieldCounts = Object.fromEntries(nodes.topics.map((t) => [t.name, t.fields.length]));
    assert.deepEqual(fieldCounts, { PsMeasurements: 30, SaMeasurements_slow: 6, SaMeasurements_medium: 5, SaMeasurements_fast: 119 });
    const fieldIds = new Set(nodes.topics.flatMap((t) => t.fields.map((f) => f.nodeId)));
    // The cell's control state is a field of two topics and one controller variable.
    assert.equal(fieldIds.size, 159);
    assert.equal(nodes.variables.length, 159 + 3);
    assert.deepEqual(nodes.dataAccess, [
        "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.aApplied_force_setpoint",
        "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_length",
        "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.lrActuator_force"
    ]);
    const commands = nodes.services.flatMap((s) => s.commands.map((c) => `${s.name} ${c.index} ${c.methodId}`));
    assert.deepEqual(commands, [
        "PsCmds 0 IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_SetPower",
        "PsCmds 1 IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_MirrorPositionSetpoint",
        "PsCmds 2 IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop",
        "PsCmds 3 IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_EnableActuation",
        "PsCmds 4 IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_SetDegradedMode",
        "PsCmds 5 IMPLEMENTATIONS.fb_MAIN_PS.fbPositioningStage#RPC_LegPositionSetpoint",
        "SaCmds 0 IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower",
        "SaCmds 1 IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_ForceSetpoint",
        "SaCmds 2 IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_PositionSetpoint",
        "SaCmds 3 IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_EnableActuation",
        "SaCmds 4 IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_SetDegradedMode",
        "SaCmds 5 IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop"
    ]);
    const degraded = nodes.objects.flatMap((o) => o.methods).find((m) => m.name === "RPC_SetDegradedMode");
    assert.deepEqual(degraded.inputs.map((a) => [a.dataType, a.array]), [["Boolean", false], ["Int32", false]]);
    assert.deepEqual(variableOf("IMPLEMENTATIONS.fb_MAIN_PS.stTLM.lrmirrorpos"), {
        nodeId: "IMPLEMENTATIONS.fb_MAIN_PS.stTLM.lrmirrorpos", dataType: "Double", array: true, length: 18
    });
    assert.equal(topic("SaMeasurements_fast").fields[118].nodeId, "IMPLEMENTATIONS.fb_MAIN_SA.stTLM.nActuatorState_14_bMoving");
});

test("two simulators start at once on free loopback ports", async () => {
    const [a, b] = await Promise.all([0, 1].map(() => SimProcess.start(NODES_FILE, { pkiDir: PKI })));
    try {
        for (const sim of [a, b]) {
            assert.match(sim.endpoint, /^opc\.tcp:\/\/127\.0\.0\.1:\d+$/);
            assert.ok(sim.ready.port > 0);
            assert.equal(sim.ready.namespaceIndex, 4);
        }
        assert.notEqual(a.ready.port, b.ready.port);
    } finally {
        await Promise.all([a.stop(), b.stop()]);
    }
});

test("address space: namespace 4, every variable with its type, every method on its object", async () => {
    await withSim(async (sim, session) => {
        const namespaces = await session.readNamespaceArray();
        assert.equal(namespaces.length, 5);
        assert.equal(namespaces[4], "urn:brix:lcs-sim:lcs");

        const reads = nodes.variables.flatMap((v) =>
            [AttributeIds.DataType, AttributeIds.ValueRank, AttributeIds.Value].map((attributeId) => ({ nodeId: lcs(v.nodeId), attributeId }))
        );
        const results = await session.read(reads);
        nodes.variables.forEach((v, i) => {
            const [dataType, valueRank, value] = results.slice(3 * i, 3 * i + 3);
            assert.equal(value.statusCode, StatusCodes.Good, v.nodeId);
            assert.equal(dataType.value.value.value, DataType[v.dataType], v.nodeId);
            assert.equal(valueRank.value.value, v.array ? 1 : -1, v.nodeId);
            assert.equal(value.value.dataType, DataType[v.dataType], v.nodeId);
            assert.equal(value.value.arrayType, v.array ? VariantArrayType.Array : VariantArrayType.Scalar, v.nodeId);
            if (v.array) assert.equal(value.value.value.length, v.length, v.nodeId);
        });

        let commands = 0;
        for (const obj of nodes.objects) {
            const browsed = await session.browse({
                nodeId: lcs(obj.nodeId),
                browseDirection: BrowseDirection.Forward,
                referenceTypeId: "HasComponent"
            });
            const children = browsed.references.map((r) => r.nodeId.value).sort();
            assert.deepEqual(children, obj.methods.map((m) => m.nodeId).sort());
            for (const m of obj.methods) {
                const args = await session.getArgumentDefinition(lcs(m.nodeId));
                assert.deepEqual(args.inputArguments.map((a) => [a.dataType.value, a.valueRank]),
                    m.inputs.map((a) => [DataType[a.dataType], a.array ? 1 : -1]), m.nodeId);
                assert.deepEqual(args.outputArguments.map((a) => a.dataType.value), [DataType.Boolean]);
            }
        }
        for (const s of nodes.services) {
            for (const c of s.commands) {
                assert.ok(nodes.objects.find((o) => o.nodeId === c.objectId).methods.some((m) => m.nodeId === c.methodId));
                commands += 1;
            }
        }
        assert.equal(commands, 12);
    });
});

test("a Read of the 119 fast-topic nodes returns the values set, with source timestamps", async () => {
    await withSim(async (sim, session) => {
        const fields = topic("SaMeasurements_fast").fields;
        const distinct = [...new Set(fields.map((f) => f.nodeId))];
        const sourceTimeMs = Date.UTC(2026, 0, 2, 3, 4, 5, 678);
        await sim.command({
            cmd: "set",
            values: distinct.map((id, k) => ({ nodeId: id, value: sample(variableOf(id), k), sourceTimeMs }))
        });
        const results = await session.read(fields.map((f) => ({ nodeId: lcs(f.nodeId), attributeId: AttributeIds.Value })), 0);
        assert.equal(results.length, 119);
        results.forEach((dv, i) => {
            const v = variableOf(fields[i].nodeId);
            const expected = sample(v, distinct.indexOf(fields[i].nodeId));
            assert.equal(dv.statusCode, StatusCodes.Good);
            assert.equal(dv.sourceTimestamp.getTime(), sourceTimeMs);
            const got = v.dataType === "UInt64"
                ? String((BigInt(dv.value.value[0]) << 32n) + BigInt(dv.value.value[1]))
                : v.array ? Array.from(dv.value.value) : dv.value.value;
            assert.deepEqual(got, expected, fields[i].nodeId);
        });
    });
});

test("values of any length, empty arrays and other types can be served", async () => {
    await withSim(async (sim, session) => {
        const id = "IMPLEMENTATIONS.fb_MAIN_PS.stTLM.lrcurrmirrorpos";
        const cases = [
            [{ value: [1, 2, 3, 4] }, DataType.Double, [1, 2, 3, 4]],
            [{ value: [] }, DataType.Double, []],
            [{ value: 7, dataType: "Int32", anyType: true }, DataType.Int32, 7],
            [{ value: [true, false], dataType: "Boolean", anyType: true }, DataType.Boolean, [true, false]]
        ];
        for (const [request, dataType, expected] of cases) {
            await sim.command({ cmd: "set", nodeId: id, ...request });
            const dv = await session.read({ nodeId: lcs(id), attributeId: AttributeIds.Value });
            assert.equal(dv.value.dataType, dataType);
            assert.deepEqual(Array.isArray(expected) ? Array.from(dv.value.value) : dv.value.value, expected);
        }
        await assert.rejects(sim.command({ cmd: "set", nodeId: id, value: 7, dataType: "Int32" }), /expected dataType is Double/);
        await assert.rejects(sim.command({ cmd: "set", nodeId: "nope", value: 1 }), /^Error: no variable "nope"$/);
    });
});

test("every command is called with its argument types and recorded", async () => {
    await withSim(async (sim, session) => {
        const methods = new Map(nodes.objects.flatMap((o) => o.methods.map((m) => [m.nodeId, m])));
        const valueFor = { Boolean: true, Byte: 3, Int32: 2, Double: Array.from({ length: 15 }, (_, k) => k + 0.25) };
        const expectedCalls = [];
        for (const s of nodes.services) {
            for (const c of s.commands) {
                const m = methods.get(c.methodId);
                const values = m.inputs.map((a) => (a.array ? valueFor.Double : valueFor[a.dataType]));
                const result = await session.call({
                    objectId: lcs(c.objectId),
                    methodId: lcs(c.methodId),
                    inputArguments: m.inputs.map((a, k) => inputFor(a, values[k]))
                });
                assert.equal(result.statusCode, StatusCodes.Good, c.methodId);
                assert.equal(result.outputArguments.length, 1);
                assert.equal(result.outputArguments[0].dataType, DataType.Boolean);
                assert.equal(result.outputArguments[0].value, true);
                expectedCalls.push({
                    methodId: c.methodId,
                    objectId: c.objectId,
                    inputs: m.inputs.map((a, k) => ({ dataType: a.dataType, array: a.array, value: values[k] })),
                    status: "Good",
                    result: true
                });
            }
        }
        const { calls } = await sim.command({ cmd: "calls", clear: true });
        assert.equal(calls.length, 12);
        assert.deepEqual(calls.map(({ seq, timeMs, ...rest }) => rest), expectedCalls);
        assert.equal((await sim.command({ cmd: "calls" })).calls.length, 0);

        // Arrays of any length reach the controller unchanged.
        const force = methods.get("IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_ForceSetpoint");
        for (const length of [0, 14, 16]) {
            const value = Array.from({ length }, (_, k) => k);
            const r = await session.call({ objectId: lcs("IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness"), methodId: lcs(force.nodeId),
                inputArguments: [inputFor(force.inputs[0], value)] });
            assert.equal(r.statusCode, StatusCodes.Good);
        }
        const recorded = (await sim.command({ cmd: "calls" })).calls.map((c) => c.inputs[0].value.length);
        assert.deepEqual(recorded, [0, 14, 16]);
    });
});

test("calls can be answered false, failed with a status code and delayed", async () => {
    await withSim(async (sim, session) => {
        const objectId = lcs("IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation");
        const stopId = "IMPLEMENTATIONS.fb_MAIN_CELL.fbMainOperation#RPC_Stop";
        const stop = () => session.call({ objectId, methodId: lcs(stopId), inputArguments: [new Variant({ dataType: DataType.Byte, value: 1 })] });

        await sim.command({ cmd: "callResult", methodId: stopId, result: false });
        assert.equal((await stop()).outputArguments[0].value, false);

        await sim.command({ cmd: "failCall", methodId: stopId, status: "BadInternalError", count: 2 });
        assert.equal((await stop()).statusCode, StatusCodes.BadInternalError);
        assert.equal((await stop()).statusCode, StatusCodes.BadInternalError);
        assert.equal((await stop()).statusCode, StatusCodes.Good);

        await sim.command({ cmd: "failCall", methodId: "*", status: 0x80750000 });
        assert.equal((await stop()).statusCode, StatusCodes.BadMethodInvalid);

        await sim.command({ cmd: "delayCall", methodId: stopId, ms: 300 });
        const started = Date.now();
        assert.equal((await stop()).statusCode, StatusCodes.Good);
        assert.ok(Date.now() - started >= 290, "the delayed call was answered early");

        const statuses = (await sim.command({ cmd: "calls" })).calls.map((c) => c.status);
        assert.deepEqual(statuses, ["Good", "BadInternalError", "BadInternalError", "Good", "BadMethodInvalid", "Good"]);

        const bad = [
            [{ cmd: "failCall", methodId: "x#RPC_Nope", status: "BadInternalError" }, 'no method "x#RPC_Nope"'],
            [{ cmd: "failCall", methodId: stopId, status: "BadNoSuchCode" }, 'unknown status code "BadNoSuchCode"'],
            [{ cmd: "delayCall", methodId: stopId, ms: -1 }, '"ms" must be a non-negative integer'],
            [{ cmd: "faultService", service: "Dance", status: "BadInternalError" }, /no service "Dance"; known: Read, /],
            [{ cmd: "launch" }, 'unknown command "launch"']
        ];
        for (const [request, message] of bad) {
            await assert.rejects(sim.command(request), typeof message === "string" ? { message } : message);
        }
    });
});

test("writes with source timestamp and picoseconds are accepted and recorded; a write can fail", async () => {
    await withSim(async (sim, session) => {
        const id = "IMPLEMENTATIONS.fb_MAIN_PS.stTLM.lrmirrorpos";
        const other = "IMPLEMENTATIONS.fb_MAIN_PS.stTLM.ltappliedpositiontimestamp";
        const stamp = new Date(Date.UTC(2026, 5, 1, 12, 0, 0, 250));
        const value = Array.from({ length: 18 }, (_, k) => k * 1.5);
        await sim.command({ cmd: "failWrite", nodeId: other, status: "BadUserAccessDenied" });
        const statuses = await session.write([
            { nodeId: lcs(id), attributeId: AttributeIds.Value,
                value: new DataValue({ value: new Variant({ dataType: DataType.Double, arrayType: VariantArrayType.Array, value }),
                    sourceTimestamp: stamp, sourcePicoseconds: 5960 }) },
            { nodeId: lcs(other), attributeId: AttributeIds.Value,
                value: new DataValue({ value: new Variant({ dataType: DataType.UInt64, arrayType: VariantArrayType.Scalar, value: [0, 42] }) }) }
        ]);
        assert.deepEqual(statuses, [StatusCodes.Good, StatusCodes.BadUserAccessDenied]);
        const { writes } = await sim.command({ cmd: "writes" });
        assert.deepEqual(writes.map(({ seq, timeMs, serverTimestamp, ...rest }) => rest), [
            { nodeId: id, value: { dataType: "Double", array: true, value }, sourceTimestamp: stamp.toISOString(), sourcePicoseconds: 5960, status: "Good" },
            { nodeId: other, value: { dataType: "UInt64", array: false, value: "42" }, sourceTimestamp: null, sourcePicoseconds: 0, status: "BadUserAccessDenied" }
        ]);
        assert.deepEqual((await sim.command({ cmd: "get", nodeId: id })).value.value, value);
        assert.equal((await sim.command({ cmd: "get", nodeId: other })).value.value, "0");
    });
});

test("a service can answer with a ServiceFault or late", async () => {
    await withSim(async (sim, session) => {
        const node = { nodeId: lcs("IMPLEMENTATIONS.fb_MAIN_CELL.stTLM.econtrolstate"), attributeId: AttributeIds.Value };
        await sim.command({ cmd: "faultService", service: "Read", status: "BadTooManyOperations" });
        await assert.rejects(session.read(node), /BadTooManyOperations/);
        assert.equal((await session.read(node)).statusCode, StatusCodes.Good);

        await sim.command({ cmd: "delayService", service: "Read", ms: 300 });
        const started = Date.now();
        assert.equal((await session.read(node)).statusCode, StatusCodes.Good);
        assert.ok(Date.now() - started >= 290, "the delayed Read was answered early");
    });
});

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
    const sim = await SimProcess.start(NODES_FILE, { pkiDir: PKI });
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

test("the simulator ends when its control channel closes, and answers bad lines with an error", async () => {
    const sim = await SimProcess.start(NODES_FILE, { pkiDir: PKI });
    try {
        sim.child.stdin.write("not json\n");
        assert.deepEqual(await sim.next(5000), { ok: false, error: "bad request: Unexpected token 'o', \"not json\" is not valid JSON" });
        sim.child.stdin.write("[1]\n");
        assert.deepEqual(await sim.next(5000), { ok: false, error: "bad request: request must be a JSON object" });
    } finally {
        assert.deepEqual(await sim.stop(), { code: 0, signal: null });
    }
});
