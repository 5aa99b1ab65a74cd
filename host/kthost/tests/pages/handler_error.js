// An error thrown by an event handler is uncaught: the page ends with status 1.
var p = new ActiveXObject("KtHostTest.Probe");
p.attachEvent("OnChange", function (text) {
    throw new Error("the handler failed");  // thrown here
});
print("before");
p.Change("x");
print("after");
