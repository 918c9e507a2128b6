// Small OPC UA server for the client's interop tests: node server.js <port> [mode [file]]
// Modes that refuse our client: "secureOnly" (no endpoint without security), "noAnonymous"
// (no anonymous users). Prints "READY <port>" once listening; answers the line
// "sessions <n>" on stdin by writing "<n> <session count>" to the file; exits on SIGTERM or
// when stdin closes.
"use strict";
const fs = require("fs");
const { OPCUAServer, DataType, Variant, StatusCodes, VariantArrayType, MessageSecurityMode,
  SecurityPolicy } = require("node-opcua");

const modes = {
  normal: {},
  secureOnly: { securityModes: [MessageSecurityMode.SignAndEncrypt], securityPolicies: [SecurityPolicy.Basic256Sha256] },
  noAnonymous: { allowAnonymous: false },
};

async function main() {
  const port = parseInt(process.argv[2] || "4840", 10);
  const mode = modes[process.argv[3] || "normal"];
  if (!mode) throw new Error("unknown mode " + process.argv[3]);
  const server = new OPCUAServer({ port, hostname: "127.0.0.1", allowAnonymous: true,
    serverInfo: { applicationUri: "urn:brix:test-server" }, ...mode });
  await server.initialize();
  const space = server.engine.addressSpace;
  space.registerNamespace("urn:brix:ns2");
  space.registerNamespace("urn:brix:ns3");
  const ns = space.registerNamespace("urn:brix:lcs");  // index 4
  const root = ns.addObject({ organizedBy: space.rootFolder.objects, browseName: "Test", nodeId: "s=Test" });

  const scalar = (name, dataType, value) => ns.addVariable({
    componentOf: root, browseName: name, nodeId: "s=" + name, dataType,
    value: new Variant({ dataType, arrayType: VariantArrayType.Scalar, value }), accessLevel: "CurrentRead | CurrentWrite",
    userAccessLevel: "CurrentRead | CurrentWrite" });
  const array = (name, dataType, value) => ns.addVariable({
    componentOf: root, browseName: name, nodeId: "s=" + name, dataType, valueRank: 1,
    value: new Variant({ dataType, arrayType: VariantArrayType.Array, value }),
    accessLevel: "CurrentRead | CurrentWrite", userAccessLevel: "CurrentRead | CurrentWrite" });

  scalar("Double", DataType.Double, 7.25);
  scalar("Int32", DataType.Int32, -5);
  scalar("Boolean", DataType.Boolean, true);
  scalar("UInt64", DataType.UInt64, [0, 42]);
  scalar("Float", DataType.Float, 1.5);
  scalar("String", DataType.String, "hello");
  array("DoubleArray", DataType.Double, [1, 2, 3]);
  array("BooleanArray", DataType.Boolean, [true, false, true]);
  array("UInt16Array", DataType.UInt16, []);
  for (let i = 0; i < 119; ++i) scalar("Many#" + i, DataType.Boolean, i % 2 === 0);

  let counter = 0;
  const counterVar = scalar("Counter", DataType.Int32, 0);
  setInterval(() => {
    counter += 1;
    counterVar.setValueFromSource(new Variant({ dataType: DataType.Int32, value: counter }));
  }, 100);

  const method = (name, inputArguments, outputArguments, fn) => {
    const m = ns.addMethod(root, { browseName: name, nodeId: "s=Test#" + name, inputArguments, outputArguments });
    m.bindMethod((args, context, callback) => { fn(args, callback); });
  };
  method("Add", [{ name: "a", dataType: DataType.Double }, { name: "b", dataType: DataType.Double }],
    [{ name: "sum", dataType: DataType.Double }], (args, cb) => cb(null, { statusCode: StatusCodes.Good,
      outputArguments: [{ dataType: DataType.Double, value: args[0].value + args[1].value }] }));
  method("Sum", [{ name: "values", dataType: DataType.Double, valueRank: 1 }, { name: "flag", dataType: DataType.Boolean }],
    [{ name: "ok", dataType: DataType.Boolean }, { name: "sum", dataType: DataType.Double }], (args, cb) => cb(null, {
      statusCode: StatusCodes.Good, outputArguments: [{ dataType: DataType.Boolean, value: args[1].value },
        { dataType: DataType.Double, value: Array.from(args[0].value || []).reduce((a, b) => a + b, 0) }] }));
  method("Delay", [{ name: "ms", dataType: DataType.UInt32 }], [{ name: "ok", dataType: DataType.Boolean }],
    (args, cb) => setTimeout(() => cb(null, { statusCode: StatusCodes.Good,
      outputArguments: [{ dataType: DataType.Boolean, value: true }] }), args[0].value));
  method("Fail", [], [], (args, cb) => cb(null, { statusCode: StatusCodes.BadInvalidArgument }));

  await server.start();
  process.stdout.write("READY " + port + "\n");
  const stop = async () => { await server.shutdown(0); process.exit(0); };
  process.on("SIGTERM", stop);
  process.stdin.on("end", stop);
  let pending = "";
  process.stdin.on("data", (chunk) => {
    pending += chunk.toString();
    let nl;
    while ((nl = pending.indexOf("\n")) >= 0) {
      const line = pending.slice(0, nl).trim();
      pending = pending.slice(nl + 1);
      const words = line.split(" ");
      if (words[0] === "sessions" && process.argv[4]) {
        fs.writeFileSync(process.argv[4] + ".tmp", words[1] + " " + server.currentSessionCount);
        fs.renameSync(process.argv[4] + ".tmp", process.argv[4]);
      }
    }
  });
  process.stdin.resume();
}

main().catch((e) => { console.error(e); process.exit(1); });
