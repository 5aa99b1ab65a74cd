// The Basic module runs inside the office process with the full document model. Each
// call reads its arguments from files a0, a1, … of a call folder (a0 the document's
// URL, a1 the operation; every file ends in "." so that trailing line breaks survive
// reading by lines) and writes its answer to the file r: "OK" or "ERR" on the first
// line, the value after it.
#include "macros.h"

namespace kt::dsoframer::helper {

// Carries the Basic library as text that the helper writes into the office profile before it loads
// the office there. The index makes the module Doc known inside KtDoc, and the helper then calls
// KtDoc.Doc.Run with a call folder, so these three names must change together here and in the
// helper. Run finds the document by its URL, refuses one that is not a text document, branches on
// the operation name and leaves one result. Operation names and argument positions are a contract
// with the document object, which sends them as plain strings.
const char* const kLibraryIndex = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE library:library PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "library.dtd">
<library:library xmlns:library="http://openoffice.org/2000/library" library:name="KtDoc" library:readonly="false" library:passwordprotected="false">
 <library:element library:name="Doc"/>
</library:library>
)";

// The Basic source sits inside XML, so its ampersands and greater-than signs must stay escaped.
// ReadArg joins lines with Chr(10) and cuts the closing dot: a file holding "ab", a line break and
// "." gives "ab" plus the break. SetText puts a break before each line except the first, so "x"
// and "y" make two paragraphs, not three. SetBookmark takes its cursor from the anchor before
// removing the old mark, since that cursor is what the new mark is laid over. NOTFOUND is a status
// apart from ERR, and a runtime error jumps to Failed, which still writes an answer.
const char* const kModule = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Doc" script:language="StarBasic">
Function ReadArg(sDir As String, n As Integer) As String
  Dim oSfa As Object, oIn As Object, sUrl As String, s As String, bFirst As Boolean
  sUrl = ConvertToURL(sDir &amp; "/a" &amp; n)
  oSfa = CreateUnoService("com.sun.star.ucb.SimpleFileAccess")
  oIn = CreateUnoService("com.sun.star.io.TextInputStream")
  oIn.setInputStream(oSfa.openFileRead(sUrl))
  oIn.setEncoding("UTF-8")
  s = ""
  bFirst = True
  Do While Not oIn.isEOF()
    If Not bFirst Then s = s &amp; Chr(10)
    s = s &amp; oIn.readLine()
    bFirst = False
  Loop
  oIn.closeInput()
  ReadArg = Left(s, Len(s) - 1)
End Function

Sub WriteResult(sDir As String, sStatus As String, sValue As String)
  Dim oSfa As Object, oOut As Object, sUrl As String
  sUrl = ConvertToURL(sDir &amp; "/r")
  oSfa = CreateUnoService("com.sun.star.ucb.SimpleFileAccess")
  If oSfa.exists(sUrl) Then oSfa.kill(sUrl)
  oOut = CreateUnoService("com.sun.star.io.TextOutputStream")
  oOut.setOutputStream(oSfa.openFileWrite(sUrl))
  oOut.setEncoding("UTF-8")
  oOut.writeString(sStatus &amp; Chr(10) &amp; sValue)
  oOut.closeOutput()
End Sub

Function FindDoc(sUrl As String) As Object
  Dim oEnum As Object, o As Object
  oEnum = StarDesktop.getComponents().createEnumeration()
  Do While oEnum.hasMoreElements()
    o = oEnum.nextElement()
    If HasUnoInterfaces(o, "com.sun.star.frame.XModel") Then
      If o.getURL() = sUrl Then
        FindDoc = o
        Exit Function
      End If
    End If
  Loop
End Function

Sub Run(sDir As String)
  Dim oDoc As Object, sOp As String, v As String, n As Long
  Dim oText As Object, aLines As Variant, oMarks As Object, oMark As Object, oAnchor As Object, oCur As Object, oEnum As Object, oNew As Object
  On Error GoTo Failed
  oDoc = FindDoc(ReadArg(sDir, 0))
  If IsNull(oDoc) Then
    WriteResult(sDir, "ERR", "文档不存在")
    Exit Sub
  End If
  If Not oDoc.supportsService("com.sun.star.text.TextDocument") Then
    WriteResult(sDir, "ERR", "此文档不是文字处理文档")
    Exit Sub
  End If
  sOp = ReadArg(sDir, 1)
  v = ""
  Select Case sOp
  Case "GetText"
    v = oDoc.getText().getString()
  Case "SetText"
    REM Each line of the text becomes a paragraph.
    oText = oDoc.getText()
    oText.setString("")
    oCur = oText.createTextCursor()
    aLines = Split(ReadArg(sDir, 2), Chr(10))
    For n = 0 To UBound(aLines)
      If n &gt; 0 Then oText.insertControlCharacter(oCur, com.sun.star.text.ControlCharacter.PARAGRAPH_BREAK, False)
      oText.insertString(oCur, aLines(n), False)
    Next n
  Case "Bookmarks"
    v = Join(oDoc.getBookmarks().getElementNames(), Chr(10))
  Case "GetBookmark", "SetBookmark"
    oMarks = oDoc.getBookmarks()
    If Not oMarks.hasByName(ReadArg(sDir, 2)) Then
      WriteResult(sDir, "NOTFOUND", "")
      Exit Sub
    End If
    oMark = oMarks.getByName(ReadArg(sDir, 2))
    oAnchor = oMark.getAnchor()
    If sOp = "GetBookmark" Then
      v = oAnchor.getString()
    Else
      REM The bookmark is put back around the new text, so that it still names it.
      oCur = oAnchor.getText().createTextCursorByRange(oAnchor)
      oCur.setString(ReadArg(sDir, 3))
      oAnchor.getText().removeTextContent(oMark)
      oNew = oDoc.createInstance("com.sun.star.text.Bookmark")
      oNew.setName(ReadArg(sDir, 2))
      oCur.getText().insertTextContent(oCur, oNew, True)
    End If
  Case "Paragraphs"
    n = 0
    oEnum = oDoc.getText().createEnumeration()
    Do While oEnum.hasMoreElements()
      If oEnum.nextElement().supportsService("com.sun.star.text.Paragraph") Then n = n + 1
    Loop
    v = CStr(n)
  Case "GetTrack"
    If oDoc.RecordChanges Then v = "1" Else v = "0"
  Case "SetTrack"
    oDoc.RecordChanges = (ReadArg(sDir, 2) = "1")
  Case Else
    WriteResult(sDir, "ERR", "未知的操作 " &amp; sOp)
    Exit Sub
  End Select
  WriteResult(sDir, "OK", v)
  Exit Sub
Failed:
  WriteResult(sDir, "ERR", Error$)
End Sub
</script:module>
)";

}  // namespace kt::dsoframer::helper
