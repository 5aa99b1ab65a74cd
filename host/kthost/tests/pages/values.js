// Values between script and automation, both ways.
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}
var p = new ActiveXObject("KtHostTest.Probe");

// Script to automation: the variant each value arrives as.
var cases = [
    [5, "I4:5"],
    [-2147483648, "I4:-2147483648"],
    [2147483647, "I4:2147483647"],
    [2147483648, "R8:2147483648"],
    [1.5, "R8:1.5"],
    [true, "BOOL:True"],
    [false, "BOOL:False"],
    ["AB", "bstr:41 00 42 00"],
    ["", "bstr:"],
    ["中", "bstr:2D 4E"],
    ["\uD83D", "bstr:3D D8"],
    [null, "null"],
    [undefined, "empty"],
    [host.missing, "missing"],
    [new Uint8Array([1, 2, 255]), "bytes:01 02 FF"],
    [new Uint8Array(0), "bytes:"],
    [new Uint8Array([9, 1, 2, 3]).subarray(1, 3), "bytes:01 02"],
    [new Uint8Array([4, 5]).buffer, "bytes:04 05"],
    [[1, "a"], "array:[I4:1,bstr:61 00]"],
    [[], "array:[]"],
    [[[2.5]], "array:[array:[R8:2.5]]"],
    [new Date(2006, 0, 4, 9, 5, 7), "date:2006/1/4 9:05:07"],
    [new host.BinaryString([1, 2, 3]), "bstr:01 02 03"],
];
for (var i = 0; i < cases.length; ++i) check(p.Describe(cases[i][0]), cases[i][1], "Describe #" + i);

// And back again.
check(p.Echo(5), 5, "number");
check(p.Echo(1.25), 1.25, "double");
check(p.Echo("中文"), "中文", "string");
check(p.Echo(null), null, "null");
check(p.Echo(undefined), undefined, "undefined");
check(p.Echo(true), true, "boolean");
var d = new Date(2006, 0, 4, 9, 5, 7, 250);
check(p.Echo(d) instanceof Date, true, "date type");
check(p.Echo(d).getTime(), d.getTime(), "date value");
var old = new Date(1899, 11, 29, 6, 0, 0);
check(p.Echo(old).getTime(), old.getTime(), "date before 1899-12-30");
check(p.AddDays(new Date(2006, 0, 31), 1).getMonth(), 1, "date arithmetic on the automation side");
var u = p.Echo(new Uint8Array([7, 8, 9]));
check(u instanceof Uint8Array, true, "byte array type");
check(Array.from(u).join(), "7,8,9", "byte array value");
check(Array.from(p.Bytes(3)).join(), "0,1,2", "byte array result");
var arr = p.Echo([1, [2, "x"], null]);
check(Array.isArray(arr), true, "array type");
check(arr[1][1], "x", "nested array");
check(arr[2], null, "null in an array");

// Binary strings keep their bytes.
var odd = p.BinaryString("414243");
check(odd instanceof host.BinaryString, true, "odd byte length");
check(odd.byteLength, 3, "byteLength");
check(Array.from(odd.bytes).join(), "65,66,67", "bytes");
check(p.Describe(odd), "bstr:41 42 43", "odd string back into a call");
check(p.Describe(p.Echo(odd)), "bstr:41 42 43", "odd string round trip");
check(p.BinaryString("41004200"), "AB", "even byte length");
var lone = p.BinaryString("3DD8");
check(lone.length, 1, "a lone surrogate is one character");
check(lone.charCodeAt(0), 0xD83D, "its code unit");
check(p.Describe(lone), "bstr:3D D8", "lone surrogate back into a call");
print("ok");
