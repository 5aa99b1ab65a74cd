// Ktwscript on a page: a registry value and a program started without waiting.
//
//   build/bin/kthost --headless examples/shellhelper/shellhelper.js
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

var ws = new ActiveXObject("KtWshell.Ktwscript");

// The class id that registration wrote for this very class (the key's default value).
var clsid = ws.RegRead("HKCR\\KtWshell.Ktwscript\\CLSID\\");
check(/^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$/.test(clsid), true, "RegRead of a default value: " + clsid);
check(ws.RegRead("HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\ProgID\\"), "KtWshell.Ktwscript", "and the way back");

try {
    ws.RegRead("HKCU\\Software\\NoSuchKey\\NoValue");
    throw new Error("a missing value was read");
} catch (e) {
    check(e.number, -2147024894, "a missing path is error 0x80070002");
    check(e.description.indexOf("HKCU\\Software\\NoSuchKey\\NoValue") >= 0, true, "that names the path: " + e.description);
}

// run starts the command line as Windows splits it, without a shell, and does not
// wait: the quoted name with its blank reaches touch as one argument.
var fso = new ActiveXObject("Scripting.FileSystemObject");
var marker = "started by ktwscript.txt";
if (fso.FileExists(marker)) fso.DeleteFile(marker);
check(ws.run("touch \"" + marker + "\""), undefined, "run returns Empty");
var until = Date.now() + 5000;
while (!fso.FileExists(marker) && Date.now() < until) { }
check(fso.FileExists(marker), true, "the program ran");
fso.DeleteFile(marker);

try {
    ws.run("kt-no-such-program --help");
    throw new Error("a missing program was started");
} catch (e) {
    check(e.number, -2147024894, "a program that cannot be started is an automation error");
}
print("Ktwscript works");
