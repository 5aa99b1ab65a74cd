// The office document frame ("ktJavaBody.UCOffice") on a page: a letter template
// opened in the control, its two bookmarks filled through the active document, the
// result saved as .docx and printed to the PDF printer without asking.
//
//   build/bin/kthost [--headless] examples/officectl/officectl.js [OUTPUT-FOLDER [TEMPLATE]]
//
// The template (default: letter.fodt beside this page) has the bookmarks Recipient
// and MeetingDate. The output folder (default C:\officectl-example) receives
// letter.fodt (the working copy), letter.docx and, for a folder given as a POSIX
// path, officectl.png (a screenshot of the control). The PDF goes to the printer of
// KT_PRINTER (default $KT_ROOT/printed).
function check(actual, expected, what) {
    if (actual !== expected) throw new Error(what + ": got " + String(actual) + ", expected " + String(expected));
}

function besideThisPage(name) {
    try { throw new Error(); } catch (e) {
        var page = decodeURIComponent(String(e.fileName).replace(/^file:\/\//, ""));
        return page.substring(0, page.lastIndexOf("/") + 1) + name;
    }
}

var fso = new ActiveXObject("Scripting.FileSystemObject");
var dir = host.args.length > 0 ? host.args[0] : "C:\\officectl-example";
var template = host.args.length > 1 ? host.args[1] : besideThisPage("letter.fodt");
if (!fso.FolderExists(dir)) fso.CreateFolder(dir);
var sep = dir.indexOf("/") >= 0 ? "/" : "\\";
var work = dir + sep + "letter.fodt";
fso.CopyFile(template, work, true);

var office = host.createControl("ktJavaBody.UCOffice", 0, 0, 800, 720);
check(office.ActiveDocument, null, "no document before OpenWord");

// --- the template, opened for editing (readw 0) ---------------------------------------
office.OpenWord(work, 0);
var doc = office.ActiveDocument;
check(doc.Bookmarks.Count, 2, "bookmarks in the template");
print("opened " + doc.FullName + ": " + doc.Paragraphs.Count + " paragraphs");

// --- the two bookmarks filled -----------------------------------------------------------
doc.Bookmarks.Item("Recipient").Range.Text = "各部门负责人";
doc.Bookmarks.Item("MeetingDate").Range.Text = "2027年1月5日上午九时";
check(doc.Bookmarks.Item("Recipient").Range.Text, "各部门负责人", "the recipient");
print(doc.Content.Text);

// --- saved as .docx; the page's users may not print from the bar -------------------------
doc.SaveAs(dir + sep + "letter.docx", 16);
check(doc.Name, "letter.docx", "the document is now the .docx");
host.put(office, "EnableFileCommand", 5, false);   // dsoFilePrint
check(office.EnableFileCommand(5), false, "the bar's print command is off");

// --- printed by the page itself, without the printer dialog ------------------------------
office.PrintOut(false);
print("printed");

if (sep === "/") host.screenshot(office, dir + "/officectl.png");
