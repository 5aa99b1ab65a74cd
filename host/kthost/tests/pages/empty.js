// Empty arrays cross the host both ways: from the test probe and from the real
// components that hand out byte arrays (file access, recordset fields, typed XML).
// The first argument is a folder the page may write in.
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}
function isEmptyBytes(v, what) {
    check(v instanceof Uint8Array, true, what + " is a Uint8Array");
    check(v.length, 0, what + " is empty");
}
var p = new ActiveXObject("KtHostTest.Probe");

// Automation to script and back again: byte arrays and variant arrays.
isEmptyBytes(p.Bytes(0), "an empty byte array result");
isEmptyBytes(p.Echo(new Uint8Array(0)), "an empty Uint8Array round trip");
isEmptyBytes(p.Echo(new ArrayBuffer(0)), "an empty ArrayBuffer round trip");
check(p.Describe(p.Bytes(0)), "bytes:", "an empty byte array back into a call");
check(p.Describe(p.Echo(p.Echo(new Uint8Array(0)))), "bytes:", "twice through automation");
var none = p.Echo([]);
check(Array.isArray(none) && none.length === 0, true, "an empty variant array round trip");
check(p.Describe(p.Echo([])), "array:[]", "an empty variant array back into a call");
var nested = p.Echo([[], new Uint8Array(0)]);
check(Array.isArray(nested[0]) && nested[0].length === 0, true, "an empty array inside an array");
isEmptyBytes(nested[1], "empty bytes inside an array");
var r = new host.Ref(new Uint8Array(0)), s = new host.Ref([]);
p.Swap(r, s);
check(Array.isArray(r.value) && r.value.length === 0, true, "an empty array through a by-reference argument");
isEmptyBytes(s.value, "empty bytes through a by-reference argument");

// A 0-byte file read and written back by the file access library.
var dir = host.args[0];
var fs = new ActiveXObject("KtFileAccess.KtFileSys");
fs.WriteFile(dir + "/empty.bin", new Uint8Array(0));
var data = new host.Ref();
check(fs.ReadFileV(dir + "/empty.bin", data), "", "ReadFileV of a 0-byte file");
isEmptyBytes(data.value, "ReadFileV's data");
isEmptyBytes(fs.ReadFileEx(dir + "/empty.bin"), "ReadFileEx of a 0-byte file");
check(fs.WriteFile(dir + "/copy.bin", data.value), "", "writing the empty data back");
check(fs.getFileSize(dir + "/copy.bin"), 0, "the copy's size");

// An empty binary field of a recordset.
var rs = new ActiveXObject("ADODB.Recordset");
rs.Fields.Append("Entr_Bmp", 205, 2147483647, 32);
rs.Open();
rs.AddNew();
rs.Fields("Entr_Bmp").Value = new Uint8Array(0);
isEmptyBytes(rs.Fields("Entr_Bmp").Value, "an empty binary field");
var chunk = rs.Fields("Entr_Bmp").GetChunk(10);
check(chunk === null || (chunk instanceof Uint8Array && chunk.length === 0), true, "GetChunk of an empty field");

// An empty bin.base64 element.
var doc = new ActiveXObject("MSXML2.DOMDocument");
doc.loadXML("<r xmlns:dt='urn:schemas-microsoft-com:datatypes'><b dt:dt='bin.base64'></b></r>");
var b = doc.documentElement.firstChild;
isEmptyBytes(b.nodeTypedValue, "an empty bin.base64 value");
b.nodeTypedValue = b.nodeTypedValue;
check(b.text, "", "the empty value written back");
print("ok");
