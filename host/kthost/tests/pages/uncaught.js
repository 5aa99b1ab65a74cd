// An automation error nobody catches ends the page with status 1.
var p = new ActiveXObject("KtHostTest.Probe");
print("before");
p.Fail(53);  // uncaught here
print("after");
