// node-opcua's own client beside opcua_binding_bench, against the same controller simulator:
//   node binding_bench.js <endpoint> <nodes.json> <namespace index> <rounds> <publishing interval ms>
// 1. Monitors the node given on stdin's first line ("watch <nodeId>") and prints
//    "change <value> <wall clock us>" for every change it is told of, until stdin says "cpu".
// 2. Then measures its CPU time (this process, process.cpuUsage) per Read of the 119 nodes
//    of SaMeasurements_fast and per Call, and prints "cpu read119_us=<..> call_us=<..>".
"use strict";
const fs = require("fs");
const readline = require("readline");
const { OPCUAClient, AttributeIds, DataType, TimestampsToReturn, ClientSubscription, ClientMonitoredItem } =
  require("node-opcua");

console.log = console.error;  // node-opcua warns on stdout; stdout carries the figures
const out = (line) => process.stdout.write(line + "\n");
const wallUs = () => Math.round((performance.timeOrigin + performance.now()) * 1000);

async function cpuPer(rounds, operation) {
  for (let i = 0; i < 20; ++i) await operation();
  const before = process.cpuUsage();
  for (let i = 0; i < rounds; ++i) await operation();
  const used = process.cpuUsage(before);
  return (used.user + used.system) / rounds;
}

async function main() {
  const [endpoint, nodesFile, nsText, roundsText, publishingText] = process.argv.slice(2);
  const ns = parseInt(nsText, 10);
  const rounds = parseInt(roundsText, 10);
  const list = JSON.parse(fs.readFileSync(nodesFile, "utf8"));
  const fast = list.topics.find((t) => t.name === "SaMeasurements_fast").fields;
  const nodes = fast.map((f) => ({ nodeId: `ns=${ns};s=${f.nodeId}`, attributeId: AttributeIds.Value }));
  const call = { objectId: `ns=${ns};s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness`,
    methodId: `ns=${ns};s=IMPLEMENTATIONS.fb_MAIN_SA.fbWarpingHarness#RPC_SetPower`,
    inputArguments: [{ dataType: DataType.Boolean, value: true }] };
  const client = OPCUAClient.create({ endpointMustExist: false, connectionStrategy: { maxRetry: 3 } });
  await client.connect(endpoint);
  const session = await client.createSession();

  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const [word, arg] = line.split(" ");
    if (word === "watch") {
      const subscription = ClientSubscription.create(session, {
        requestedPublishingInterval: parseInt(publishingText, 10), requestedLifetimeCount: 600,
        requestedMaxKeepAliveCount: 20, maxNotificationsPerPublish: 0, publishingEnabled: true, priority: 1 });
      const item = ClientMonitoredItem.create(subscription, { nodeId: `ns=${ns};s=${arg}`, attributeId: AttributeIds.Value },
        { samplingInterval: 0, discardOldest: true, queueSize: 10 }, TimestampsToReturn.Both);
      item.on("changed", (dv) => out(`change ${dv.value.value} ${wallUs()}`));
      await new Promise((resolve) => item.once("initialized", resolve));
      out("watching");
    } else if (word === "cpu") {
      const readUs = await cpuPer(rounds, () => session.read(nodes));
      const callUs = await cpuPer(rounds, () => session.call(call));
      out(`cpu read119_us=${readUs.toFixed(1)} call_us=${callUs.toFixed(1)}`);
      break;
    }
  }
  await session.close();
  await client.disconnect();
  process.exit(0);
}
main().catch((e) => { console.error(e); process.exit(1); });
