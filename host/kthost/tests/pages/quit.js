// host.quit ends the page at once with its status.
var p = new ActiveXObject("KtHostTest.Probe");
print("before");
p.attachEvent("OnTick", function (i) {
    if (i === 2) host.quit(3);
    print("tick " + i);
});
p.Tick(5);
print("after");
