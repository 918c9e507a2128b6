"use strict";
// The OPC UA server on loopback with the controller's address space, and the service-level
// fault and delay injection that the tests ask for.
const net = require("net");
const {
    OPCUAServer,
    OPCUACertificateManager,
    MessageSecurityMode,
    SecurityPolicy,
    ServiceFault
} = require("node-opcua");
const { buildAddressSpace, LCS_NAMESPACE_INDEX, sleep } = require("./address-space");

const SERVICES = [
    "Read",
    "Write",
    "Call",
    "Browse",
    "CreateSubscription",
    "DeleteSubscriptions",
    "CreateMonitoredItems",
    "DeleteMonitoredItems",
    "Publish",
    "CreateSession",
    "ActivateSession",
    "CloseSession"
];

// A port the OS calls free right now; the server binds it next.
function freePort(host) {
    return new Promise((resolve, reject) => {
        const probe = net.createServer();
        probe.once("error", reject);
        probe.listen({ host, port: 0, exclusive: true }, () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

// Answers the next requests of a service with a fault or after a delay, as the state says.
function interceptServices(server, state) {
    for (const service of SERVICES) {
        const name = `_on_${service}Request`;
        const original = server[name];
        if (typeof original !== "function") {
            throw new Error(`server has no handler for ${service}`);
        }
        server[name] = function (message, channel) {
            const delayMs = state.serviceDelays.take(service);
            const fault = state.serviceFaults.take(service);
            const proceed = () => {
                if (fault) {
                    const response = new ServiceFault({ responseHeader: { serviceResult: fault } });
                    channel.send_response("MSG", response, message);
                    return;
                }
                original.call(server, message, channel);
            };
            if (delayMs) {
                sleep(delayMs).then(proceed);
            } else {
                proceed();
            }
        };
    }
}

class LcsServer {
    constructor(nodes, state, options) {
        this.nodes = nodes;
        this.state = state;
        this.host = options.host;
        this.requestedPort = options.port;
        this.pkiDir = options.pkiDir;
        this.server = null;
        this.variables = null;
        this.port = 0;
        this.restoreTimer = null;
    }

    async start() {
        const attempts = this.requestedPort ? 1 : 5;
        for (let attempt = 1; ; ++attempt) {
            const port = this.requestedPort || (await freePort(this.host));
            try {
                await this.startOn(port);
                return;
            } catch (err) {
                // Someone took the probed port before the server bound it: probe again.
                if (attempt >= attempts || err.code !== "EADDRINUSE") {
                    throw err;
                }
                await this.stopServer();
            }
        }
    }

    async startOn(port) {
        const certificateManager = new OPCUACertificateManager({
            rootFolder: this.pkiDir,
            automaticallyAcceptUnknownCertificate: true
        });
        this.server = new OPCUAServer({
            port,
            host: this.host,
            hostname: this.host,
            alternateHostname: [],
            securityModes: [MessageSecurityMode.None],
            securityPolicies: [SecurityPolicy.None],
            allowAnonymous: true,
            disableDiscovery: true,
            serverCertificateManager: certificateManager,
            maxConnectionsPerEndpoint: 50
        });
        await this.server.initialize();
        this.variables = buildAddressSpace(this.server.engine.addressSpace, this.nodes, this.state);
        interceptServices(this.server, this.state);
        await this.server.start();
        this.port = port;
    }

    get endpoint() {
        return `opc.tcp://${this.host}:${this.port}`;
    }

    get namespaceIndex() {
        return LCS_NAMESPACE_INDEX;
    }

    variable(nodeId) {
        const v = this.variables.get(nodeId);
        if (!v) {
            throw new Error(`no variable ${JSON.stringify(nodeId)}`);
        }
        return v;
    }

    endPoints() {
        return this.server.endpoints;
    }

    // Closes every client connection; with downMs > 0 refuses new ones for that long. With
    // closeSessions the sessions and their subscriptions go too, as in a server restart.
    async drop(downMs, closeSessions) {
        const endpoints = this.endPoints();
        if (closeSessions) {
            const engine = this.server.engine;
            for (const session of engine.getSessions()) {
                engine.closeSession(session.authenticationToken, true, "Forcing");
            }
        }
        if (downMs > 0) {
            if (this.restoreTimer) {
                throw new Error("connections are already refused");
            }
            const suspended = endpoints.map((ep) => new Promise((resolve) => ep.suspendConnection(() => resolve())));
            endpoints.forEach((ep) => ep.abruptlyInterruptChannels());
            await Promise.all(suspended);
            this.restoreTimer = setTimeout(() => {
                this.restoreTimer = null;
                endpoints.forEach((ep) =>
                    ep.restoreConnection((err) => err && console.error(`restoring connections failed: ${err.message}`))
                );
            }, downMs);
        } else {
            endpoints.forEach((ep) => ep.abruptlyInterruptChannels());
        }
    }

    stats() {
        const engine = this.server.engine;
        let monitoredItems = 0;
        for (const session of engine.getSessions()) {
            if (session.publishEngine) {
                monitoredItems += session.publishEngine.currentMonitoredItemCount;
            }
        }
        return {
            channels: this.server.currentChannelCount,
            sessions: this.server.currentSessionCount,
            subscriptions: this.server.currentSubscriptionCount,
            monitoredItems
        };
    }

    async stopServer() {
        if (this.restoreTimer) {
            clearTimeout(this.restoreTimer);
            this.restoreTimer = null;
        }
        if (this.server) {
            const server = this.server;
            this.server = null;
            await server.shutdown(0);
        }
    }
}

module.exports = { LcsServer, SERVICES };
