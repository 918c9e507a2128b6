"use strict";
// A simulator started by the CTest fixture serves this test, which only knows its endpoint file.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const { OPCUAClient, AttributeIds, StatusCodes } = require("node-opcua");
const { lcs, topic } = require("./helpers");

test("the fixture's simulator serves the controller's nodes at the endpoint it wrote", async () => {
    const endpoint = fs.readFileSync(process.env.LCS_SIM_ENDPOINT_FILE, "utf8");
    assert.match(endpoint, /^opc\.tcp:\/\/127\.0\.0\.1:\d+$/);
    const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 3 } });
    await client.connect(endpoint);
    try {
        const session = await client.createSession();
        assert.equal((await session.readNamespaceArray())[4], "urn:brix:lcs-sim:lcs");
        const fields = topic("PsMeasurements").fields;
        const values = await session.read(fields.map((f) => ({ nodeId: lcs(f.nodeId), attributeId: AttributeIds.Value })), 0);
        assert.deepEqual(values.map((v) => v.statusCode), fields.map(() => StatusCodes.Good));
        await session.close();
    } finally {
        await client.disconnect();
    }
});
