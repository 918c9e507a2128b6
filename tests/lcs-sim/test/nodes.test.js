"use strict";
// The simulator's address space against node-opcua's own client, over loopback.
const test = require("node:test");
const assert = require("node:assert/strict");
const { AttributeIds, BrowseDirection, DataType, StatusCodes, VariantArrayType } = require("node-opcua");
const { nodes, lcs, topic, variableOf, startSim, withSim, sample } = require("./helpers");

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
    const [a, b] = await Promise.all([0, 1].map(() => startSim()));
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
