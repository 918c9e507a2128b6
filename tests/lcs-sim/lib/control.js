"use strict";
// The control channel: one JSON request per line in, one JSON reply per line out.
// A reply echoes the request's "id" and carries "ok"; a failed request has "error".
const { StatusCodes } = require("node-opcua");
const { statusCodeOf } = require("./state");
const { variantFromJson, variantToJson } = require("./values");
const { SERVICES } = require("./server");
const { LCS_NAMESPACE_URI } = require("./address-space");

function need(request, key, type) {
    const value = request[key];
    if (value === undefined || (type && typeof value !== type)) {
        throw new Error(`"${key}" (${type || "any"}) missing`);
    }
    return value;
}

function count(request, fallback) {
    return request.count === undefined ? fallback : request.count;
}

function milliseconds(request, key) {
    const ms = need(request, key, "number");
    if (!Number.isInteger(ms) || ms < 0) {
        throw new Error(`"${key}" must be a non-negative integer`);
    }
    return ms;
}

class Control {
    constructor(server, state, nodes, onShutdown) {
        this.server = server;
        this.state = state;
        this.onShutdown = onShutdown;
        this.methodIds = new Set(nodes.objects.flatMap((o) => o.methods.map((m) => m.nodeId)));
    }

    methodId(request) {
        const id = need(request, "methodId", "string");
        if (id !== "*" && !this.methodIds.has(id)) {
            throw new Error(`no method ${JSON.stringify(id)}`);
        }
        return id;
    }

    service(request) {
        const service = need(request, "service", "string");
        if (service !== "*" && !SERVICES.includes(service)) {
            throw new Error(`no service ${JSON.stringify(service)}; known: ${SERVICES.join(", ")}`);
        }
        return service;
    }

    setValue(item) {
        const { spec, node } = this.server.variable(need(item, "nodeId", "string"));
        const variant = variantFromJson(item.dataType || spec.dataType, need(item, "value"));
        const status = item.status === undefined ? StatusCodes.Good : statusCodeOf(item.status);
        const sourceTime = item.sourceTimeMs === undefined ? new Date() : new Date(need(item, "sourceTimeMs", "number"));
        if (item.anyType === true) {
            // Serves a value the variable's declaration does not allow (another type, a scalar
            // for an array), as a misbehaving server would.
            node.verifyVariantCompatibility = () => {};
            try {
                node.setValueFromSource(variant, status, sourceTime);
            } finally {
                delete node.verifyVariantCompatibility;
            }
            return;
        }
        node.setValueFromSource(variant, status, sourceTime);
    }

    async handle(request) {
        const cmd = need(request, "cmd", "string");
        const s = this.state;
        switch (cmd) {
            case "ping":
                return {};
            case "info":
                return {
                    endpoint: this.server.endpoint,
                    port: this.server.port,
                    namespaceIndex: this.server.namespaceIndex,
                    namespaceUri: LCS_NAMESPACE_URI
                };
            case "set":
                for (const item of request.values || [request]) {
                    this.setValue(item);
                }
                return {};
            case "get": {
                const { node } = this.server.variable(need(request, "nodeId", "string"));
                const dv = node.readValue();
                return {
                    value: variantToJson(dv.value),
                    status: dv.statusCode.name,
                    sourceTimestamp: dv.sourceTimestamp ? dv.sourceTimestamp.toISOString() : null
                };
            }
            case "calls":
            case "writes": {
                const list = s[cmd];
                const reply = { [cmd]: list.slice() };
                if (request.clear) {
                    list.length = 0;
                }
                return reply;
            }
            case "failCall":
                s.callFailures.set(this.methodId(request), count(request, 1), statusCodeOf(need(request, "status")));
                return {};
            case "delayCall": {
                const id = this.methodId(request);
                const ms = milliseconds(request, "ms");
                if (ms === 0) {
                    s.callDelays.clear(id);
                } else {
                    s.callDelays.set(id, count(request, -1), ms);
                }
                return {};
            }
            case "callResult":
                s.callResults.set(this.methodId(request), need(request, "result", "boolean"));
                return {};
            case "failWrite":
                this.server.variable(need(request, "nodeId", "string"));
                s.writeFailures.set(request.nodeId, count(request, 1), statusCodeOf(need(request, "status")));
                return {};
            case "faultService":
                s.serviceFaults.set(this.service(request), count(request, 1), statusCodeOf(need(request, "status")));
                return {};
            case "delayService":
                s.serviceDelays.set(this.service(request), count(request, 1), milliseconds(request, "ms"));
                return {};
            case "clearRules":
                for (const table of [s.callFailures, s.callDelays, s.writeFailures, s.serviceFaults, s.serviceDelays]) {
                    table.rules.clear();
                }
                s.callResults.clear();
                return {};
            case "drop":
                await this.server.drop(request.downMs === undefined ? 0 : milliseconds(request, "downMs"),
                    request.closeSessions === true);
                return {};
            case "stats":
                return this.server.stats();
            case "shutdown":
                setImmediate(this.onShutdown);
                return {};
            default:
                throw new Error(`unknown command ${JSON.stringify(cmd)}`);
        }
    }

    // Replies to one line; never throws.
    async line(text) {
        let request;
        try {
            request = JSON.parse(text);
            if (request === null || typeof request !== "object" || Array.isArray(request)) {
                throw new Error("request must be a JSON object");
            }
        } catch (err) {
            return { ok: false, error: `bad request: ${err.message}` };
        }
        const id = request.id === undefined ? null : request.id;
        try {
            return { id, ok: true, ...(await this.handle(request)) };
        } catch (err) {
            return { id, ok: false, error: err.message };
        }
    }
}

module.exports = { Control };
