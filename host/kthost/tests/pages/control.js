// A control placed in the page: input simulation, its events, scripted answers.
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}
var panel = host.createControl("KtHostTest.Panel", 10, 20, 250, 70);
var at = host.ui().control("KtHostPanel");
check(at.left, 10, "left in pixels");
check(at.top, 20, "top");
check(at.width, 250, "width");
check(at.height, 70, "height");

var ui = host.ui(panel);
var got = [];
panel.attachEvent("OnOk", function (text) {
    got.push(text.value);
    text.value = "你好 " + text.value;
});
ui.typeText("txtName", "张三");
check(panel.Text, "张三", "typed text");
check(ui.click("cmdOk"), "page.KtHostPanel.cmdOk", "the button took the press");
check(got.join(), "张三", "the event's argument");
check(panel.Status, "你好 张三", "the handler's change reached the control");
check(ui.control("lblStatus").text, "你好 张三", "and its label");

// Message boxes take the queued answers in order and are recorded.
host.answers.push(6, 7);
check(host.answers.length, 2, "answers queued");
check(panel.Ask("继续吗?"), 6, "first answer");
check(panel.Ask("真的?", 4), 7, "second answer");
var m = host.messages;
check(m.length, 2, "boxes shown");
check(m[0].text, "继续吗?", "text");
check(m[0].caption, "KtHostTest", "caption: the control's library name");
check(m[0].style, 36, "style");
check(m[1].style, 4, "second style");

// A path answers a file dialog; "" cancels it.
host.answers.push("C:\\scan\\a.tif", "");
check(panel.PickFile(), "C:\\scan\\a.tif", "file dialog");
check(panel.PickFile(), "", "cancelled");

// Nothing queued: the box is an error, unless the page asks for default answers.
try {
    panel.Ask("没有回答");
    throw new Error("no error");
} catch (e) {
    check(/no answer queued/.test(e.message), true, "no answer: " + e.message);
}
host.answers.policy = "default";
check(panel.Ask("默认", 4), 6, "the default button");

// A second control of the same class sits in a frame named after it.
var second = host.createControl("KtHostTest.Panel", 10, 100, 250, 70);
check(host.ui().control("KtHostPanel2").top, 100, "the frame of the second panel");
host.ui(second).typeText("txtName", "王五");
host.ui(second).click("cmdOk");
check(second.Status, "王五", "the second panel is a control of its own");
check(panel.Status, "你好 张三", "and the first one is untouched");
check(host.ui().control("KtHostPanel2.KtHostPanel.txtName").text, "王五", "its path from the page");
print("ok");
