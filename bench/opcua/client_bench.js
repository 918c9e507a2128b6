// node-opcua's own client doing what opcua_client_bench does:
//   node client_bench.js <endpoint> <nodes.json> <namespace index> <rounds>
// Prints one line: "node-opcua read119_us=<mean> call_us=<mean>".
"use strict";
const fs = require("fs");
const { OPCUAClient, AttributeIds, DataType } = require("node-opcua");

async function main() {
  const [endpoint, nodesFile, nsText, roundsText] = process.argv.slice(2);
  const ns = parseInt(nsText, 10);
  const rounds = parseInt(roundsText || "200", 10);
  const list = JSON.parse(fs.readFileSync(nodesFile, "utf8"));
  const fast = list.topics.find((t) => t.name === "SaMeasurements_fast").fields;
  const nodes = fast.map((f) => ({ nodeId: `ns=${ns};s=${f.nodeId}`, attributeId: AttributeIds.Value }));
  const call = { objectId: `ns=${ns};s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness`,
    methodId: `ns=${ns};s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower`,
    inputArguments: [{ dataType: DataType.Boolean, value: true }] };
  const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 3 } });
  await client.connect(endpoint);
  const session = await client.createSession();
  for (let i = 0; i < 20; ++i) { await session.read(nodes); await session.call(call); }
  let t = process.hrtime.bigint();
  for (let i = 0; i < rounds; ++i) await session.read(nodes);
  const readUs = Number(process.hrtime.bigint() - t) / 1000 / rounds;
  t = process.hrtime.bigint();
  for (let i = 0; i < rounds; ++i) await session.call(call);
  const callUs = Number(process.hrtime.bigint() - t) / 1000 / rounds;
  console.log(`node-opcua read119_us=${readUs.toFixed(1)} call_us=${callUs.toFixed(1)}`);
  await session.close();
  await client.disconnect();
}
main().catch((e) => { console.error(e); process.exit(1); });
