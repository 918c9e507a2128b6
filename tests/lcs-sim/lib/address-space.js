"use strict";
// Builds the controller's objects, command methods and variables from the generated node list.
const { NodeId, NodeIdType, StatusCodes, DataType, Variant } = require("node-opcua");
const { dataTypeOf, variantToJson, initialVariant } = require("./values");

const LCS_NAMESPACE_INDEX = 4;
const LCS_NAMESPACE_URI = "urn:brix:lcs-sim:lcs";

function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

// Indices 0 and 1 belong to the server; fillers take the places up to the controller's index.
function registerLcsNamespace(addressSpace) {
    while (addressSpace.getNamespaceArray().length < LCS_NAMESPACE_INDEX) {
        addressSpace.registerNamespace(`urn:brix:lcs-sim:reserved${addressSpace.getNamespaceArray().length}`);
    }
    const ns = addressSpace.registerNamespace(LCS_NAMESPACE_URI);
    if (ns.index !== LCS_NAMESPACE_INDEX) {
        throw new Error(`controller namespace got index ${ns.index}, not ${LCS_NAMESPACE_INDEX}`);
    }
    return ns;
}

function lcsNodeId(id) {
    return new NodeId(NodeIdType.STRING, id, LCS_NAMESPACE_INDEX);
}

function argumentOptions(arg) {
    return {
        name: arg.name,
        dataType: dataTypeOf(arg.dataType),
        valueRank: arg.array ? 1 : -1,
        arrayDimensions: arg.array ? [0] : undefined
    };
}

function methodHandler(state, methodId) {
    return async function (inputArguments, context) {
        const objectId = context.object && context.object.nodeId ? context.object.nodeId.value : null;
        const call = state.record(state.calls, {
            methodId,
            objectId,
            inputs: inputArguments.map(variantToJson)
        });
        const delayMs = state.callDelays.take(methodId);
        const failure = state.callFailures.take(methodId);
        if (delayMs) {
            await sleep(delayMs);
        }
        if (failure) {
            call.status = failure.name;
            return { statusCode: failure };
        }
        const result = state.callResult(methodId);
        call.status = "Good";
        call.result = result;
        return {
            statusCode: StatusCodes.Good,
            outputArguments: [new Variant({ dataType: DataType.Boolean, value: result })]
        };
    };
}

// Writes are recorded with their timestamps; a write failure rule answers without writing.
function interceptWrites(state, variable, nodeId) {
    const original = variable.writeAttribute.bind(variable);
    variable.writeAttribute = (context, writeValue, callback) => {
        if (writeValue.attributeId !== 13) {
            return original(context, writeValue, callback);
        }
        const dv = writeValue.value;
        const write = state.record(state.writes, {
            nodeId,
            value: dv.value ? variantToJson(dv.value) : null,
            sourceTimestamp: dv.sourceTimestamp ? dv.sourceTimestamp.toISOString() : null,
            sourcePicoseconds: dv.sourcePicoseconds || 0,
            serverTimestamp: dv.serverTimestamp ? dv.serverTimestamp.toISOString() : null
        });
        const failure = state.writeFailures.take(nodeId);
        if (failure) {
            write.status = failure.name;
            return callback(null, failure);
        }
        return original(context, writeValue, (err, statusCode) => {
            write.status = err ? "error" : (statusCode || StatusCodes.Good).name;
            callback(err, statusCode);
        });
    };
}

// Returns the map of controller variables by identifier.
function buildAddressSpace(addressSpace, nodes, state) {
    const ns = registerLcsNamespace(addressSpace);
    const objectsFolder = addressSpace.rootFolder.objects;
    for (const obj of nodes.objects) {
        const uaObject = ns.addObject({
            nodeId: lcsNodeId(obj.nodeId),
            browseName: obj.nodeId,
            organizedBy: objectsFolder
        });
        for (const m of obj.methods) {
            const method = ns.addMethod(uaObject, {
                nodeId: lcsNodeId(m.nodeId),
                browseName: m.name,
                inputArguments: m.inputs.map(argumentOptions),
                outputArguments: m.outputs.map(argumentOptions)
            });
            method.bindMethod(methodHandler(state, m.nodeId));
        }
    }
    const variables = new Map();
    for (const v of nodes.variables) {
        const variable = ns.addVariable({
            nodeId: lcsNodeId(v.nodeId),
            browseName: v.nodeId,
            organizedBy: objectsFolder,
            dataType: v.dataType,
            valueRank: v.array ? 1 : -1,
            accessLevel: "CurrentRead | CurrentWrite",
            userAccessLevel: "CurrentRead | CurrentWrite",
            minimumSamplingInterval: 0
        });
        variable.setValueFromSource(initialVariant(v), StatusCodes.Good, new Date());
        interceptWrites(state, variable, v.nodeId);
        variables.set(v.nodeId, { spec: v, node: variable });
    }
    return variables;
}

module.exports = { buildAddressSpace, LCS_NAMESPACE_INDEX, LCS_NAMESPACE_URI, sleep };
