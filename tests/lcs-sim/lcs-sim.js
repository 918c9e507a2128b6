#!/usr/bin/env node
"use strict";
// Stand-in for the mirror controller's OPC UA server, for tests.
//
// usage: node lcs-sim.js --nodes NODES.json [--port N] [--host 127.0.0.1] [--pki DIR]
//                        [--detached MAX_LIFETIME_MS]
//
// Prints {"event":"ready","endpoint":...,"port":...,"namespaceIndex":4} on stdout once clients
// can connect, then answers control requests read from stdin (lib/control.js), one JSON line
// each. Exits when stdin closes, on "shutdown", SIGTERM or SIGINT. Diagnostics go to stderr.
// --detached: no control channel (stdin is not read) and an end after MAX_LIFETIME_MS at the
// latest, for a server started by one test and stopped by another.
const fs = require("fs");
const os = require("os");
const path = require("path");
const readline = require("readline");

// The OPC UA stack logs through console; stdout is reserved for the control channel.
console.log = console.error;
console.info = console.error;
console.warn = console.error;

const { SimState } = require("./lib/state");
const { LcsServer } = require("./lib/server");
const { Control } = require("./lib/control");

function parseArgs(argv) {
    const options = { host: "127.0.0.1", port: 0, nodes: null, pkiDir: null, lifetimeMs: 0 };
    for (let i = 0; i < argv.length; i += 2) {
        const [key, value] = [argv[i], argv[i + 1]];
        if (value === undefined) {
            throw new Error(`missing value after ${key}`);
        }
        if (key === "--nodes") options.nodes = value;
        else if (key === "--host") {
            // A test peer with injectable faults has no business on a real network.
            if (!/^(127\.\d+\.\d+\.\d+|::1|localhost)$/.test(value)) {
                throw new Error(`host ${value} is not a loopback address`);
            }
            options.host = value;
        }
        else if (key === "--pki") options.pkiDir = value;
        else if (key === "--detached") {
            options.lifetimeMs = Number(value);
            if (!Number.isInteger(options.lifetimeMs) || options.lifetimeMs < 1) {
                throw new Error(`bad lifetime ${value}`);
            }
        } else if (key === "--port") {
            options.port = Number(value);
            if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) {
                throw new Error(`bad port ${value}`);
            }
        } else throw new Error(`unknown option ${key}`);
    }
    if (!options.nodes) {
        throw new Error("--nodes FILE is required");
    }
    return options;
}

function emit(object) {
    process.stdout.write(JSON.stringify(object) + "\n");
}

async function main() {
    const options = parseArgs(process.argv.slice(2));
    const nodes = JSON.parse(fs.readFileSync(options.nodes, "utf8"));
    // The server certificate is made once and shared; node-opcua locks its creation.
    options.pkiDir = options.pkiDir || path.join(os.tmpdir(), `lcs-sim-pki-${process.getuid()}`);
    const state = new SimState();
    const server = new LcsServer(nodes, state, options);

    let stopping = null;
    const stop = (code) => {
        if (!stopping) {
            // Never hang on the way out: a stuck shutdown still ends the process.
            setTimeout(() => process.exit(code), 3000).unref();
            stopping = server
                .stopServer()
                .catch((err) => console.error(`shutdown failed: ${err.message}`))
                .finally(() => process.exit(code));
        }
        return stopping;
    };
    process.on("SIGTERM", () => stop(0));
    process.on("SIGINT", () => stop(0));

    try {
        await server.start();
    } catch (err) {
        console.error(`lcs-sim: cannot start: ${err.stack || err.message}`);
        emit({ event: "failed", error: err.message });
        await stop(1);
        return;
    }
    emit({ event: "ready", endpoint: server.endpoint, port: server.port, namespaceIndex: server.namespaceIndex });
    if (options.lifetimeMs) {
        setTimeout(() => {
            console.error(`lcs-sim: lifetime of ${options.lifetimeMs} ms over, stopping`);
            stop(0);
        }, options.lifetimeMs);
        return;
    }
    const control = new Control(server, state, nodes, () => stop(0));
    // Requests are answered in arrival order; those sent during start-up wait in the pipe.
    let queue = Promise.resolve();
    const input = readline.createInterface({ input: process.stdin, terminal: false });
    input.on("line", (text) => {
        if (text.trim() === "") return;
        queue = queue.then(async () => emit(await control.line(text)));
    });
    input.on("close", () => queue.then(() => stop(0)));
}

main().catch((err) => {
    console.error(`lcs-sim: ${err.message}`);
    emit({ event: "failed", error: err.message });
    process.exit(2);
});
