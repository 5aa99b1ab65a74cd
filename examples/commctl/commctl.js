// ktcomm on a page: a weighing scale on COM5 sends its readings, the page hears them
// through OnComm and reads them. The scale is socat: a pty linked as COM5
// ($KT_ROOT/dosdevices/com5) that sends three readings and hangs up.
//
//   build/bin/kthost --headless examples/commctl/commctl.js
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

var shell = new ActiveXObject("WScript.Shell");
var fso = new ActiveXObject("Scripting.FileSystemObject");
// The data root as the components find it: KT_ROOT, else $XDG_DATA_HOME/kt, else
// ~/.local/share/kt.
function env(name) {
    var v = shell.ExpandEnvironmentStrings("%" + name + "%");
    return v === "%" + name + "%" ? "" : v;
}
var root = env("KT_ROOT") || (env("XDG_DATA_HOME") ? env("XDG_DATA_HOME") + "/kt" : env("HOME") + "/.local/share/kt");
var link = root + "/dosdevices/com5";
// The first use of a drive makes $KT_ROOT/dosdevices with the default drives.
fso.FolderExists("C:\\");
shell.Run("rm -f " + link, 0, true);

// The scale: once the page had time to open the port, three readings, then it hangs up.
var readingsFile = root + "/scale-readings.txt";
var readings = fso.CreateTextFile(readingsFile, true);
readings.Write("ST,GS,+0012.50kg\r\nST,GS,+0012.55kg\r\nST,GS,+0012.60kg\r\n");
readings.Close();
shell.Run("socat pty,raw,echo=0,link=" + link + " \"SYSTEM:sleep 0.5; cat '" + readingsFile + "'; sleep 1\"", 0, false);
// socat links the port once its pty is made.
var until = Date.now() + 5000;
while (shell.Run("test -e " + link, 0, true) !== 0 && Date.now() < until) { }

var comm = host.createControl("ktcomm.UserControl1", 8, 8, 246, 33);
comm.CommPort = "5";             // converted to a 16-bit integer
comm.Settings = "9600,n,8,1";
comm.RThreshold = 1;
comm.InputMode = 0;              // text
comm.PortOpen = -1;              // true
check(comm.PortOpen, true, "the port is open");
check(comm.Settings, "9600,n,8,1", "settings read back");

try {
    comm.CommPort = "COM6";
    throw new Error("a port number that is no number was taken");
} catch (e) {
    check(e.number, -2146828275, "type mismatch");
}

var text = "", events = 0;
comm.attachEvent("OnComm", function () {
    ++events;
    if (comm.CommEvent == 2) text += comm.InputString;
    if (comm.CommEvent == 5) print("the scale hung up");
});

var lines = function () { return text.split("\r\n").filter(function (l) { return l.length > 0; }); };
var waited = 0;
var timer = setInterval(function () {
    waited += 50;
    if (lines().length < 3 && waited < 5000) return;
    clearInterval(timer);
    lines().forEach(function (l) { print("reading: " + l); });
    check(lines().length, 3, "three readings");
    check(lines()[2], "ST,GS,+0012.60kg", "the last reading");
    check(events >= 1, true, "OnComm raised");
    comm.PortOpen = 0;
    check(comm.PortOpen, false, "closed");
    print("ktcomm works");
}, 50);
