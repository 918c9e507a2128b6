"use strict";
// Calls, writes and injected failures, seen by node-opcua's own client.
const test = require("node:test");
const assert = require("node:assert/strict");
const { AttributeIds, DataType, DataValue, StatusCodes, Variant, VariantArrayType } = require("node-opcua");
const { nodes, lcs, withSim, inputFor } = require("./helpers");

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
