"use strict";
// What the tests asked for and what the simulator received: recorded calls and writes, and the
// rules that delay or fail method calls, writes and whole services.
const { StatusCodes, StatusCode } = require("node-opcua");

function statusCodeOf(status) {
    if (typeof status === "number") {
        const known = Object.values(StatusCodes).find((s) => s instanceof StatusCode && s.value === status >>> 0);
        if (!known) {
            throw new Error(`unknown status code ${status}`);
        }
        return known;
    }
    const named = StatusCodes[status];
    if (!(named instanceof StatusCode)) {
        throw new Error(`unknown status code ${JSON.stringify(status)}`);
    }
    return named;
}

// A rule used up after `count` uses; a negative count never runs out.
class Rule {
    constructor(count, payload) {
        if (!Number.isInteger(count) || count === 0) {
            throw new Error("count must be a non-zero integer");
        }
        this.count = count;
        this.payload = payload;
    }
    take() {
        if (this.count > 0) {
            this.count -= 1;
        }
        return this.payload;
    }
    get spent() {
        return this.count === 0;
    }
}

// Rules keyed by a name, "*" matching every name; the specific rule wins.
class RuleTable {
    constructor() {
        this.rules = new Map();
    }
    set(key, count, payload) {
        this.rules.set(key, new Rule(count, payload));
    }
    clear(key) {
        this.rules.delete(key);
    }
    take(key) {
        for (const k of [key, "*"]) {
            const rule = this.rules.get(k);
            if (rule) {
                const payload = rule.take();
                if (rule.spent) {
                    this.rules.delete(k);
                }
                return payload;
            }
        }
        return undefined;
    }
}

class SimState {
    constructor() {
        this.calls = [];
        this.writes = [];
        this.callFailures = new RuleTable();
        this.callDelays = new RuleTable();
        this.callResults = new Map(); // method id -> boolean answer
        this.writeFailures = new RuleTable();
        this.serviceFaults = new RuleTable();
        this.serviceDelays = new RuleTable();
        this.sequence = 0;
    }
    record(list, entry) {
        this.sequence += 1;
        const recorded = { seq: this.sequence, timeMs: Date.now(), ...entry };
        list.push(recorded);
        return recorded;
    }
    callResult(methodId) {
        return this.callResults.has(methodId) ? this.callResults.get(methodId) : true;
    }
}

module.exports = { SimState, statusCodeOf };
