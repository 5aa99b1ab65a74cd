// A host page for the view state test: a new compact viewer in a process of its
// own shows the document and prints what it restored.
//
//   kthost --headless restore_page.js FOLDER DOCUMENT
var min = host.createControl("KtOCRMin.KtOCRMinCtl", 0, 0, 800, 600);
min.strTempFolder = host.args[0];
min.strOcrFile = host.args[1];
min.Right = 2;
min.InitData();
var ui = host.ui(min);
print("zoom=" + String(min.CurrZoom) + " page=" + ui.control("KtImgView").visible + " strip=" +
      ui.control("KtImgIndex").visible + " boxes=" + host.messages.length);
