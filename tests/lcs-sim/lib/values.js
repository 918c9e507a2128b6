"use strict";
// Conversions between the control channel's JSON values and OPC UA variants.
const { Variant, DataType, VariantArrayType } = require("node-opcua");

const TYPED_ARRAYS = {
    Float: Float32Array,
    Double: Float64Array,
    Byte: Uint8Array,
    UInt16: Uint16Array,
    Int32: Int32Array,
    UInt32: Uint32Array
};

function dataTypeOf(name) {
    const t = DataType[name];
    if (typeof t !== "number") {
        throw new Error(`unknown data type ${JSON.stringify(name)}`);
    }
    return t;
}

// UInt64 and Int64 travel as decimal strings (or numbers) in JSON; node-opcua keeps [high, low].
function toHighLow(value, signed) {
    let n = BigInt(value);
    if (signed && n < 0n) {
        n += 1n << 64n;
    }
    if (n < 0n || n >= 1n << 64n) {
        throw new Error(`value ${value} out of 64-bit range`);
    }
    return [Number(n >> 32n), Number(n & 0xffffffffn)];
}

function fromHighLow(hl, signed) {
    let n = (BigInt(hl[0] >>> 0) << 32n) + BigInt(hl[1] >>> 0);
    if (signed && n >= 1n << 63n) {
        n -= 1n << 64n;
    }
    return n.toString();
}

function elementToJs(dataType, value) {
    if (dataType === DataType.UInt64 || dataType === DataType.Int64) {
        return fromHighLow(value, dataType === DataType.Int64);
    }
    if (typeof value === "number" && !Number.isFinite(value)) {
        return String(value); // NaN and infinities have no JSON form
    }
    if (value instanceof Date) {
        return value.toISOString();
    }
    if (Buffer.isBuffer(value)) {
        return value.toString("base64");
    }
    if (value !== null && typeof value === "object" && typeof value.toString === "function" && !Array.isArray(value)) {
        return value.toString();
    }
    return value;
}

function elementFromJs(dataType, value) {
    if (dataType === DataType.UInt64 || dataType === DataType.Int64) {
        return toHighLow(value, dataType === DataType.Int64);
    }
    if (dataType === DataType.Boolean) {
        if (typeof value !== "boolean") {
            throw new Error(`Boolean expected, got ${JSON.stringify(value)}`);
        }
        return value;
    }
    if (typeof value === "string" && ["NaN", "Infinity", "-Infinity"].includes(value)) {
        return Number(value);
    }
    if (typeof value !== "number") {
        throw new Error(`${DataType[dataType]} expected, got ${JSON.stringify(value)}`);
    }
    return value;
}

// {dataType, array, value} of a variant, for recording and for "get".
function variantToJson(variant) {
    const dataType = variant.dataType;
    const array = variant.arrayType !== VariantArrayType.Scalar;
    const value = array
        ? Array.from(variant.value || [], (v) => elementToJs(dataType, v))
        : elementToJs(dataType, variant.value);
    return { dataType: DataType[dataType], array, value };
}

// A variant of the given type name; an array when the JSON value is an array.
function variantFromJson(typeName, value) {
    const dataType = dataTypeOf(typeName);
    if (Array.isArray(value)) {
        const elements = value.map((v) => elementFromJs(dataType, v));
        const Typed = TYPED_ARRAYS[typeName];
        return new Variant({
            dataType,
            arrayType: VariantArrayType.Array,
            value: Typed ? Typed.from(elements) : elements
        });
    }
    return new Variant({ dataType, arrayType: VariantArrayType.Scalar, value: elementFromJs(dataType, value) });
}

// The value a variable starts with: zeros of the declared length, or a zero scalar.
function initialVariant(variable) {
    const zero = variable.dataType === "Boolean" ? false : variable.dataType.endsWith("Int64") ? "0" : 0;
    const value = variable.array ? new Array(variable.length).fill(zero) : zero;
    return variantFromJson(variable.dataType, value);
}

module.exports = { dataTypeOf, variantToJson, variantFromJson, initialVariant };
