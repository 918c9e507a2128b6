// node-opcua's own client doing what opcua_client_bench does: node client_bench.js <endpoint> <rounds>
// Prints one line: "node-opcua read119_us=<mean> call_us=<mean>".
"use strict";
const { OPCUAClient, AttributeIds, DataType } = require("node-opcua");

async function main() {
  const [endpoint, roundsText] = process.argv.slice(2);
  const rounds = parseInt(roundsText || "200", 10);
  const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 3 } });
  await client.connect(endpoint);
  const session = await client.createSession();
  const nodes = [];
  for (let i = 0; i < 119; ++i) nodes.push({ nodeId: "ns=4;s=Many#" + i, attributeId: AttributeIds.Value });
  const call = { objectId: "ns=4;s=Test", methodId: "ns=4;s=Test#Add",
    inputArguments: [{ dataType: DataType.Double, value: 1.5 }, { dataType: DataType.Double, value: 2.25 }] };
  for (let i = 0; i < 20; ++i) { await session.read(nodes); await session.call(call); }
  let t = process.hrtime.bigint();
  for (let i = 0; i < rounds; ++i) await session.read(nodes);
  const read = Number(process.hrtime.bigint() - t) / 1000 / rounds;
  t = process.hrtime.bigint();
  for (let i = 0; i < rounds; ++i) await session.call(call);
  const callUs = Number(process.hrtime.bigint() - t) / 1000 / rounds;
  console.log(`node-opcua read119_us=${read.toFixed(1)} call_us=${callUs.toFixed(1)}`);
  await session.close();
  await client.disconnect();
}
main().catch((e) => { console.error(e); process.exit(1); });
