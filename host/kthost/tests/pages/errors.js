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

// Calls raise the automation error that reads raise, however the call is written.
var calls = [
    [function () { p.Nope(1); }, -2146827850, "calling a member the object lacks (438)"],
    [function () { p . Nope ( 1 ); }, -2146827850, "written with blanks"],
    [function () {
        p.Child
            .Nope("x");
    }, -2146827850, "over several lines"],
    [function () { p["Nope"](1); }, -2146827850, "a computed member"],
    [function () { p.Secret(1); }, -2146827838, "a property called with an argument (450)"],
    [function () { p.Child.Fields("NAME").Nope(); }, -2146827850, "at the end of a chain"],
];
for (var i = 0; i < calls.length; ++i) {
    var ce = error(calls[i][0]);
    check(ce instanceof Error && !(ce instanceof TypeError), true, calls[i][2] + ": an automation Error");
    check(ce.number, calls[i][1], calls[i][2]);
}
check(error(function () { p.Nope(1); }).lineNumber, 49, "the page line of the failed call");
check(p.Secret(), "hidden member", "a property called without arguments gives its value");
check(p.Fields("NAME").Value, "张三", "a property called with arguments passes them to its value's default member");
check(p.Child().Value, "child", "calling an object-valued property gives the object");
// Script objects are not automation objects: their calls and errors stay the script's.
var plain = { Nope: function (x) { return x + 1; }, text: "a.Nope(1) /x/" };
check(plain.Nope(1), 2, "a script object's method");
check(plain.text.indexOf(".Nope("), 1, "a string method, and a string left as written");
check(`${plain.Nope(2)}.Nope(`, "3.Nope(", "a template literal");
check("a/b".replace(/\//g, ".").split(".").length, 2, "a regular expression");
check(error(function () { plain.Missing(); }) instanceof TypeError, true, "a script object's missing method");
check(error(function () { return new ActiveXObject("No.Such.Class"); }).number, -2146827859, "cannot create object (429)");
check(error(function () { host.createControl("KtHostTest.Probe", 0, 0, 10, 10); }).number, -2147467262,
      "a library object is no control");
check(error(function () { host.call({}, 1); }) instanceof TypeError, true, "host.call on a script object");
print("ok");
