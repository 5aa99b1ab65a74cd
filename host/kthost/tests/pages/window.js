// The page in a window (run without --headless under QT_QPA_PLATFORM=offscreen):
// the control gets its widgets, a timer closes the window and the page ends.
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}
check(host.headless, false, "a window");
var panel = host.createControl("KtHostTest.Panel", 10, 10, 250, 70);
host.caption = "kthost window test";
host.resize(300, 120);
panel.Text = "窗口";
host.screenshot(panel, host.args[0]);
setTimeout(function () {
    check(host.ui().closeBox(), true, "closed by its close box");
    print("ok");
}, 10);
