// KtFileAccess on a page: temporary names, text and binary files, comparing,
// sizing, deleting, the error texts and the library's message boxes. Headless it
// checks itself and ends; with a window the two boxes wait for 确定.
//
//   build/bin/kthost --headless examples/fileaccess/fileaccess.js
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

var fs = new ActiveXObject("KtFileAccess.KtFileSys");
var fso = new ActiveXObject("Scripting.FileSystemObject");
var dir = "C:\\fileaccess-example\\";
if (fso.FolderExists(dir)) fso.DeleteFolder("C:\\fileaccess-example", true);
fso.CreateFolder(dir);

// Temporary names: with a folder the file is made there and the bare name comes back.
var tif = fs.GetTempName2("tif", dir);
check(/^~Kt[0-9A-F]{32}\.tif$/.test(tif), true, "GetTempName2 in a folder: " + tif);
check(fso.FileExists(dir + tif), true, "the empty file is made");
check(fs.getFileSize(dir + tif), 0, "and is empty");
var bmp = fs.GetTempName("bmp");
check(bmp.indexOf(fs.getTmpPath()), 0, "GetTempName lies in the temporary folder");
check(fso.FileExists(bmp), false, "and makes no file");
check(/^[0-9A-F]{32}$/.test(new ActiveXObject("KtFileAccess.KtGUID").GetGUID()), true, "GetGUID");

// The view state line of the compact viewer: text in the ANSI code page plus CR LF.
check(fs.WriteTxtFile(dir + "OCRParm.p", "3,100"), "", "WriteTxtFile");
check(fs.getFileSize(dir + "OCRParm.p"), 7, "five characters and the line end");
var state = new host.Ref("   ");
check(fs.ReadTxtFile(dir + "OCRParm.p", state), "", "ReadTxtFile");
check(state.value, "3,100\r\n", "the text comes back with its line end");

// Binary strings keep every byte, also an odd count.
check(fs.WriteFile(dir + "three.bin", new Uint8Array([0x4B, 0x54, 0x01])), "", "WriteFile of a byte array");
var data = new host.Ref();
check(fs.ReadFile(dir + "three.bin", data), "", "ReadFile");
check(data.value.byteLength, 3, "a binary string of three bytes");
check(fs.WriteFile(dir + "copy.bin", data.value), "", "written back");
check(fs.FileCompare(dir + "three.bin", dir + "copy.bin"), true, "the same bytes");
var bytes = new host.Ref();
check(fs.ReadFileV(dir + "copy.bin", bytes), "", "ReadFileV");
check(bytes.value.length + ":" + bytes.value[0] + ":" + bytes.value[2], "3:75:1", "a byte array");
check(fs.ReadFileEx(dir + "missing.bin"), undefined, "ReadFileEx of a missing file is Empty");

// Failures: error texts, the log on drive D: and the message boxes.
var keep = new host.Ref("unchanged");
check(fs.ReadFile(dir + "missing.bin", keep), "读文件错误,错误描述:文件未找到", "ReadFile of a missing file");
check(keep.value, "unchanged", "the data stays");
check(fs.ReadFile("C:\\fileaccess-example", keep), "读文件错误,错误描述:路径/文件访问错误", "a folder is no file");
host.answers.push(1);
check(fs.WriteFile("Q:\\nowhere.bin", "x"), "", "a failed WriteFile still returns an empty string");
var shown = host.messages;
if (host.headless) {
    check(shown[shown.length - 1].caption, "KtFileAccess", "the box's caption");
    check(shown[shown.length - 1].text, "写文件错误，错误描述:设备不可用", "the box's text");
}
var log = new host.Ref();
fs.ReadTxtFile("d:\\fileAccessERR.log", log);
check(log.value, "写文件错误，错误描述:设备不可用\r\n", "the log holds the last failure");
host.answers.push(1);
check(fs.getFileSize(dir + "missing.bin"), -1, "getFileSize of a missing file");

// Path texts.
check(fs.GetFilePath("C:\\a\\b.tif"), "C:\\a\\", "GetFilePath");
check(fs.GetFileExt("C:\\a.b\\c"), "b\\c", "GetFileExt");
check(fs.getTmpPath().slice(-1), "/", "getTmpPath ends with its separator");
print("computer name: " + fs.ComputerName);

// The control file of the system folder is renamed once.
var sys = fso.GetSpecialFolder(1).Path + "\\";
if (fso.FileExists(sys + "ktDoc1.ocx")) fso.DeleteFile(sys + "ktDoc1.ocx");
fso.CreateTextFile(sys + "ktDoc.ocx").Close();
check(fs.DealControl(), "", "DealControl");
check(fso.FileExists(sys + "ktDoc1.ocx") && !fso.FileExists(sys + "ktDoc.ocx"), true, "ktDoc.ocx became ktDoc1.ocx");
fso.DeleteFile(sys + "ktDoc1.ocx");

// Deleting: wildcards in the last part, then every file directly in the folder.
fso.CreateFolder(dir + "inner");
check(fs.KillFile(dir + "*.bin"), true, "KillFile with a wildcard");
check(fso.FileExists(dir + "copy.bin"), false, "the matches are gone");
check(fs.KillFile(dir + "*.bin"), false, "nothing left to match");
fs.KillFilesFromFolder(dir);
check(fso.FileExists(dir + "OCRParm.p") || fso.FileExists(dir + tif), false, "the files are gone");
check(fso.FolderExists(dir + "inner"), true, "sub-folders stay");
fso.DeleteFolder("C:\\fileaccess-example");
print("KtFileAccess works");
