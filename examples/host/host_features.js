// Every feature of kthost on one page, against the host's test objects
// (KtHostTest.dll). Headless it checks itself and ends; in a window it leaves the
// panel open: type a name and press 确定. With an argument the page writes a
// screenshot of the panel to that PNG file.
//
//   build/bin/kthost --headless examples/host/host_features.js [panel.png]
//   build/bin/kthost examples/host/host_features.js [panel.png]
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

// Library objects come from the registry by ProgID; members are found by name
// without regard to case, and optional arguments may be left out.
var probe = new ActiveXObject("KtHostTest.Probe");
check(probe.Greet("世界"), "你好, 世界", "optional argument left out");
check(probe.greet("世界", "早上好"), "早上好, 世界", "and given");
probe.Name = "演示";
check(probe.NAME, "演示", "property put and get");

// By-reference arguments: the callee's change is in ref.value afterwards.
var n = new host.Ref(21);
probe.Twice(n);
check(n.value, 42, "by-reference argument");

// Objects from properties and results are script objects again; an object whose
// default member takes arguments is called like a function.
check(probe.Fields("ENTR_ID").Value, 42, "rs.Fields(name).Value");
check(probe.Fields.Item("NAME").Value, "张三", "Item");
check(probe.Child.Value, "child", "object-valued property");

// Members by dispatch id, as the system drives the platform components.
check(host.get(probe, 17), "演示", "host.get");
host.put(probe, 17, "按编号");
check(host.call(probe, 4, probe.Name), "你好, 按编号", "host.call");
// A property that takes arguments is set by name or by id, the value last, as a
// grid's TextMatrix(row, col) = text.
host.put(probe, "Cell", 1, 2, "一行二列");
check(probe.Cell(1, 2), "一行二列", "host.put with arguments");

// Calls raise the automation error that reads raise.
try {
    probe.NoSuchMember(1);
    throw new Error("no error");
} catch (e) {
    check(e.number, -2146827850, "a call of a member the object lacks is 438");
}

// Values: numbers, strings, booleans, null, undefined, dates, byte arrays, arrays.
check(probe.Describe(7), "I4:7", "an integer travels as a Long");
check(probe.Describe(0.5), "R8:0.5", "other numbers as a Double");
check(probe.Describe(new Date(2006, 0, 4, 9, 5, 7)), "date:2006/1/4 9:05:07", "a Date as a date");
check(probe.Describe(new Uint8Array([1, 2, 3])), "bytes:01 02 03", "a Uint8Array as a byte array");
check(probe.Bytes(4) instanceof Uint8Array, true, "and back");
check(probe.Echo([1, "二", null])[1], "二", "arrays both ways");

// Binary strings keep their bytes: an odd byte length is a host.BinaryString that
// goes back into a call as the same string.
var odd = probe.BinaryString("4B5401");
check(odd.byteLength, 3, "a 3-byte string");
check(probe.Describe(odd), "bstr:4B 54 01", "written back unchanged");

// Events: handlers get by-reference arguments as Refs, and what they put there goes
// back to the object before it goes on.
function shout(text, cancel) { text.value = text.value + "!"; }
probe.attachEvent("OnChange", shout);
check(probe.Change("收到"), "收到!", "event with a by-reference argument");
probe.detachEvent("OnChange", shout);
check(probe.Change("收到"), "收到", "detached");

// Automation errors are script exceptions with number, description and source.
try {
    probe.Fail(53);
    throw new Error("no error");
} catch (e) {
    check(e.number, -2146828235, "e.number (0x800A0035)");
    check(e.description, "文件未找到", "e.description");
    check(e.source, "KtHostTest", "e.source");
}

// A control placed in the page window at pixels of the page.
var panel = host.createControl("KtHostTest.Panel", 16, 16, 260, 72);
panel.attachEvent("OnOk", function (text) {
    text.value = "你好, " + (text.value || "无名氏");
    print(text.value);
});

if (host.headless) {
    // Input simulation drives the control as a user would.
    var ui = host.ui(panel);
    ui.typeText("txtName", "李四");
    ui.click("cmdOk");
    check(panel.Status, "你好, 李四", "the event handler's answer reached the control");

    // Boxes take their answers from host.answers and are recorded in host.messages.
    host.answers.push(6);
    check(panel.Ask("保存吗?"), 6, "a message box answered Yes");
    host.answers.push("C:\\scans\\page1.tif");
    check(panel.PickFile(), "C:\\scans\\page1.tif", "a file dialog answered with a path");
    host.answers.push("");
    check(panel.PickFile(), "", "and \"\" cancels it");
    var box = host.messages[0];
    check(box.text + "|" + box.caption + "|" + box.style, "保存吗?|KtHostTest|36", "the box shown");
    // Timers run after the page's top level; headless the page ends when none is left.
    setTimeout(function () { print("all host features work"); }, 0);
} else {
    host.caption = "kthost: host features";
    print("type a name and press 确定; close the window to end");
}
// What the panel shows, as a PNG (headless on the off-screen platform as well).
if (host.args.length > 0) host.screenshot(panel, host.args[0]);
