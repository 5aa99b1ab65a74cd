// By-reference arguments through host.Ref.
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}
var p = new ActiveXObject("KtHostTest.Probe");
var n = new host.Ref(21);
p.Twice(n);
check(n.value, 42, "Twice");
var s = new host.Ref("21");
p.Twice(s);
check(s.value, 42, "a by-reference Long comes back as a number");
var a = new host.Ref("x"), b = new host.Ref(5);
p.Swap(a, b);
check(a.value, 5, "Swap a");
check(b.value, "x", "Swap b");
// A Ref given to a by-value parameter is left alone.
var r = new host.Ref(3);
check(p.Echo(r), 3, "Echo of a Ref");
check(r.value, 3, "by-value parameter");
// A plain value is fine for a by-reference parameter; nothing comes back.
p.Twice(4);
// A failed call leaves the Ref as it was.
var bad = new host.Ref("abc");
try {
    p.Twice(bad);
    throw new Error("no type mismatch");
} catch (e) {
    check(e.number, -2146828275, "type mismatch number");
}
check(bad.value, "abc", "Ref after a failed call");
// By dispatch id as well.
var m = new host.Ref(5);
host.call(p, 3, m);
check(m.value, 10, "host.call with a Ref");
print("ok");
