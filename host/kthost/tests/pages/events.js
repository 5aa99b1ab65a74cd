// attachEvent and detachEvent, by-reference event arguments.
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}
var p = new ActiveXObject("KtHostTest.Probe");
var seen = [];
function exclaim(text, cancel) {
    check(text instanceof host.Ref, true, "a by-reference argument arrives as a Ref");
    seen.push(text.value);
    text.value = text.value + "!";
}
function bracket(text, cancel) { text.value = "[" + text.value + "]"; }
function cancelIt(text, cancel) { cancel.value = true; }

check(p.attachEvent("OnChange", exclaim), true, "attachEvent");
check(p.Change("a"), "a!", "the handler's change goes back to the control");
p.attachEvent("onchange", bracket);
check(p.Change("b"), "[b!]", "handlers run in the order attached");
p.attachEvent("OnChange", exclaim);
check(p.Change("c"), "[c!]", "the same handler attached twice runs once");
check(p.detachEvent("OnChange", bracket), true, "detachEvent");
check(p.detachEvent("OnChange", bracket), false, "detachEvent of a handler not attached");
p.attachEvent("OnChange", cancelIt);
check(p.Change("d"), "cancelled", "a boolean by reference");
p.detachEvent("OnChange", cancelIt);
p.detachEvent("OnChange", exclaim);
check(p.Change("e"), "e", "no handler");
check(seen.join(","), "a,b,c,d", "what the handler saw");

// By-value arguments arrive as values; a handler may detach itself.
var ticks = [];
function tick(i) {
    ticks.push(i);
    if (i === 2) p.detachEvent("OnTick", tick);
}
p.attachEvent("OnTick", tick);
p.Tick(5);
check(ticks.join(), "1,2", "detached from inside the event");

try {
    p.attachEvent("OnNothing", tick);
    throw new Error("no error");
} catch (e) {
    check(e.number, -2146827850, "an unknown event");
}
print("ok");
