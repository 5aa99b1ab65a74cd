// KtDlg on a page: a folder tree listed and searched, several files chosen at once,
// a folder picked, a file to save named.
//
//   build/bin/kthost --headless examples/dlgctl/dlgctl.js
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

var fso = new ActiveXObject("Scripting.FileSystemObject");
var base = "C:\\dlgctl-example";
if (fso.FolderExists(base)) fso.DeleteFolder(base, true);
fso.CreateFolder(base);
fso.CreateFolder(base + "\\2024");
fso.CreateFolder(base + "\\2024\\归档");
var names = ["合同.tif", "说明.txt", "2024\\发票 01.tif", "2024\\发票 02.tif", "2024\\归档\\旧合同.tif"];
for (var i = 0; i < names.length; ++i) {
    var f = fso.CreateTextFile(base + "\\" + names[i], true);
    f.Write("page " + i);
    f.Close();
}

var dlg = host.createControl("KtDlg.UserDlg", 8, 8, 118, 33);

// Every file and folder of the tree, joined with ";".
var dir = new host.Ref(base);
var all = dlg.getFilesFromDir(dir, true);
print("tree of " + dir.value + ":");
all.split(";").forEach(function (p) { print("  " + p); });
check(dir.value, base + "\\", "the folder gets its final backslash");
check(all.split(";").length, 7, "five files and two folders");

// Only the TIFF pages, counted, with their total size.
var path = new host.Ref(base), files = new host.Ref(0), dirs = new host.Ref(0);
var bytes = dlg.FindFilesAPI(path, "*.tif", files, dirs, true);
print(files.value + " TIFF files in " + (dirs.value + 1) + " folders, " + bytes + " bytes");
check(files.value, 4, "TIFF files");
check(dirs.value, 2, "sub-folders");

if (host.headless) {
    // Two invoices chosen in one open dialog; then a folder; then a name to save under.
    host.answers.push([base + "\\2024\\发票 01.tif", base + "\\2024\\发票 02.tif"]);
    var chosen = dlg.showMultiFile();
    print("chosen: " + chosen);
    check(chosen, base + "\\2024\\发票 01.tif;" + base + "\\2024\\发票 02.tif", "multi-file selection");

    host.answers.push(base + "\\2024\\归档");
    check(dlg.ShowDir(), base + "\\2024\\归档", "the folder picked");

    dlg.Filter = "TIFF files (*.tif)|*.tif|";
    dlg.DefaultEx = "tif";
    host.answers.push(base + "\\副本");
    dlg.ShowSave();
    check(dlg.FileName, base + "\\副本.tif", "the save dialog adds the default extension");
    host.answers.push("");
    check(dlg.ShowDir(), "", "a cancelled folder picker");
}
print("KtDlg works");
