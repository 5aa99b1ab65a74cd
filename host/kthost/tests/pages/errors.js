// Automation errors as script exceptions.
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}
function error(fn) {
    try {
        fn();
    } catch (e) {
        return e;
    }
    throw new Error("no error from " + fn);
}
var p = new ActiveXObject("KtHostTest.Probe");
var e = error(function () { p.Fail(53); });
check(e instanceof Error, true, "an Error");
check(e.number, -2146828235, "number: the HRESULT 0x800A0035 as a signed number");
check(e.description, "文件未找到", "description");
check(e.message, "文件未找到", "message");
check(e.source, "KtHostTest", "source");
check(e.lineNumber, 14, "the page line of the call");

e = error(function () { p.Fail(5, "参数错了"); });
check(e.number, -2146828283, "VB error 5");
check(e.description, "参数错了", "the component's own description");

// Errors of the automation layer itself.
check(error(function () { return p.Nope; }).number, -2146827850, "no such property (438)");
check(error(function () { p.Nope = 1; }).number, -2146827850, "no such property to set (438)");
check(error(function () { p.Greet(); }).number, -2146827839, "argument not optional (449)");
check(error(function () { p.Twice(1, 2, 3); }).number, -2146827838, "wrong number of arguments (450)");
check(error(function () { return new ActiveXObject("No.Such.Class"); }).number, -2146827859, "cannot create object (429)");
check(error(function () { host.createControl("KtHostTest.Probe", 0, 0, 10, 10); }).number, -2147467262,
      "a library object is no control");
check(error(function () { host.call({}, 1); }) instanceof TypeError, true, "host.call on a script object");
print("ok");
