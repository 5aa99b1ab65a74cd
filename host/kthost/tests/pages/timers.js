// setTimeout and setInterval run after the page's top level, in time order.
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}
var order = [];
setTimeout(function (a, b) { order.push("late " + a + b); }, 30, "x", "y");
setTimeout(function () { order.push("soon"); }, 0);
var never = setTimeout(function () { order.push("cleared"); }, 10);
clearTimeout(never);
var ticks = 0;
var every = setInterval(function () {
    order.push("tick");
    if (++ticks === 3) clearInterval(every);
}, 1);
setTimeout(function () {
    check(order.join(","), "soon,tick,tick,tick,late xy", "timer order");
    print("ok");
}, 60);
order.push("top level");
order.shift();
