// Members by name and by dispatch id, default members, objects in and out.
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}
var p = new ActiveXObject("KtHostTest.Probe");
p.NAME = "甲";
check(p.name, "甲", "names are case-insensitive");
check(p.Greet("李四"), "你好, 李四", "optional argument omitted");
check(p.greet("李四", "早"), "早, 李四", "optional argument given");
check(p.Omitted(), true, "trailing omission");
check(p.Omitted(1), false, "given");
check(p.Omitted(host.missing), true, "host.missing");
check(p.Secret, "hidden member", "a hidden member is reachable by name");
check("Greet" in p, true, "in");
check("Nope" in p, false, "in for a missing member");
var greet = p.Greet;
check(typeof greet, "function", "a method is a function");
check(greet("赵六"), "你好, 赵六", "called on its own");

// The default member: read, write, call, and the object's value in expressions.
p.Value = 7;
check(p(), 7, "calling the object");
check(p.Value, 7, "Value");
check(+p, 7, "number context");
check(String(p), "7", "string context");

// Objects from properties and results are script objects again.
var c = p.Child;
check(c.Value, "child", "object-valued property");
check(c.Child.Value, "child", "and again");
check(p.Fields("ENTR_ID").Value, 42, "rs.Fields(name).Value");
check(p.Fields.Item("NAME").Value, "张三", "Fields.Item(name)");
check(p.Fields(1).Name, "NAME", "Fields(index)");
check(p.Fields.Count, 2, "Count");
check(p.Fields("entr_id") + 0, 42, "a field in an expression is its value");
var names = [];
for (var en = new Enumerator(p.Fields); !en.atEnd(); en.moveNext()) names.push(en.item().Name);
check(names.join(), "ENTR_ID,NAME", "Enumerator over a collection");
names = [];
for (const f of p.Fields) names.push(f.Value);
check(names.join(), "42,张三", "for-of over a collection");
try {
    new Enumerator(p);
    throw new Error("no error");
} catch (e) {
    check(e.number, -2146827837, "an object that is no collection (451)");
}
try {
    p.Fields("NOPE");
    throw new Error("no error");
} catch (e) {
    check(e.number, -2146825023, "a missing field");
}

// Objects go back into calls.
check(p.Describe(c), "object:_Probe", "an object argument");
p.Value = c;
check(p.Value.Value, "child", "an object stored and read back");

// By dispatch id.
check(host.get(p, 17), "甲", "host.get");
host.put(p, 17, "乙");
check(p.Name, "乙", "host.put");
check(host.call(p, 4, "王五"), "你好, 王五", "host.call");
check(host.call(p, 4, "王五", "嗨"), "嗨, 王五", "host.call with an optional argument");

// Properties that take arguments are set through host.put, by name or by id, with
// the arguments first and the value last.
host.put(p, "Cell", 1, 2, "一二");
check(p.Cell(1, 2), "一二", "an indexed property set by name");
host.put(p, 18, 2, 3, 23);
check(p.Cell(2, 3), 23, "an indexed property set by dispatch id");
check(p.Cell(1, 2), "一二", "the other cell kept its value");
host.put(p, "cell", 1, 2, false);
check(host.get(p, "CELL", 1, 2), false, "names without regard to case, host.get by name");
host.put(p, "Name", "丙");
check(host.call(p, "Greet", p.Name), "你好, 丙", "a plain property and host.call by name");
function number(fn) {
    try { fn(); } catch (e) { return e.number; }
    return "no error";
}
check(number(function () { host.put(p, "Cell", 1, 5); }), -2146827839, "an index left out: no value (449)");
check(number(function () { host.put(p, "Nope", 1, "x"); }), -2146827850, "no such member (438)");

// Script functions and objects handed to automation.
check(p.Callback(function (x) { return x * 2; }, 21), 42, "a script function called by its default member");
var obj = { v: 1 };
check(p.Echo(obj), obj, "a script object comes back as itself");
check(p.Describe(obj), "object:JScriptTypeInfo", "and is an object on the automation side");
print("ok");
