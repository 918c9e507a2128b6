// node-opcua's own client beside opcua_binding_bench, against the same controller simulator:
//   node binding_bench.js <endpoint> <nodes.json> <namespace index> <rounds> <publishing interval ms>
//                         <sampling interval ms>
// 1. Does what a user who needs the whole sample after a change must do with node-opcua, the
//    same job as our subscriber: monitors the 119 nodes of SaMeasurements_fast (same publishing
//    and sampling intervals), Reads all 119 nodes after each notification (one Read at a time;
//    notifications during a Read make one more), and prints "change <value> <source time us>
//    <wall clock us>"
//    when a Read returns a new value of the node named on stdin's first line ("watch <nodeId>"),
//    until stdin says "cpu".
// 2. Then measures its CPU time (this process, process.cpuUsage) per Read of the 119 nodes
//    of SaMeasurements_fast and per Call, and prints "cpu read119_us=<..> call_us=<..>".
"use strict";
const fs = require("fs");
const readline = require("readline");
const { OPCUAClient, AttributeIds, DataType, TimestampsToReturn, ClientSubscription, ClientMonitoredItemGroup } =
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
  const [endpoint, nodesFile, nsText, roundsText, publishingText, samplingText] = process.argv.slice(2);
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
      const watched = nodes.findIndex((n) => n.nodeId === `ns=${ns};s=${arg}`);
      if (watched < 0) throw new Error(`not a node of the topic: ${arg}`);
      const subscription = ClientSubscription.create(session, {
        requestedPublishingInterval: parseInt(publishingText, 10), requestedLifetimeCount: 600,
        requestedMaxKeepAliveCount: 20, maxNotificationsPerPublish: 0, publishingEnabled: true, priority: 1 });
      let reading = false;
      let again = false;
      let last;
      const readAll = async () => {
        if (reading) {
          again = true;
          return;
        }
        reading = true;
        do {
          again = false;
          const values = await session.read(nodes);
          const value = values[watched].value.value;
          if (value !== last) {
            last = value;
            const source = values[watched].sourceTimestamp ? values[watched].sourceTimestamp.getTime() * 1000 : 0;
            out(`change ${value} ${source} ${wallUs()}`);
          }
        } while (again);
        reading = false;
      };
      const group = ClientMonitoredItemGroup.create(subscription, nodes,
        { samplingInterval: parseInt(samplingText, 10), discardOldest: true, queueSize: 1 }, TimestampsToReturn.Both);
      group.on("changed", () => { readAll().catch((e) => console.error(e)); });
      await new Promise((resolve) => group.once("initialized", resolve));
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
